// What pallarizer-cli needs Qt for: pictures in the formats it does not read or write
// itself, their lists for --help, previews, and photographs reduced while libjpeg decodes
// them. Qt's libraries cost a process more time than a small conversion; they live in a
// module of their own (qt/module.cpp), loaded the first time one of these is needed. The
// module runs on this program's platform layer: its errors are the same exceptions, its
// files the same temporary files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/reduce.h"
#include "pictures/picture.h"
#include "pictures/readers.h"
#include "platform/errors.h"
#include "platform/host.h"

namespace cli {

// How a preview shows the screen (see encode's --preview options).
struct PreviewOptions {
  bool compare = false;       // the input beside the screen
  bool inputColours = false;  // that input in colours (RGB) even where it is grey
  int scale = 1;              // each pixel as a scale x scale square
  // The greys the panel shows for the four levels, where they are not the levels' own.
  bool panelGreys = false;
  std::array<pz::TColor, 4> greys{};
};

class QtPictures {
 public:
  virtual ~QtPictures() = default;

  // Reads any picture Qt reads (pictures::ReadPictureFile), laid out for use.
  virtual pz::TImage ReadFile(const std::string& fileName, pictures::Orientation orientation,
                              pictures::TUse use, bool& moreThan8Bits) = 0;
  // pictures::ReduceJpegFile.
  virtual bool ReduceJpegFile(const std::string& fileName, pictures::Orientation orientation,
                              const pz::TReduceOptions& options, pz::TImage& out) = 0;
  // The formats Qt reads and writes, lower case.
  virtual std::vector<std::string> ReadableFormats() = 0;
  virtual std::vector<std::string> WritableFormats() = 0;
  // The format fileName's extension names, empty when Qt cannot write it.
  virtual std::string WriteFormatFor(const std::string& fileName) = 0;
  // A grey picture written in the format fileName's extension names
  // (pictures::WriteImageFile), or in memory (pictures::EncodeImage).
  virtual void WriteFile(const pz::TImage& grey, const std::string& fileName) = 0;
  virtual std::vector<std::uint8_t> Encode(const pz::TImage& grey, const std::string& format) = 0;
  // Writes the preview of screen (a decoded Visual RAW file) into fileName; with
  // options.compare input goes beside it, grey as it is and colours without their alpha.
  virtual void WritePreview(const pz::TImage& input, const pz::TImage& screen,
                            const PreviewOptions& options, const std::string& fileName) = 0;
};

// Qt's module cannot be loaded: missing, not this build's, or in a place others than the
// program's owner and root could have put it. Why() says which, naming the file or folder.
class QtUnavailable : public platform::Error {
 public:
  explicit QtUnavailable(const std::string& why);
  const std::string& Why() const { return why_; }

 private:
  std::string why_;
};

// Qt's half, loaded and set up on the first call from any thread. Raises QtUnavailable
// when the module cannot be loaded.
QtPictures& Qt();

// The readers of the list (pictures::ReadPicture) that need Qt: the module, loaded when a
// picture comes to one of them. The command line reads files only: no readBytes.
pictures::TQtReads QtReads();

// What the module calls back with: a complaint of Qt's, libpng's (through Qt) or
// libtiff's, kept for the current thread's failure message (messages.h).
enum class Complaint { kQt, kTiffError, kTiffWarning };
void KeepComplaint(Complaint kind, const std::string& text);

}  // namespace cli
