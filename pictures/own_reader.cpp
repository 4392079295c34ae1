// The picture files read without Qt: the choice of the reader by the file's first bytes
// (own_png.cpp, own_pnm.cpp; few_colours.cpp for indexes).
#include "pictures/own_reader.h"

#include <cstring>
#include <memory>

#include "core/format.h"
#include "own_formats.h"
#include "pictures/signatures.h"

namespace pictures {

bool MayBeOwnFormat(const std::uint8_t* head, std::size_t size) {
  const TFileKind kind = FileKindOf(head, size);
  return kind == TFileKind::kPng || kind == TFileKind::kPnm;
}

bool ReadOwnFormat(const std::uint8_t* bytes, std::size_t size, TUse use, pz::TImage& out,
                   bool* moreThan8Bits) {
  bool wide = false;
  const TFileKind kind = FileKindOf(bytes, size);
  const bool read = kind == TFileKind::kPnm   ? own::ReadPnm(bytes, size, out, wide)
                    : kind == TFileKind::kPng ? own::ReadPng(bytes, size, use, out, wide)
                                              : false;
  if (read && moreThan8Bits != nullptr) *moreThan8Bits = wide;
  return read;
}

}  // namespace pictures
