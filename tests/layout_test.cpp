// Export layouts: the library's one walk against a slow model that builds each line as a
// list of bit fields and folds them into bytes; planes that recombine to the picture; the
// test pattern's marks; and the C API over the same.
#include "core/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pallarizer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Indexes are held one per byte, row by row from the top left, whatever layout is under test.
struct TPicture {
  std::int32_t width, height;
  Bytes indexes;
  // The 64-bit coordinates keep y * width from overflowing 32 bits. The position is not checked
  // against the size.
  std::uint8_t At(std::int64_t x, std::int64_t y) const {
    return indexes[static_cast<std::size_t>(y * width + x)];
  }
};

// Every index at many places, with no period that a layout's byte or line could hide.
TPicture Picture(std::int32_t width, std::int32_t height) {
  TPicture picture{width, height, {}};
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 31 + height);
  for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i) {
    // Bits 16 and 17 are taken because the lowest two bits of such a generator repeat every four
    // steps, which is exactly the number of pixels in a packed byte.
    state = state * 1103515245u + 12345u;
    picture.indexes.push_back(static_cast<std::uint8_t>((state >> 16) & 3));
  }
  return picture;
}

// The model: the picture turned so that its origin is the top left and its lines are rows,
// each line a list of (value, bits) fields, padded, then folded byte by byte.
Bytes Model(const TPicture& p, const pz::TLayout& layout) {
  using namespace pz;
  // The origin only decides which coordinates run backwards: a right one reverses x, a bottom one
  // reverses y, in both scans.
  const bool right = layout.origin == TOrigin::kTopRight || layout.origin == TOrigin::kBottomRight;
  const bool bottom =
      layout.origin == TOrigin::kBottomLeft || layout.origin == TOrigin::kBottomRight;
  std::vector<std::vector<int>> lines;  // codes
  if (layout.scan == TScan::kRows) {
    for (int r = 0; r < p.height; ++r) {
      std::vector<int> line;
      for (int c = 0; c < p.width; ++c)
        line.push_back(
            layout.codes[p.At(right ? p.width - 1 - c : c, bottom ? p.height - 1 - r : r)]);
      lines.push_back(line);
    }
  } else {
    // Here a line is a column, so there are width lines of height codes. For rows 0 1 2 / 3 3 0
    // from the bottom right, the lines are 0 2, 3 1 and 3 0.
    for (int c = 0; c < p.width; ++c) {
      std::vector<int> line;
      for (int r = 0; r < p.height; ++r)
        line.push_back(
            layout.codes[p.At(right ? p.width - 1 - c : c, bottom ? p.height - 1 - r : r)]);
      lines.push_back(line);
    }
  }
  // The planes: each a stream of fields.
  std::vector<std::vector<std::pair<int, int>>> planes;
  const bool planar = layout.pack == TPack::kPlanes;
  // -1 stands for packed pixels, where the whole two-bit code is one field. Otherwise each entry
  // is the bit of the code that its plane carries, in output order.
  const std::vector<int> planeBits =
      !planar ? std::vector<int>{-1}
              : (layout.planeOrder == TPlaneOrder::kLowHigh ? std::vector<int>{0, 1}
                                                            : std::vector<int>{1, 0});
  for (const int planeBit : planeBits) {
    std::vector<std::pair<int, int>> fields;
    for (const auto& line : lines) {
      int bits = 0;
      for (const int code : line) {
        // Code 2 gives one field of two bits when packed; in planes it gives 0 to the plane of bit
        // 0 and 1 to the plane of bit 1.
        fields.push_back(planeBit < 0 ? std::pair{code, 2} : std::pair{(code >> planeBit) & 1, 1});
        bits += fields.back().second;
      }
      // Padding is made of single zero bits: nine packed pixels use 18 bits and get six more.
      // Without padding the next line starts in the middle of a byte.
      if (layout.rowPadding == TRowPadding::kByte)
        for (; bits % 8 != 0; ++bits) fields.push_back({0, 1});
    }
    planes.push_back(fields);
  }
  Bytes out;
  // Each plane is folded on its own, so a plane that ends inside a byte never shares that byte
  // with the next one.
  for (const auto& fields : planes) {
    int byte = 0, used = 0;
    for (const auto& [value, bits] : fields) {
      // Most significant first pushes earlier fields up; least significant first puts each new
      // field above them. Codes 0 1 2 become 000110 one way and 100100 the other.
      if (layout.pixelOrder == TPixelOrder::kMsbFirst)
        byte = (byte << bits) | value;
      else
        byte |= value << used;
      used += bits;
      // Used meets 8 exactly and never jumps over it: two-bit codes start at even positions, and
      // padding advances by one bit.
      if (used == 8) {
        out.push_back(static_cast<std::uint8_t>(byte));
        byte = used = 0;
      }
    }
    // Only unpadded lines can leave a part of a byte. Most significant first has to move it to the
    // top, so 000110 becomes 00011000; in the other order the bits are already in place.
    if (used > 0)
      out.push_back(static_cast<std::uint8_t>(
          layout.pixelOrder == TPixelOrder::kMsbFirst ? byte << (8 - used) : byte));
  }
  return out;
}

