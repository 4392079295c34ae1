// How every front end reads a picture: a list of readers in priority order, each taking the
// picture or leaving it to the next. The first reader that gives what the caller needs
// wins; a reader in any doubt leaves the picture, and the last (Qt's) says what is wrong
// with it. No Qt here: the readers that need Qt are handed in by a front end that has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/reduce.h"
#include "pictures/own_reader.h"
#include "pictures/picture.h"
#include "platform/file_stream.h"

namespace pictures {

// What the caller needs of the picture.
struct TNeeds {
  TUse use = TUse::kColours;
  // With kColours: a picture of at most four colours may come as indexes (TFewColours).
  bool fewColours = false;
  // With kReduce: the options of the reduction, when the four levels alone will do (their
  // indexes, as pz::Reduce gives them, the picture never whole); null when the picture itself
  // is needed.
  const pz::TReduceOptions* levels = nullptr;
  Orientation orientation = Orientation::kUpright;
};

// What a reader gave: one of picture, few or levels, as kind says.
struct TPictureRead {
  enum class TKind { kLeft, kPicture, kFewColours, kLevels };
  TKind kind = TKind::kLeft;   // kLeft: every reader left it
  const char* reader = "";     // the name of the reader that took it
  pz::TImage picture;          // kGrey8 or kBgra32, laid out for needs.use
  bool moreThan8Bits = false;  // of picture: the file keeps more bits per channel
  TFewColours few;
  pz::TImage levels;  // level indexes 0..3 (kIndex8)
};

// A picture to read: a file, or bytes in memory.
class TSource {
 public:
  // How many first bytes the readers sniff at (FileKindOf's eight).
  static constexpr std::size_t kHeadBytes = 8;

  // The file, opened now (held locked, as platform::TFileReadStream holds it) and its first
  // bytes read. Raises what opening and reading it raise.
  explicit TSource(const std::string& fileName);
  // Bytes in memory, the caller's, valid while the source is used; name stands for them
  // in messages.
  TSource(const std::uint8_t* bytes, std::size_t size, std::string name);

  const std::string& Name() const { return name_; }
  std::span<const std::uint8_t> Head() const { return {head_, headSize_}; }
  bool IsFile() const { return isFile_; }

  // The whole picture, read from the file once, on the first call. Raises
  // kOutOfResources when the memory cannot be had, ReadError for an I/O error.
  std::span<const std::uint8_t> Bytes();

  // For a reader that opens the file itself: its name, once the source has let go of the
  // file (its lock lets one holder open it at a time) and of any bytes read from it; a
  // later Bytes() reads the file again, for the next reader.
  const std::string& StreamFile();

  // Frees the bytes read from a file and closes it (Bytes() is then empty); ReadPicture
  // does when it returns, the pixels read needing neither.
  void LetGo();

 private:
  std::string name_;
  bool isFile_ = false;
  std::unique_ptr<platform::TFileReadStream> stream_;
  platform::TFileBytes fileBytes_;
  const std::uint8_t* bytes_ = nullptr;  // memory: the caller's; file: fileBytes_ once read
  std::size_t size_ = 0;
  bool loaded_ = false;
  std::uint8_t head_[kHeadBytes] = {};
  std::size_t headSize_ = 0;
};

// The readers that need Qt, from the front end that has it (the command-line tool through
// its Qt module, the fuzz targets and tests through pictures' Qt part: QtReads() in
// image_files.h). A front end without Qt (the Python module) leaves them null, and what
// only Qt would read is then left to the caller.
struct TQtReads {
  // pictures::ReduceJpegFile.
  bool (*reduceJpegFile)(const std::string& fileName, Orientation orientation,
                         const pz::TReduceOptions& options, pz::TImage& out) = nullptr;
  // Qt's readers, then ToPicture: a file by its name, or bytes in memory; moreThan8Bits as
  // TPictureRead's. They raise what is wrong with a picture they cannot read.
  pz::TImage (*readFile)(const std::string& fileName, Orientation orientation, TUse use,
                         bool& moreThan8Bits) = nullptr;
  pz::TImage (*readBytes)(std::span<const std::uint8_t> bytes, const std::string& name,
                          Orientation orientation, TUse use, bool& moreThan8Bits) = nullptr;
};

struct TReader {
  const char* name;
  // Whether a file beginning with these bytes may be one this reader reads; a reader is
  // asked to read only then.
  bool (*sniff)(std::span<const std::uint8_t> head);
  // Reads source into out for needs and says whether it took the picture; false leaves it
  // to the next reader, out untouched. Raises what no other reader would mend (no memory
  // for the pixels, a file that cannot be read, Qt's word on a picture it cannot read).
  std::function<bool(TSource& source, const TNeeds& needs, TPictureRead& out)> read;
};

// The readers in priority order, those of qt among them.
std::vector<TReader> Readers(const TQtReads& qt = {});

// Reads source for needs through Readers(qt): the first reader that takes it. The source
// has let go of its file and bytes when this returns.
TPictureRead ReadPicture(TSource& source, const TNeeds& needs, const TQtReads& qt = {});

}  // namespace pictures
