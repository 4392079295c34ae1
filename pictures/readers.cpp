// The list of picture readers, in priority order, and the walk along it.
#include "pictures/readers.h"

#include <algorithm>
#include <utility>

#include "own_formats.h"
#include "pictures/signatures.h"

namespace pictures {

TSource::TSource(const std::string& fileName)
    : name_(fileName),
      isFile_(true),
      stream_(std::make_unique<platform::TFileReadStream>(fileName)) {
  headSize_ = stream_->Read(head_, sizeof head_);
}

TSource::TSource(const std::uint8_t* bytes, std::size_t size, std::string name)
    : name_(std::move(name)), bytes_(bytes), size_(size), loaded_(true) {
  headSize_ = std::min(size, sizeof head_);
  if (headSize_ != 0) std::copy(bytes, bytes + headSize_, head_);
}

std::span<const std::uint8_t> TSource::Bytes() {
  // A reader that streamed the file has let go of it: it is opened again.
  if (!loaded_ && !stream_) stream_ = std::make_unique<platform::TFileReadStream>(name_);
  if (!loaded_ && stream_) {
    fileBytes_ = stream_->ReadAll();
    stream_.reset();
    bytes_ = fileBytes_.data();
    size_ = fileBytes_.size();
  }
  loaded_ = true;
  return {bytes_, size_};
}

const std::string& TSource::StreamFile() {
  LetGo();
  // A later reader's Bytes() opens the file again.
  loaded_ = !isFile_;
  return name_;
}

void TSource::LetGo() {
  stream_.reset();
  if (!isFile_) return;
  platform::TFileBytes().swap(fileBytes_);
  bytes_ = nullptr;
  size_ = 0;
  loaded_ = true;
}

namespace {

bool OwnFormat(std::span<const std::uint8_t> head) {
  return MayBeOwnFormat(head.data(), head.size());
}

bool Jpeg(std::span<const std::uint8_t> head) {
  return FileKindOf(head.data(), head.size()) == TFileKind::kJpeg;
}

bool PngPnmOrJpeg(std::span<const std::uint8_t> head) {
  return FileKindOf(head.data(), head.size()) != TFileKind::kOther;
}

bool Any(std::span<const std::uint8_t>) {
  return true;
}

bool ReadIndexes(TSource& source, const TNeeds& needs, TPictureRead& out) {
  if (needs.use != TUse::kColours || !needs.fewColours) return false;
  const std::span<const std::uint8_t> bytes = source.Bytes();
  if (!ReadFewColours(bytes.data(), bytes.size(), out.few)) return false;
  out.kind = TPictureRead::TKind::kFewColours;
  return true;
}

bool ReadOwn(TSource& source, const TNeeds& needs, TPictureRead& out) {
  const std::span<const std::uint8_t> bytes = source.Bytes();
  if (!ReadOwnFormat(bytes.data(), bytes.size(), needs.use, out.picture, &out.moreThan8Bits))
    return false;
  out.kind = TPictureRead::TKind::kPicture;
  return true;
}

// A picture reduced to a panel as its rows are decoded, never whole.
bool ReadReduced(TSource& source, const TNeeds& needs, TPictureRead& out) {
  if (needs.use != TUse::kReduce || needs.levels == nullptr || !source.IsFile() ||
      needs.levels->width <= 0)
    return false;
  const TFileKind kind = FileKindOf(source.Head().data(), source.Head().size());
  platform::TFileReadStream file(source.StreamFile());
  const pz::TReduceOptions& options = *needs.levels;
  const bool read = kind == TFileKind::kPng ? own::ReducePng(file, options, out.levels)
                    : kind == TFileKind::kPnm
                        ? own::ReducePnm(file, options, out.levels)
                        : own::ReduceJpeg(file, needs.orientation, options, out.levels);
  if (!read) return false;
  out.kind = TPictureRead::TKind::kLevels;
  return true;
}

bool ReadJpegLevels(const TQtReads& qt, TSource& source, const TNeeds& needs, TPictureRead& out) {
  if (needs.use != TUse::kReduce || needs.levels == nullptr || !source.IsFile() ||
      qt.reduceJpegFile == nullptr)
    return false;
  if (!qt.reduceJpegFile(source.StreamFile(), needs.orientation, *needs.levels, out.levels))
    return false;
  out.kind = TPictureRead::TKind::kLevels;
  return true;
}

bool ReadWithQt(const TQtReads& qt, TSource& source, const TNeeds& needs, TPictureRead& out) {
  if (source.IsFile()) {
    if (qt.readFile == nullptr) return false;
    out.picture = qt.readFile(source.StreamFile(), needs.orientation, needs.use, out.moreThan8Bits);
  } else {
    if (qt.readBytes == nullptr) return false;
    out.picture = qt.readBytes(source.Bytes(), source.Name(), needs.orientation, needs.use,
                               out.moreThan8Bits);
  }
  out.kind = TPictureRead::TKind::kPicture;
  return true;
}

}  // namespace

// Each reader's figure is the whole process of a Release pallarizer-cli (wall, peak memory;
// /usr/bin/time -v, median of 7 runs) against the same command with that reader left out
// of this list, so that the next one reads the picture. bands.pgm: `make_picture 4000 bands`
// (bench/), bands.png: it encoded and decoded; photo.jpg: 4000 x 3000 RGB, quality 90.
std::vector<TReader> Readers(const TQtReads& qt) {
  return {
      // Holds the panel, not the picture, and takes pictures past the pixel cap: `encode
      // photo.jpg out.raw --reduce --resize 400x300` of a 9248 x 6936 JPEG, CPU 0.22 s at
      // 7 MiB against 0.78 s at 526 MiB by Qt and pz::Reduce (bench_run, medians of 5).
      {"streamed", PngPnmOrJpeg, ReadReduced},
      // Saves the picture at 1 or 4 bytes a pixel and its census pass: `encode bands.png
      // out.raw` 0.040 s, 11 MiB against 0.058 s, 68 MiB by "own formats"; bands.pgm
      // 0.027 s, 24 MiB against 0.029 s, 36 MiB.
      {"few colours", OwnFormat, ReadIndexes},
      // Saves loading Qt's libraries: `encode bands.png out.raw --palette levels` 0.054 s,
      // 68 MiB against 0.068 s, 97 MiB by Qt.
      {"own formats", OwnFormat, ReadOwn},
      // Saves holding the picture whole, and decodes beside the dither: `encode photo.jpg
      // out.raw --reduce` 0.102 s, 33 MiB against 0.132 s, 78 MiB by Qt and pz::Reduce
      // (cpu 0.139 s against 0.129 s: two threads).
      {"JPEG levels", Jpeg,
       [qt](TSource& source, const TNeeds& needs, TPictureRead& out) {
         return ReadJpegLevels(qt, source, needs, out);
       }},
      // The last: any picture Qt reads, and Qt's word on one it cannot read.
      {"Qt", Any,
       [qt](TSource& source, const TNeeds& needs, TPictureRead& out) {
         return ReadWithQt(qt, source, needs, out);
       }},
  };
}

TPictureRead ReadPicture(TSource& source, const TNeeds& needs, const TQtReads& qt) {
  TPictureRead out;
  for (const TReader& reader : Readers(qt)) {
    if (!reader.sniff(source.Head()) || !reader.read(source, needs, out)) continue;
    out.reader = reader.name;
    break;
  }
  source.LetGo();
  return out;
}

}  // namespace pictures