// Changes are applied in order to a default layout, so a later one wins over an earlier one for
// the same field.
pz::TLayout With(std::initializer_list<std::function<void(pz::TLayout&)>> changes) {
  pz::TLayout layout;
  for (const auto& change : changes) change(layout);
  return layout;
}

std::vector<pz::TLayout> Layouts() {
  using namespace pz;
  // The inner lambda has to capture v by value, since it runs in With after the helper has
  // returned.
  const auto pack = [](TPack v) { return [v](TLayout& l) { l.pack = v; }; };
  const auto order = [](TPixelOrder v) { return [v](TLayout& l) { l.pixelOrder = v; }; };
  const auto scan = [](TScan v) { return [v](TLayout& l) { l.scan = v; }; };
  const auto origin = [](TOrigin v) { return [v](TLayout& l) { l.origin = v; }; };
  // 3,2,1,0 is its own inverse, so a table applied backwards would pass with it; 2,0,3,1 has the
  // inverse 1,3,0,2 and shows the difference.
  const auto codes = [](std::array<std::uint8_t, 4> v) {
    return [v](TLayout& l) { std::copy(v.begin(), v.end(), l.codes); };
  };
  const auto planes = [](TPlaneOrder v) { return [v](TLayout& l) { l.planeOrder = v; }; };
  const auto padding = [](TRowPadding v) { return [v](TLayout& l) { l.rowPadding = v; }; };
  // Single changes come first, so a failure there points to one axis. The plane order has no
  // effect on packed pixels and therefore appears only together with kPlanes.
  return {
      // Each axis on its own.
      With({}),
      With({pack(TPack::kPlanes)}),
      With({order(TPixelOrder::kLsbFirst)}),
      With({scan(TScan::kColumns)}),
      With({origin(TOrigin::kTopRight)}),
      With({origin(TOrigin::kBottomLeft)}),
      With({origin(TOrigin::kBottomRight)}),
      With({codes({3, 2, 1, 0})}),
      With({codes({2, 0, 3, 1})}),
      With({padding(TRowPadding::kNone)}),
      // Combinations.
      With({pack(TPack::kPlanes), planes(TPlaneOrder::kHighLow)}),
      With({pack(TPack::kPlanes), order(TPixelOrder::kLsbFirst), padding(TRowPadding::kNone)}),
      With({scan(TScan::kColumns), origin(TOrigin::kBottomRight), order(TPixelOrder::kLsbFirst),
            padding(TRowPadding::kNone), codes({1, 3, 0, 2})}),
      With({pack(TPack::kPlanes), scan(TScan::kColumns), origin(TOrigin::kTopRight),
            planes(TPlaneOrder::kHighLow), codes({3, 2, 1, 0})}),
      With({pack(TPack::kPlanes), scan(TScan::kColumns), origin(TOrigin::kBottomLeft),
            order(TPixelOrder::kLsbFirst), padding(TRowPadding::kNone),
            planes(TPlaneOrder::kHighLow), codes({0, 2, 1, 3})}),
  };
}

std::string Describe(const pz::TLayout& l) {
  return std::string(pz::NameOf(l.pack)) + " " + pz::NameOf(l.pixelOrder) + " " +
         pz::NameOf(l.scan) + " " + pz::NameOf(l.origin) + " " + pz::NameOf(l.planeOrder) + " " +
         pz::NameOf(l.rowPadding) + " codes " + std::to_string(l.codes[0]) +
         std::to_string(l.codes[1]) + std::to_string(l.codes[2]) + std::to_string(l.codes[3]);
}

// No width or height here fills whole bytes, at one bit or at two bits a pixel, so padding matters
// in both scans. 255 pixels, for example, take 510 bits packed, two short of 64 bytes.
const std::pair<std::int32_t, std::int32_t> kSizes[] = {{1, 1}, {3, 5}, {9, 2}, {255, 3}};

