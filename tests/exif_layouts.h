// EXIF layouts of a JPEG, sound and broken, each with the orientation Qt's JPEG reader
// turns the picture by (tests/jpeg_reduce_test.cpp checks each against QImageReader): the
// table that pz::ExifOrientation and both of encode's JPEG paths are held to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace exif_layouts {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kWidth = 0x0100;  // a tag that is not the orientation
constexpr std::uint16_t kExifIfd = 0x8769;
constexpr std::uint16_t kByte = 1, kShort = 3, kLong = 4, kSignedShort = 8;

struct TEntry {
  std::uint16_t tag = kOrientation;
  std::uint32_t value = 1;
  std::uint16_t type = kShort;
  std::uint32_t count = 1;
};

// TIFF data in one byte order, written front to back.
class TTiff {
 public:
  explicit TTiff(bool little) : little_(little) {}

  TTiff& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  TTiff& U16(std::uint32_t v) {
    return little_ ? U8(v & 0xFF).U8(v >> 8 & 0xFF) : U8(v >> 8 & 0xFF).U8(v & 0xFF);
  }
  TTiff& U32(std::uint32_t v) {
    return little_ ? U16(v & 0xFFFF).U16(v >> 16) : U16(v >> 16).U16(v & 0xFFFF);
  }
  // The byte order, 42 and IFD0's offset.
  TTiff& Header(std::uint32_t ifd0) {
    return U8(little_ ? 'I' : 'M').U8(little_ ? 'I' : 'M').U16(42).U32(ifd0);
  }
  // A value sits at the start of its entry's four bytes.
  TTiff& Entry(const TEntry& e) {
    U16(e.tag).U16(e.type).U32(e.count);
    if (e.type == kByte) return U8(e.value).U8(0).U16(0);
    if (e.type == kShort || e.type == kSignedShort) return U16(e.value).U16(0);
    return U32(e.value);
  }
  TTiff& Ifd(const std::vector<TEntry>& entries, std::uint32_t next) {
    U16(static_cast<std::uint32_t>(entries.size()));
    for (const TEntry& e : entries) Entry(e);
    return U32(next);
  }
  // Cut or padded with zeros to size bytes.
  TTiff& To(std::size_t size) {
    bytes_.resize(size);
    return *this;
  }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  const Bytes& Tiff() const { return bytes_; }
  // The APP1 payload.
  Bytes Exif() const {
    Bytes payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), bytes_.begin(), bytes_.end());
    return payload;
  }

 private:
  bool little_;
  Bytes bytes_;
};

struct TLayout {
  std::string name;
  std::vector<Bytes> app1s;  // the payloads of the APP1 segments, in the file's order
  int orientation;           // what Qt's reader turns the picture by
};

// The JPEG with the APP1 segments right after its start marker.
inline Bytes WithApp1s(const Bytes& jpeg, const std::vector<Bytes>& app1s) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& payload : app1s) {
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), payload.begin(), payload.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

