// The list of picture readers, in priority order, and the walk along it.
#include "pictures/readers.h"

#include <utility>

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
  return name_;
}

void TSource::LetGo() {
  stream_.reset();
  if (!isFile_) return;
  platform::TFileBytes().swap(fileBytes_);
  bytes_ = nullptr;
  size_ = 0;
}

namespace {

bool OwnFormat(std::span<const std::uint8_t> head) {
  return MayBeOwnFormat(head.data(), head.size());
}

bool Jpeg(std::span<const std::uint8_t> head) {
  return FileKindOf(head.data(), head.size()) == TFileKind::kJpeg;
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
  if (!ReadOwnFormat(bytes.data(), bytes.size(), needs.use, out.picture)) return false;
  out.kind = TPictureRead::TKind::kPicture;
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
    out.picture = qt.readFile(source.StreamFile(), needs.orientation, needs.use);
  } else {
    if (qt.readBytes == nullptr) return false;
    out.picture = qt.readBytes(source.Bytes(), source.Name(), needs.orientation, needs.use);
  }
  out.kind = TPictureRead::TKind::kPicture;
  return true;
}

}  // namespace

std::vector<TReader> Readers(const TQtReads& qt) {
  return {
      // A picture of at most four colours in a quarter of a byte a pixel, its census taken
      // as its rows come.
      {"few colours", OwnFormat, ReadIndexes},
      // PNG, PGM and PPM without Qt: a small conversion never loads Qt's libraries.
      {"own formats", OwnFormat, ReadOwn},
      // A photograph dithered while libjpeg decodes it, never whole in memory.
      {"JPEG levels", Jpeg,
       [qt](TSource& source, const TNeeds& needs, TPictureRead& out) {
         return ReadJpegLevels(qt, source, needs, out);
       }},
      // Any picture Qt reads; it says what is wrong with one it cannot read.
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
