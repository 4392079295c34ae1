#include "ui/main.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <optional>

#include "pictures/clipboard.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "ui/accessible.h"
#include "ui/application.h"

namespace ui {

using platform::TBitmap;

TForm1* Form1 = nullptr;

namespace {

// The stored window is 336 x 420 with a frame of 4-pixel borders and a 19-pixel caption;
// Qt sizes the client area and the window manager adds its own frame.
constexpr int kClientWidth = 336 - 2 * 4;
constexpr int kClientHeight = 420 - 2 * 4 - 19;
constexpr QPoint kStoredPlace(314, 466);
constexpr QSize kStoredFrame(336, 420);

// The desktop's style, with a focus mark on push buttons that is clearly seen: a ring
// two pixels wide in the highlight colour inside the button's edge.
class TFocusStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(3, 3, -3, -3));
    painter->restore();
  }
};

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, top, 75, 25);
  // Enter presses the focused button, as Space does. Outside a dialog no button is ever
  // the default one: Enter does nothing while no button has the focus, and none is drawn
  // as the default.
  button->setAutoDefault(true);
  button->setDefault(false);
  return button;
}

}  // namespace

QPoint PlaceWithin(const QRect& wanted, const QRect& available) {
  const int x =
      std::max(available.left(),
               std::min(wanted.left(), available.left() + available.width() - wanted.width()));
  const int y =
      std::max(available.top(),
               std::min(wanted.top(), available.top() + available.height() - wanted.height()));
  return {x, y};
}

TForm1::TForm1(QWidget* parent) : QScrollArea(parent) {
  setWindowTitle("Pallarizer V1.01");
  // The program's icon for every window of it, its boxes included.
  QGuiApplication::setWindowIcon(QIcon(":/pallarizer.svg"));
  setWindowIcon(QGuiApplication::windowIcon());
  InstallAccessibility();
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);  // the nearest sans font where it is missing
  setFont(font);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);

  // The controls keep their places on a client of fixed size; the scroll area shows
  // scroll bars only when the window is smaller than that.
  auto* client = new QWidget;
  Image = new TImage(client);
  Image->setGeometry(8, 40, 313, 305);
  Button1 = MakeButton(client, "Load RAW", 8, 8);
  BitBtn1 = MakeButton(client, "&Copy", 8, 352);
  BitBtn2 = MakeButton(client, "&Paste", 248, 352);
  Button2 = MakeButton(client, "Save RAW", 248, 8);
  const QRect covered = client->childrenRect();
  client->resize(covered.right() + 1, covered.bottom() + 1);
  setWidget(client);
  // The desktop's button face, behind the controls and beyond them.
  for (QWidget* w : {static_cast<QWidget*>(this), viewport(), client}) {
    w->setBackgroundRole(QPalette::Button);
    w->setAutoFillBackground(true);
  }

  OpenDialog1 = new TFileDialog(this, QFileDialog::AcceptOpen);
  SaveDialog1 = new TFileDialog(this, QFileDialog::AcceptSave);

  auto* focusStyle = new TFocusStyle(QStyleFactory::create(style()->name()));
  focusStyle->setParent(this);
  for (QPushButton* b : {Button1, Button2, BitBtn1, BitBtn2}) b->setStyle(focusStyle);

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  Button1->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  move(kStoredPlace);
  resize(kClientWidth, kClientHeight);
}

void TForm1::KeepOnScreen() {
  // The frame as the window manager drew it once that is known, at least the stored one.
  const QRect frame(frameGeometry().topLeft(), frameGeometry().size().expandedTo(kStoredFrame));
  QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
  if (!screen) screen = this->screen();
  if (!screen) return;
  const QPoint place = PlaceWithin(frame, screen->availableGeometry());
  if (place != frame.topLeft()) move(place);
}

void TForm1::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  if (placed_) return;
  placed_ = true;
  KeepOnScreen();
  if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    watched->removeEventFilter(this);
    KeepOnScreen();
  }
  return QScrollArea::eventFilter(watched, event);
}

// Load RAW.
void TForm1::Button1Click() {
  Application->RunCommand([this] {
    if (!Application->Execute(*OpenDialog1)) return;
    // The window repaints where the dialog was before a large picture's memory is taken.
    Application->ProcessMessagesNow();
    const std::unique_ptr<TBitmap> bitmap = platform::LoadRaw(OpenDialog1->FileName, *Application);
    if (bitmap) Image->Assign(std::move(*bitmap));  // else the loader has shown why it refused
  });
}

// Save RAW: census, judgement, save dialog, palette, layout question, file.
void TForm1::Button2Click() {
  Application->RunCommand([this] {
    const TBitmap& bitmap = Image->Bitmap();
    if (!bitmap.HasPixels()) {
      Application->MessageDlg(kNoPictureText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      return;
    }
    pz::TCensus census = platform::CollectColors(bitmap, *Application);
    if (!platform::CheckColorCount(census.colors.size(), *Application)) return;
    if (!Application->Execute(*SaveDialog1)) return;
    platform::BuildPalette(census.colors);
    const TMsgDlgBtn answer =
        Application->MessageDlg(kLayoutQuestion, TMsgDlgType::mtConfirmation,
                                {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    if (answer != TMsgDlgBtn::mbYes && answer != TMsgDlgBtn::mbNo) return;
    platform::SaveRaw(SaveDialog1->FileName, bitmap, census.colors,
                      answer == TMsgDlgBtn::mbYes ? pz::rlRLE : pz::rlPacked);
  });
}

// Copy: an empty picture leaves the clipboard emptied.
void TForm1::BitBtn1Click() {
  Application->RunCommand([this] { pictures::CopyToClipboard(Image->Bitmap(), *Application); });
}

// Paste: any image another program put on the clipboard.
void TForm1::BitBtn2Click() {
  Application->RunCommand([this] {
    std::optional<TBitmap> picture = pictures::PasteFromClipboard(*Application);
    if (!picture) throw platform::UnsupportedClipboard();
    Image->Assign(std::move(*picture));
  });
}

}  // namespace ui