inline std::vector<TLayout> Layouts() {
  std::vector<TLayout> layouts{{"no EXIF segment", {}, 1}};
  const TEntry other{kWidth, 6};
  for (const bool little : {true, false}) {
    const std::string order = little ? "II, " : "MM, ";
    const auto tiff = [little] { return TTiff(little); };
    const auto add = [&](const std::string& name, const TTiff& t, int orientation) {
      layouts.push_back({order + name, {t.Exif()}, orientation});
    };
    // IFD0 at 8 of one entry spans 8 to 26: its count, the entry (its value at 18), the
    // next IFD's offset at 22.
    for (std::uint32_t v = 1; v <= 8; ++v)
      add("orientation " + std::to_string(v), tiff().Header(8).Ifd({{kOrientation, v}}, 0),
          static_cast<int>(v));
    add("after another tag", tiff().Header(8).Ifd({other, {kOrientation, 6}}, 0), 6);
    // The first orientation entry decides.
    add("repeated, 6 then 1", tiff().Header(8).Ifd({{kOrientation, 6}, {kOrientation, 1}}, 0), 6);
    add("repeated, 1 then 6", tiff().Header(8).Ifd({{kOrientation, 1}, {kOrientation, 6}}, 0), 1);
    add("repeated, 9 then 6", tiff().Header(8).Ifd({{kOrientation, 9}, {kOrientation, 6}}, 0), 1);
    add("a LONG 6, then a SHORT 3",
        tiff().Header(8).Ifd({{kOrientation, 6, kLong}, {kOrientation, 3}}, 0), 1);
    // The chain of IFDs is followed.
    add("only in IFD1", tiff().Header(8).Ifd({other}, 26).Ifd({{kOrientation, 6}}, 0), 6);
    add("IFD0's 3 before IFD1's 6",
        tiff().Header(8).Ifd({{kOrientation, 3}}, 26).Ifd({{kOrientation, 6}}, 0), 3);
    add("IFD0's 0 before IFD1's 6",
        tiff().Header(8).Ifd({{kOrientation, 0}}, 26).Ifd({{kOrientation, 6}}, 0), 1);
    add("in IFD1 far after IFD0",
        tiff().Header(8).Ifd({other}, 1000).To(1000).Ifd({{kOrientation, 6}}, 0), 6);
    add("IFD0 far after the header", tiff().Header(1000).To(1000).Ifd({{kOrientation, 6}}, 0), 6);
    for (const int ifds : {10, 11}) {  // empty IFDs before the one that holds it
      TTiff t = tiff().Header(8);
      for (int i = 1; i < ifds; ++i) t.Ifd({}, t.Size() + 6);
      add("in IFD" + std::to_string(ifds - 1), t.Ifd({{kOrientation, 6}}, 0), ifds == 10 ? 6 : 1);
    }
    add("only in the Exif IFD",
        tiff().Header(8).Ifd({{kExifIfd, 26, kLong}}, 0).Ifd({{kOrientation, 6}}, 0), 1);
    // Offsets that point back: the data is read forward only.
    add("in an IFD1 that lies before IFD0",
        tiff().Header(26).Ifd({{kOrientation, 6}}, 0).Ifd({other}, 8), 1);
    add("IFD0 pointing back at itself", tiff().Header(8).Ifd({other}, 8), 1);
    add("two IFDs in a loop", tiff().Header(8).Ifd({other}, 26).Ifd({other}, 8), 1);
    add("a loop, the tag in it", tiff().Header(8).Ifd({other, {kOrientation, 6}}, 8), 6);
    // An IFD read at 13 (or 7) would count 256 or more entries, the first the tag.
    add("IFD1 inside IFD0", tiff().Header(8).Ifd({}, 13).U8(1).Entry({kOrientation, 6}).U32(0), 1);
    add("IFD0 inside the header", tiff().Header(7).U8(1).Entry({kOrientation, 6}).U32(0), 1);
    // Offsets and counts past the end.
    add("IFD0 past the end", tiff().Header(1000), 1);
    add("IFD0 at 0xFFFFFFFF", tiff().Header(0xFFFFFFFF), 1);
    add("IFD1 past the end", tiff().Header(8).Ifd({other}, 1000), 1);
    add("IFD1 at 0xFFFFFFFF", tiff().Header(8).Ifd({other}, 0xFFFFFFFF), 1);
    add("a count past the end, the tag first",
        tiff().Header(8).U16(5).Entry({kOrientation, 6}).U32(0), 6);
    add("a count past the end, no tag", tiff().Header(8).U16(3).Entry(other).U32(0), 1);
    add("a count of 65535, the tag first",
        tiff().Header(8).U16(0xFFFF).Entry({kOrientation, 6}).U32(0), 6);
    // Cut short.
    add("cut in the header", tiff().Header(8).To(6), 1);
    add("cut in IFD0's count", tiff().Header(8).U8(0), 1);
    add("cut in the value", tiff().Header(8).Ifd({{kOrientation, 6}}, 0).To(19), 1);
    add("cut after the value", tiff().Header(8).Ifd({{kOrientation, 6}}, 0).To(20), 6);
    add("cut before the next IFD's offset", tiff().Header(8).Ifd({{kOrientation, 6}}, 0).To(22), 6);
    add("cut in the next IFD's offset", tiff().Header(8).Ifd({other}, 26).To(24), 1);
    add("cut in IFD1's tag", tiff().Header(8).Ifd({other}, 26).Ifd({{kOrientation, 6}}, 0).To(29),
        1);
    // Values and types that turn nothing.
    for (const std::uint32_t v : {0u, 9u, 0x106u})
      add("orientation " + std::to_string(v), tiff().Header(8).Ifd({{kOrientation, v}}, 0), 1);
    add("a LONG", tiff().Header(8).Ifd({{kOrientation, 6, kLong}}, 0), 1);
    add("a BYTE", tiff().Header(8).Ifd({{kOrientation, 6, kByte}}, 0), 1);
    add("a SSHORT", tiff().Header(8).Ifd({{kOrientation, 6, kSignedShort}}, 0), 1);
    add("two SHORTs", tiff().Header(8).Ifd({{kOrientation, 6, kShort, 2}}, 0), 1);
    add("no SHORT", tiff().Header(8).Ifd({{kOrientation, 6, kShort, 0}}, 0), 1);
    // The header.
    TTiff mixed = tiff().Header(8).Ifd({{kOrientation, 6}}, 0);
    Bytes bytes = mixed.Exif();
    bytes[7] = little ? 'M' : 'I';
    layouts.push_back({order + "byte orders mixed", {bytes}, 1});
    add("43 for 42",
        tiff()
            .U8(little ? 'I' : 'M')
            .U8(little ? 'I' : 'M')
            .U16(43)
            .U32(8)
            .Ifd({{kOrientation, 6}}, 0),
        1);
  }
  // The segments: Qt reads the first APP1 segment alone, and only as "Exif\0\0".
  const TTiff six = TTiff(false).Header(8).Ifd({{kOrientation, 6}}, 0);
  const TTiff three = TTiff(false).Header(8).Ifd({{kOrientation, 3}}, 0);
  const TTiff none = TTiff(false).Header(8).Ifd({other}, 0);
  Bytes wrongName = six.Exif();
  wrongName[5] = 1;
  const Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', 0};
  layouts.push_back({"Exif\\0\\1", {wrongName}, 1});
  layouts.push_back({"the TIFF data without its name", {six.Tiff()}, 1});
  layouts.push_back({"a name alone", {{'E', 'x', 'i', 'f', 0, 0}}, 1});
  layouts.push_back({"6, then XMP", {six.Exif(), xmp}, 6});
  layouts.push_back({"XMP, then 6", {xmp, six.Exif()}, 1});
  layouts.push_back({"6, then 3", {six.Exif(), three.Exif()}, 6});
  layouts.push_back({"no tag, then 6", {none.Exif(), six.Exif()}, 1});
  layouts.push_back({"a name alone, then 6", {{'E', 'x', 'i', 'f', 0, 0}, six.Exif()}, 1});
  return layouts;
}

}  // namespace exif_layouts
