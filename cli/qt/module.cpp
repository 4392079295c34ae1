// pallarizer-cli's Qt half (see qt_pictures.h): Qt's picture readers and writers, and
// previews. Loaded by the program, whose platform layer and pictures written without Qt
// it runs on; it links a copy of the core library of its own.
#include <signal.h>
#include <tiffio.h>
#include <unistd.h>

#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <QThread>
#include <QtGlobal>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/messages.h"
#include "cli/qt_pictures.h"
#include "core/encode.h"
#include "pictures/image_files.h"
#include "pictures/jpeg_reduce.h"
#include "pictures/preview.h"
#include "platform/errors.h"
#include "platform/raster_memory.h"

namespace cli {

namespace {

QtMessageHandler defaultHandler = nullptr;
TIFFErrorHandler defaultTiffError = nullptr;
TIFFErrorHandler defaultTiffWarning = nullptr;

// Qt's messages (its warnings, libpng's warnings) are kept for the failure message
// instead of printed, each thread's its own.
void KeepQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  KeepComplaint(Complaint::kQt, text.trimmed().toStdString());
  if (Debugging() && defaultHandler) defaultHandler(type, context, text);
}

// libtiff prints its complaints on stderr in pieces, which parallel conversions would
// interleave; they are kept per thread instead, as Qt's are.
void KeepTiffMessage(Complaint kind, TIFFErrorHandler passOn, const char* module,
                     const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  KeepComplaint(kind, module ? std::string(module) + ": " + text : std::string(text));
  if (Debugging() && passOn) passOn(module, format, arguments);
}
void KeepTiffError(const char* module, const char* format, va_list arguments) {
  KeepTiffMessage(Complaint::kTiffError, defaultTiffError, module, format, arguments);
}
void KeepTiffWarning(const char* module, const char* format, va_list arguments) {
  KeepTiffMessage(Complaint::kTiffWarning, defaultTiffWarning, module, format, arguments);
}

std::vector<std::string> Lowered(const QList<QByteArray>& formats) {
  std::vector<std::string> list;
  for (const QByteArray& format : formats) list.push_back(format.toLower().toStdString());
  return list;
}

// The screen's four greys as the panel shows them.
QImage AsThePanelShows(QImage screen, const PreviewOptions& options) {
  if (!options.panelGreys) return screen;
  screen = screen.convertToFormat(QImage::Format_RGB32);
  if (screen.isNull()) throw platform::Error(pz::TCode::kOutOfMemory);
  const auto qrgb = [](pz::TColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
  };
  for (int y = 0; y < screen.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(screen.scanLine(y));
    for (int x = 0; x < screen.width(); ++x) {
      const auto grey = static_cast<pz::TColor>(line[x] & 0xFFFFFF);
      for (std::size_t level = 0; level < options.greys.size(); ++level) {
        if (grey == pz::GreyLevel(static_cast<int>(level))) {
          line[x] = qrgb(options.greys[level]);
          break;
        }
      }
    }
  }
  return screen;
}

// The input beside the screen: grey as it is, or its colours without their alpha.
QImage CompareInput(const pz::TImage& input, bool inColours) {
  if (!inColours) return pictures::AsQImage(input);
  const bool grey = input.view.format == pz::TPixelFormat::kGrey8;
  QImage out(input.view.width, input.view.height, QImage::Format_RGB32);
  if (out.isNull()) throw platform::Error(pz::TCode::kOutOfResources);
  for (int y = 0; y < out.height(); ++y) {
    const std::uint8_t* in = input.view.Row(y);
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x, in += grey ? 1 : 4)
      line[x] = grey ? qRgb(in[0], in[0], in[0]) : qRgb(in[2], in[1], in[0]);
  }
  return out;
}

