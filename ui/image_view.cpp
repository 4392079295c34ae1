#include "ui/image_view.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <limits>
#include <vector>

#include "platform/errors.h"

namespace ui {

TImage::TImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  Describe();
}

void TImage::Describe() {
  // The same text as name and description: readers that speak only one of them, and
  // those that speak the description on request, all hear the picture's size.
  const QString text =
      bitmap_.HasPixels()
          ? QString("Picture, %1 x %2 pixels").arg(bitmap_.Width()).arg(bitmap_.Height())
          : QString("No picture");
  if (text == accessibleName()) return;
  setAccessibleName(text);
  setAccessibleDescription(text);
  // Qt does not announce these changes itself.
  for (const QAccessible::Event type :
       {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
    QAccessibleEvent event(this, type);
    QAccessible::updateAccessibility(&event);
  }
}

namespace {
// Qt's images hold rows of at most this many 32-bit pixels. The view could show a wider
// picture, but Copy could never hand it on: such a picture is refused as it arrives.
constexpr std::int32_t kWidestQtRow = (std::numeric_limits<int>::max() - 31) / 32;

void CheckQtCanHold(const platform::TBitmap& bitmap) {
  if (bitmap.Width() > kWidestQtRow) throw platform::Error(pz::TCode::kOutOfResources);
}
}  // namespace

void TImage::Assign(const platform::TBitmap& bitmap) {
  CheckQtCanHold(bitmap);
  bitmap_ = bitmap;
  Describe();
  update();
}

void TImage::Assign(platform::TBitmap&& bitmap) {
  CheckQtCanHold(bitmap);
  bitmap_ = std::move(bitmap);
  Describe();
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (!bitmap_.HasPixels()) {
    // A thin frame in the desktop's shadow colour shows where the picture goes.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    return;
  }
  // Only what the view shows is made, one pixel per device pixel, each the picture pixel
  // under its centre (nearest neighbour: no smoothing, these are pixel-art screens). The
  // picture itself is read in place: no full-size copy of it is kept for drawing.
  const qreal ratio = devicePixelRatioF();
  const int targetWidth = qMax(1, qRound(width() * ratio));
  const int targetHeight = qMax(1, qRound(height() * ratio));
  QImage shown(targetWidth, targetHeight, QImage::Format_RGB32);
  if (shown.isNull()) return;  // no memory for this paint; the next one tries again
  const qint64 sourceWidth = bitmap_.Width();
  const qint64 sourceHeight = bitmap_.Height();
  std::vector<qint64> columns(static_cast<std::size_t>(targetWidth));
  for (int x = 0; x < targetWidth; ++x)
    columns[static_cast<std::size_t>(x)] = (2 * x + 1) * sourceWidth / (2 * qint64{targetWidth});
  for (int y = 0; y < targetHeight; ++y) {
    const auto sourceY =
        static_cast<std::int32_t>((2 * y + 1) * sourceHeight / (2 * qint64{targetHeight}));
    const platform::TColor* source = bitmap_.ScanLine(sourceY);
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < targetWidth; ++x) {
      const auto c = static_cast<std::uint32_t>(source[columns[static_cast<std::size_t>(x)]]);
      line[x] = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
  }
  shown.setDevicePixelRatio(ratio);
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), shown);
}

}  // namespace ui