TEST(ExportLayout, EveryOptionMatchesTheModel) {
  for (const auto& [width, height] : kSizes) {
    const TPicture picture = Picture(width, height);
    for (const pz::TLayout& layout : Layouts()) {
      Bytes bytes;
      ASSERT_TRUE(pz::ExportLayout(picture.indexes.data(), width, height, layout, bytes).Ok());
      EXPECT_EQ(bytes, Model(picture, layout)) << width << "x" << height << " " << Describe(layout);
      // ShapeOf has to foretell the size that ExportLayout really writes, padding and both planes
      // included.
      pz::TLayoutShape shape;
      ASSERT_TRUE(pz::ShapeOf(layout, width, height, shape).Ok());
      EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), shape.size);
    }
  }
}

// A known picture in bytes worked out by hand, so that the model is checked too: 3 x 2,
// rows 0 1 2 / 3 3 0.
TEST(ExportLayout, SmallPictureByHand) {
  const Bytes indexes{0, 1, 2, 3, 3, 0};
  const auto bytes = [&](const pz::TLayout& layout) {
    Bytes out;
    EXPECT_TRUE(pz::ExportLayout(indexes.data(), 3, 2, layout, out).Ok());
    return out;
  };
  pz::TLayout layout;
  // The first row is 00 01 10 and two padding bits, the second 11 11 00 and two more.
  EXPECT_EQ(bytes(layout), (Bytes{0b00011000, 0b11110000}));
  layout.pixelOrder = pz::TPixelOrder::kLsbFirst;
  EXPECT_EQ(bytes(layout), (Bytes{0b00100100, 0b00001111}));
  // Without padding the second row's first 3 fills the top two bits of the first byte, and only 3
  // and 0 are left for the second.
  layout.rowPadding = pz::TRowPadding::kNone;
  EXPECT_EQ(bytes(layout), (Bytes{0b11100100, 0b00000011}));
  // Goes back to the defaults, so the planes below are padded and most significant bit first
  // again.
  layout = {};
  layout.pack = pz::TPack::kPlanes;  // low bits 0 1 0 / 1 1 0, high bits 0 0 1 / 1 1 0
  EXPECT_EQ(bytes(layout), (Bytes{0b01000000, 0b11000000, 0b00100000, 0b11000000}));
  layout.scan = pz::TScan::kColumns;
  layout.origin = pz::TOrigin::kBottomRight;  // columns 0 2, 3 1, 3 0
  // The low bits of the three columns are 00, 11, 10 and the high bits 01, 10, 10, each padded to
  // a byte.
  EXPECT_EQ(bytes(layout),
            (Bytes{0b00000000, 0b11000000, 0b10000000, 0b01000000, 0b10000000, 0b10000000}));
}

// Two one-bit planes give each pixel its code back, and the code its index.
TEST(ExportLayout, PlanesRecombineToThePicture) {
  for (const auto& [width, height] : kSizes) {
    const TPicture picture = Picture(width, height);
    for (const pz::TPlaneOrder order : {pz::TPlaneOrder::kLowHigh, pz::TPlaneOrder::kHighLow})
      for (const pz::TPixelOrder pixels :
           {pz::TPixelOrder::kMsbFirst, pz::TPixelOrder::kLsbFirst}) {
        pz::TLayout layout;
        layout.pack = pz::TPack::kPlanes;
        layout.planeOrder = order;
        layout.pixelOrder = pixels;
        // The four codes differ, so each one leads back to a single index; they also differ from
        // the indexes, so a skipped code table would be noticed.
        const std::uint8_t codes[4] = {2, 3, 0, 1};
        std::copy(codes, codes + 4, layout.codes);
        Bytes bytes;
        ASSERT_TRUE(pz::ExportLayout(picture.indexes.data(), width, height, layout, bytes).Ok());
        // Lines are padded to whole bytes by default: width 9 takes 2 bytes a line, so 9 x 2 gives
        // 4 bytes a plane and 8 in all.
        const std::size_t lineBytes = (static_cast<std::size_t>(width) + 7) / 8;
        const std::size_t planeBytes = lineBytes * static_cast<std::size_t>(height);
        ASSERT_EQ(bytes.size(), 2 * planeBytes);
        // Reads one pixel's bit straight from the output, without the model. For x = 10 that is
        // byte 1 of the line, shifted by 5 when the most significant bit comes first and by 2
        // otherwise.
        const auto bit = [&](std::size_t plane, std::int32_t x, std::int32_t y) {
          const std::uint8_t byte =
              bytes[plane * planeBytes + static_cast<std::size_t>(y) * lineBytes +
                    static_cast<std::size_t>(x) / 8];
          const int at = x % 8;
          return (byte >> (pixels == pz::TPixelOrder::kMsbFirst ? 7 - at : at)) & 1;
        };
        // The position of the plane with the codes' low bits; the other plane is 1 - low.
        const std::size_t low = order == pz::TPlaneOrder::kLowHigh ? 0 : 1;
        for (std::int32_t y = 0; y < height; ++y)
          for (std::int32_t x = 0; x < width; ++x) {
            const int code = bit(low, x, y) | bit(1 - low, x, y) << 1;
            // Turns the code back into its index by its place in the table: code 3 is found at
            // place 1.
            const auto index = std::find(codes, codes + 4, code) - codes;
            ASSERT_EQ(index, picture.At(x, y)) << width << "x" << height << " at " << x << "," << y;
          }
      }
  }
}

