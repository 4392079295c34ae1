// What a picture file is by its first bytes, the one test that every reader and the
// command line make before they read a file; and how far Qt's PNG reader goes. No Qt here:
// the readers without Qt use it too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/format.h"

namespace pictures {

enum class TFileKind { kOther, kPng, kPnm, kJpeg };

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The white space of a PGM's or PPM's header.
constexpr bool IsPnmSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The kind of a file that begins with the size bytes at head (8 bytes tell every kind):
// kPng for the PNG signature; kPnm for a binary PGM or PPM, P5 or P6 and white space (Qt
// wants the space); kJpeg for a JPEG's start of image and the first byte of the next
// marker, FF D8 FF. Fewer bytes than a kind's signature are not of that kind.
constexpr TFileKind FileKindOf(const std::uint8_t* head, std::size_t size) {
  if (head == nullptr) return TFileKind::kOther;
  if (size >= sizeof kPngSignature &&
      std::equal(kPngSignature, kPngSignature + sizeof kPngSignature, head))
    return TFileKind::kPng;
  if (size < 3) return TFileKind::kOther;
  if (head[0] == 'P' && (head[1] == '5' || head[1] == '6') && IsPnmSpace(head[2]))
    return TFileKind::kPnm;
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return TFileKind::kJpeg;
  return TFileKind::kOther;
}

// Whether a command that takes a picture or a Visual RAW file (export) reads the file that
// begins with the size bytes at head as a picture: a picture's signature, or a header no
// Visual RAW file has (a negative size, too many pixels: pz::HeaderJudgement). A file of
// fewer than 8 bytes is a Visual RAW file too short to read. Every picture format the
// readers know but BMP fails the header test; a BMP of under 64 KiB reads as a header of
// height 0, a Visual RAW file without pixels.
inline bool IsPictureNotRaw(const std::uint8_t* head, std::size_t size) {
  if (FileKindOf(head, size) != TFileKind::kOther) return true;
  pz::TRawHeader header;
  if (!pz::ReadHeader({head, size}, header).Ok()) return false;
  return !pz::HeaderJudgement(header.width, header.height).empty();
}

// Qt's PNG reader leaves libpng's own limit on each side; beyond it a PNG goes another way
// (ReadPngWithLibpng) and comes out in another format.
constexpr std::uint32_t kQtPngSideLimit = 1'000'000;

}  // namespace pictures