// Qt takes the first thread that asks it for its thread as its main thread, and gives its
// plugins' objects to that thread. The program's own main thread lives to the end; a
// batch's worker, which may come first, ends long before the program, leaving the objects
// to a thread that is gone (which the program's end trips over). When a worker comes
// first, a thread of Qt's own, which waits until the program ends, takes that part.
void GiveQtAMainThread() {
  if (::gettid() == ::getpid()) {
    QThread::currentThread();
    return;
  }
  auto asked = std::make_shared<std::promise<void>>();  // shared: the thread outlives this call
  std::future<void> answered = asked->get_future();
  std::thread([asked] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // the program's signals go to its threads
    QThread::currentThread();
    asked->set_value();
    std::mutex never;
    std::unique_lock wait(never);
    std::condition_variable().wait(wait, [] { return false; });
  }).detach();
  answered.wait();
}

class Module final : public QtPictures {
 public:
  Module() {
    GiveQtAMainThread();
    // The module's copy of the core library takes the program's settings: huge pages for
    // large blocks, and the vector units PALLARIZER_VECTOR_UNITS names (checked already).
    pz::SetLargeBlockAdvice(platform::AdviseHugePages);
    pz::TVectorUnits units{};
    const char* asked = std::getenv("PALLARIZER_VECTOR_UNITS");
    if (asked != nullptr && pz::ParseVectorUnits(asked, units)) pz::SetVectorUnits(units);
    defaultHandler = qInstallMessageHandler(KeepQtMessage);
    defaultTiffError = TIFFSetErrorHandler(KeepTiffError);
    defaultTiffWarning = TIFFSetWarningHandler(KeepTiffWarning);
    pictures::DeferImagePlugins();  // loaded for the formats Qt has no reader of its own for
  }

  pz::TImage ReadFile(const std::string& fileName, pictures::Orientation orientation,
                      pictures::TUse use, bool& moreThan8Bits) override {
    return pictures::ReadPictureFile(fileName, orientation, use, moreThan8Bits);
  }

  bool ReduceJpegFile(const std::string& fileName, pictures::Orientation orientation,
                      const pz::TReduceOptions& options, pz::TImage& out) override {
    return pictures::ReduceJpegFile(fileName, orientation, options, out);
  }

  std::vector<std::string> ReadableFormats() override {
    pictures::LoadImagePlugins();
    return Lowered(QImageReader::supportedImageFormats());
  }

  std::vector<std::string> WritableFormats() override {
    pictures::LoadImagePlugins();
    return Lowered(QImageWriter::supportedImageFormats());
  }

  std::string WriteFormatFor(const std::string& fileName) override {
    return pictures::WriteFormatFor(fileName).toStdString();
  }

  void WriteFile(const pz::TImage& grey, const std::string& fileName) override {
    pictures::WriteImageFile(pictures::AsQImage(grey), fileName);
  }

  std::vector<std::uint8_t> Encode(const pz::TImage& grey, const std::string& format) override {
    const QByteArray bytes =
        pictures::EncodeImage(pictures::AsQImage(grey), QString::fromStdString(format));
    return {bytes.begin(), bytes.end()};
  }

  void WritePreview(const pz::TImage& input, const pz::TImage& screen,
                    const PreviewOptions& options, const std::string& fileName) override {
    QImage shown = AsThePanelShows(pictures::AsQImage(screen), options);
    if (options.compare) {
      const QImage left = CompareInput(input, options.inputColours);
      // Two grey halves go into the file a row at a time, never made into one picture.
      if (options.scale == 1 && preview::WriteSideBySidePng(left, shown, fileName)) return;
      shown = preview::SideBySide(left, shown);
    }
    if (options.scale != 1) {
      // Nearest neighbour by whole pixels: every pixel a crisp square.
      shown = shown.scaled(shown.width() * options.scale, shown.height() * options.scale,
                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
      if (shown.isNull()) throw platform::Error(pz::TCode::kOutOfMemory);
    }
    pictures::WriteImageFile(shown, fileName);
  }
};

}  // namespace

}  // namespace cli

// The program calls pallarizer_cli_qt only when the key is its own.
extern "C" __attribute__((visibility("default"))) const char pallarizer_cli_qt_key[] =
    PALLARIZER_QT_MODULE_KEY;

extern "C" __attribute__((visibility("default"))) cli::QtPictures* pallarizer_cli_qt() {
  static cli::Module module;
  return &module;
}