TEST(ExportLayout, RefusesWhatHasNoLayout) {
  // The bad index is the third, so the calls with width 2 below see only valid pixels.
  const Bytes indexes{0, 1, 4};
  Bytes bytes;
  pz::TLayout layout;
  EXPECT_EQ(pz::ExportLayout(indexes.data(), 3, 1, layout, bytes).code,
            pz::TCode::kInvalidArgument);  // index 4
  EXPECT_EQ(pz::ExportLayout(indexes.data(), 0, 1, layout, bytes).code,
            pz::TCode::kInvalidArgument);
  // Code 2 now stands for two indexes, and the picture could not be read back.
  layout.codes[3] = 2;
  EXPECT_EQ(pz::ExportLayout(indexes.data(), 2, 1, layout, bytes).code,
            pz::TCode::kInvalidArgument);
  // Values that no valid list can hold, so that a refused list which still wrote the first code
  // would show.
  std::uint8_t codes[4] = {9, 9, 9, 9};
  for (const char* bad : {"0,1,2", "0,1,2,2", "0,1,2,4", "0;1;2;3", "0,1,2,3,", " 0,1,2,3", ""})
    EXPECT_FALSE(pz::ParseCodes(bad, codes)) << bad;
  EXPECT_EQ(codes[0], 9);
  EXPECT_TRUE(pz::ParseCodes("3,0,2,1", codes));
  EXPECT_EQ((std::vector<int>(codes, codes + 4)), (std::vector<int>{3, 0, 2, 1}));
}

// The test pattern shows a mistake in each axis as another picture: every turn or mirror
// of a square pattern differs from it, and so does every byte's pixels taken in reverse;
// the grey columns carry 1 to 4 dots.
TEST(LayoutTestPattern, EveryWrongLookDiffers) {
  // The pattern is square so that looks with x and y swapped keep its size, and 64 divides evenly
  // into groups of 4 and 8 pixels.
  constexpr std::int32_t n = 64;
  Bytes pattern;
  ASSERT_TRUE(pz::MakeTestPattern(n, n, pattern).Ok());
  const auto at = [&](int x, int y) { return pattern[static_cast<std::size_t>(y * n + x)]; };
  std::vector<Bytes> looks;
  // The three bits of t mirror x, mirror y and swap the axes, which together give all eight turns
  // and mirrors of a square; t = 0 is the pattern itself. With t = 5, the pixel at x, y comes from
  // y, 63 - x, a quarter turn.
  for (int t = 0; t < 8; ++t) {
    Bytes look;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int u = (t & 1) ? n - 1 - x : x, v = (t & 2) ? n - 1 - y : y;
        if (t & 4) std::swap(u, v);
        look.push_back(at(u, v));
      }
    looks.push_back(look);
  }
  // A byte holds four packed pixels or eight pixels of one plane. With groups of four, x = 5 reads
  // from 4 + 3 - 1 = 6.
  for (const int group : {4, 8}) {  // pixels reversed within each byte
    Bytes look;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) look.push_back(at(x - x % group + group - 1 - x % group, y));
    looks.push_back(look);
  }
  // All ten looks are compared in pairs, so two different mistakes cannot look alike either.
  for (std::size_t i = 0; i < looks.size(); ++i)
    for (std::size_t j = i + 1; j < looks.size(); ++j)
      EXPECT_NE(looks[i], looks[j]) << i << " " << j;
  // The lower half is split into four columns of 16 pixels, one for each grey. Pixels of another
  // index than the column's own count as dots: one in column 0, four in column 3.
  for (int grey = 0; grey < 4; ++grey) {
    int dots = 0, own = 0;
    for (int y = n / 2; y < n; ++y)
      for (int x = grey * n / 4; x < (grey + 1) * n / 4; ++x) (at(x, y) == grey ? own : dots)++;
    EXPECT_EQ(dots, grey + 1) << grey;
    EXPECT_GT(own, 0) << grey;
  }
  // Sizes with hardly any room for marks still have to give a full picture.
  for (const auto& [w, h] : kSizes) {
    ASSERT_TRUE(pz::MakeTestPattern(w, h, pattern).Ok());
    EXPECT_EQ(pattern.size(), static_cast<std::size_t>(w * h));
  }
  EXPECT_EQ(pz::MakeTestPattern(0, 5, pattern).code, pz::TCode::kInvalidArgument);
  // 2^14 squared is 2^28 pixels: a positive size, yet refused as too large and not as invalid.
  EXPECT_EQ(pz::MakeTestPattern(1 << 14, 1 << 14, pattern).code, pz::TCode::kOutOfResources);
}

// The C API gives the same bytes, refuses what the library refuses, and its test pattern
// goes through pz_encode_indexes and back.
TEST(ExportLayoutCApi, SameBytesAndRefusals) {
  const TPicture picture = Picture(9, 2);
  pz_layout layout;
  // Fills in the defaults first, so codes 1 and 2 stay as they are and the table below becomes 3,
  // 1, 2, 0.
  pz_layout_init(&layout);
  layout.pack = PZ_PACK_PLANES;
  layout.scan = PZ_SCAN_COLUMNS;
  layout.origin = PZ_ORIGIN_BOTTOM_LEFT;
  layout.codes[0] = 3;
  layout.codes[3] = 0;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size), PZ_OK);
  pz::TLayout same;
  same.pack = pz::TPack::kPlanes;
  same.scan = pz::TScan::kColumns;
  same.origin = pz::TOrigin::kBottomLeft;
  const std::uint8_t codes[4] = {3, 1, 2, 0};
  std::copy(codes, codes + 4, same.codes);
  EXPECT_EQ(Bytes(bytes, bytes + size), Model(picture, same));
  pz_free(bytes);

  // Repeats the 0 that codes[3] already holds.
  layout.codes[1] = 0;
  EXPECT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size),
            PZ_INVALID_ARGUMENT);
  // The table is made valid again first, so that the origin, whose values end at 3, is the only
  // thing left to refuse.
  layout.codes[1] = 1;
  layout.origin = 4;
  EXPECT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size),
            PZ_INVALID_ARGUMENT);
  // The pointer still held the freed buffer before the refused calls, so null here shows that a
  // refusal resets the output.
  EXPECT_EQ(bytes, nullptr);

  uint8_t* pattern = nullptr;
  ASSERT_EQ(pz_test_pattern(40, 30, &pattern), PZ_OK);
  uint8_t* file = nullptr;
  size_t fileSize = 0;
  ASSERT_EQ(pz_encode_indexes(pattern, 40, 30, PZ_LAYOUT_RLE, &file, &fileSize), PZ_OK);
  // The layout still carries the refused origin 4 and has to be reset before it is used again.
  pz_layout_init(&layout);
  uint8_t* bin = nullptr;
  size_t binSize = 0;
  ASSERT_EQ(
      pz_export(file, fileSize, &layout, PZ_TO_BIN, nullptr, nullptr, nullptr, &bin, &binSize),
      PZ_OK);
  // The bytes made from the encoded file have to match the model of the raw pattern in the default
  // layout, so encoding and reading back lost nothing.
  EXPECT_EQ(Bytes(bin, bin + binSize), Model({40, 30, Bytes(pattern, pattern + 40 * 30)}, {}));
  char* text = nullptr;
  // A C++ keyword cannot name the array, so the call refuses it.
  EXPECT_EQ(pz_export(file, fileSize, &layout, PZ_TO_C, "class", nullptr, "x.raw",
                      reinterpret_cast<uint8_t**>(&text), &binSize),
            PZ_INVALID_ARGUMENT);
  ASSERT_EQ(pz_export(file, fileSize, &layout, PZ_TO_C, "pattern", "PROGMEM", "x.raw",
                      reinterpret_cast<uint8_t**>(&text), &binSize),
            PZ_OK);
  // The size constant is the array's name in capitals, and the qualifier comes before static.
  // Building a string from text alone relies on the output ending in a zero byte.
  EXPECT_NE(std::string(text).find("PROGMEM static const uint8_t pattern[PATTERN_SIZE]"),
            std::string::npos);
  pz_free(text);
  pz_free(bin);
  pz_free(file);
  pz_free(pattern);
}

}  // namespace
