// Export layouts: the library's one walk against a slow model that builds each line as a
// list of bit fields and folds them into bytes, and against one that places each pixel's
// bits from its coordinates (the packs of 1, 4 and 8 bits, pages, strides) and the
// drivers' own formulas; planes that recombine to the picture; the codes each pack takes;
// the test pattern's marks; and the C API over the same.
#include "core/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/presets.h"
#include "pallarizer.h"
#include "tests/layout_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using layout_model::Picture;
using layout_model::PixelModel;
using layout_model::TPicture;

// The model: the picture turned so that its origin is the top left and its lines are rows,
// each line a list of (value, bits) fields, padded, then folded byte by byte.
Bytes Model(const TPicture& p, const pz::TLayout& layout) {
  using namespace pz;
  // These flags turn an output place into a picture place. With the origin at the right, column c
  // of a line reads x = width - 1 - c, so in a picture 3 wide the first code comes from x = 2.
  const bool right = layout.origin == TOrigin::kTopRight || layout.origin == TOrigin::kBottomRight;
  const bool bottom =
      layout.origin == TOrigin::kBottomLeft || layout.origin == TOrigin::kBottomRight;
  std::vector<std::vector<int>> lines;  // codes
  // This model knows two scans: kRows here, and anything else is taken as columns. A layout with
  // pages, or with a stride alignment above 1, has to be compared with PixelModel instead.
  if (layout.scan == TScan::kRows) {
    for (int r = 0; r < p.height; ++r) {
      std::vector<int> line;
      for (int c = 0; c < p.width; ++c)
        line.push_back(
            layout.codes[p.At(right ? p.width - 1 - c : c, bottom ? p.height - 1 - r : r)]);
      lines.push_back(line);
    }
  } else {
    // A column is a line here, so the loops swap: c picks the line and r runs along it, giving
    // width lines of height codes each.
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
  // A pack that is not kPlanes is written below as 2-bit fields, so the model holds for k2bpp and
  // kPlanes but not for the packs of 1, 4 or 8 bits.
  const bool planar = layout.pack == TPack::kPlanes;
  // The value -1 stands for the whole code in one stream, while 0 and 1 name the bit of the code
  // that a plane carries. The order in this list is the order of the planes in the output.
  const std::vector<int> planeBits =
      !planar ? std::vector<int>{-1}
              : (layout.planeOrder == TPlaneOrder::kLowHigh ? std::vector<int>{0, 1}
                                                            : std::vector<int>{1, 0});
  for (const int planeBit : planeBits) {
    std::vector<std::pair<int, int>> fields;
    for (const auto& line : lines) {
      int bits = 0;
      for (const int code : line) {
        // Code 2 becomes the field {2, 2} when packed. In planes it gives {0, 1} to the low plane
        // and {1, 1} to the high one.
        fields.push_back(planeBit < 0 ? std::pair{code, 2} : std::pair{(code >> planeBit) & 1, 1});
        bits += fields.back().second;
      }
      // Bits are counted afresh for each line, so the zero fields fill up that line's last byte: 3
      // pixels of 2 bits make 6 bits and get two more. Without padding, the next line goes on in
      // the middle of the byte.
      if (layout.rowPadding == TRowPadding::kByte)
        for (; bits % 8 != 0; ++bits) fields.push_back({0, 1});
    }
    planes.push_back(fields);
  }
  Bytes out;
  for (const auto& fields : planes) {
    // Both start again for each plane, so a plane begins on a new byte even when lines run on and
    // the plane before it ended within one.
    int byte = 0, used = 0;
    for (const auto& [value, bits] : fields) {
      // Codes 0, 1, 2 and two padding bits show both orders. Most significant first shifts earlier
      // fields up and gives 0b00011000; least significant first puts each field above those before
      // it and gives 0b00100100.
      if (layout.pixelOrder == TPixelOrder::kMsbFirst)
        byte = (byte << bits) | value;
      else
        byte |= value << used;
      used += bits;
      // The count meets 8 exactly, because a stream holds either 1-bit fields alone or 2-bit
      // fields with padding that ends on a whole byte, so no field straddles two bytes.
      if (used == 8) {
        out.push_back(static_cast<std::uint8_t>(byte));
        byte = used = 0;
      }
    }
    // This is reached when lines run on and the plane's bits do not fill its last byte. Codes 3
    // and 0 left over make 0b1100, which moves up 4 places to 0b11000000; least significant first,
    // the fields already sit at the low end.
    if (used > 0)
      out.push_back(static_cast<std::uint8_t>(
          layout.pixelOrder == TPixelOrder::kMsbFirst ? byte << (8 - used) : byte));
  }
  return out;
}

// Changes are applied in order to a default layout, so a later one wins where two set the same
// field, and whatever none of them touches keeps its default.
pz::TLayout With(std::initializer_list<std::function<void(pz::TLayout&)>> changes) {
  pz::TLayout layout;
  for (const auto& change : changes) change(layout);
  return layout;
}

// The list keeps to rows or columns, to 2-bit or planar packing and to the default stride, which
// is what Model can work out. A layout outside that needs the pixel model's test further down.
std::vector<pz::TLayout> Layouts() {
  using namespace pz;
  // Each helper returns a setter that holds its value by copy, so the setter stays valid after the
  // helper's own parameter is gone and until With runs it.
  const auto pack = [](TPack v) { return [v](TLayout& l) { l.pack = v; }; };
  const auto order = [](TPixelOrder v) { return [v](TLayout& l) { l.pixelOrder = v; }; };
  const auto scan = [](TScan v) { return [v](TLayout& l) { l.scan = v; }; };
  const auto origin = [](TOrigin v) { return [v](TLayout& l) { l.origin = v; }; };
  // The codes come as a std::array because a plain array can be neither passed nor captured from a
  // parameter by value; the setter copies the four into the layout's own array.
  const auto codes = [](std::array<std::uint8_t, 4> v) {
    return [v](TLayout& l) { std::copy(v.begin(), v.end(), l.codes); };
  };
  const auto planes = [](TPlaneOrder v) { return [v](TLayout& l) { l.planeOrder = v; }; };
  const auto padding = [](TRowPadding v) { return [v](TLayout& l) { l.rowPadding = v; }; };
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

// The text for failure messages. The stride alignment is not part of it, so a test that varies the
// stride adds that to the message itself.
std::string Describe(const pz::TLayout& l) {
  return std::string(pz::NameOf(l.pack)) + " " + pz::NameOf(l.pixelOrder) + " " +
         pz::NameOf(l.scan) + " " + pz::NameOf(l.origin) + " " + pz::NameOf(l.planeOrder) + " " +
         pz::NameOf(l.rowPadding) + " codes " + std::to_string(l.codes[0]) +
         std::to_string(l.codes[1]) + std::to_string(l.codes[2]) + std::to_string(l.codes[3]);
}

// Widths around byte edges: 3 pixels of 2 bits leave a byte part empty, 9 spill one pixel into
// another byte in both packings, and 255 take 510 bits, two short of 64 bytes.
const std::pair<std::int32_t, std::int32_t> kSizes[] = {{1, 1}, {3, 5}, {9, 2}, {255, 3}};

TEST(ExportLayout, EveryOptionMatchesTheModel) {
  for (const auto& [width, height] : kSizes) {
    const TPicture picture = Picture(width, height);
    for (const pz::TLayout& layout : Layouts()) {
      Bytes bytes;
      // A failed export ends the test here, since its bytes would mean nothing, while a mismatch
      // below is recorded and the remaining layouts still run.
      ASSERT_TRUE(pz::ExportLayout(picture.indexes.data(), width, height, layout, bytes).Ok());
      EXPECT_EQ(bytes, Model(picture, layout)) << width << "x" << height << " " << Describe(layout);
      // ShapeOf works the size out from the layout and the dimensions alone, so this ties its sum
      // to the number of bytes the export really wrote.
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
  // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion returns without a value and so
  // cannot stand in a lambda that returns bytes.
  const auto bytes = [&](const pz::TLayout& layout) {
    Bytes out;
    EXPECT_TRUE(pz::ExportLayout(indexes.data(), 3, 2, layout, out).Ok());
    return out;
  };
  pz::TLayout layout;
  EXPECT_EQ(bytes(layout), (Bytes{0b00011000, 0b11110000}));
  // Only the places of the pixels in the byte turn round, not the two bits inside a code. The
  // second row is 3 | 3 << 2 | 0 << 4 = 0b00001111.
  layout.pixelOrder = pz::TPixelOrder::kLsbFirst;
  EXPECT_EQ(bytes(layout), (Bytes{0b00100100, 0b00001111}));
  // The order is still least significant first. The six codes now make one run of 12 bits: 0, 1,
  // 2, 3 fill the first byte as 0b11100100, and 3, 0 leave 0b00000011.
  layout.rowPadding = pz::TRowPadding::kNone;
  EXPECT_EQ(bytes(layout), (Bytes{0b11100100, 0b00000011}));
  // Back to the defaults, so that the pixel order and the padding set above do not carry over into
  // the planes.
  layout = {};
  layout.pack = pz::TPack::kPlanes;  // low bits 0 1 0 / 1 1 0, high bits 0 0 1 / 1 1 0
  EXPECT_EQ(bytes(layout), (Bytes{0b01000000, 0b11000000, 0b00100000, 0b11000000}));
  // The planes stay on. The low bits of the three columns are 00, 11, 10 and the high bits 01, 10,
  // 10, each column padded to a byte of its own, which makes 3 bytes a plane.
  layout.scan = pz::TScan::kColumns;
  layout.origin = pz::TOrigin::kBottomRight;  // columns 0 2, 3 1, 3 0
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
        // The codes are a permutation of 0 to 3, so a code leads back to one index. They also
        // differ from the index itself, so an export that skipped the code table would fail here.
        const std::uint8_t codes[4] = {2, 3, 0, 1};
        std::copy(codes, codes + 4, layout.codes);
        Bytes bytes;
        ASSERT_TRUE(pz::ExportLayout(picture.indexes.data(), width, height, layout, bytes).Ok());
        // Rows are padded to whole bytes by default, so 9 pixels take 2 bytes in each plane.
        const std::size_t lineBytes = (static_cast<std::size_t>(width) + 7) / 8;
        const std::size_t planeBytes = lineBytes * static_cast<std::size_t>(height);
        // The size has to be right before the pixels are read, since the lambda below indexes
        // bytes without a check.
        ASSERT_EQ(bytes.size(), 2 * planeBytes);
        const auto bit = [&](std::size_t plane, std::int32_t x, std::int32_t y) {
          const std::uint8_t byte =
              bytes[plane * planeBytes + static_cast<std::size_t>(y) * lineBytes +
                    static_cast<std::size_t>(x) / 8];
          // Pixel 9 is place 1 in its row's second byte: shift 6 when the most significant bit
          // comes first, shift 1 otherwise.
          const int at = x % 8;
          return (byte >> (pixels == pz::TPixelOrder::kMsbFirst ? 7 - at : at)) & 1;
        };
        // The number of the plane that holds the low bits; the high bits are then in plane 1 -
        // low.
        const std::size_t low = order == pz::TPlaneOrder::kLowHigh ? 0 : 1;
        for (std::int32_t y = 0; y < height; ++y)
          for (std::int32_t x = 0; x < width; ++x) {
            // The shift binds tighter than the |, so this is low + 2 * high. Bits 0 and 1 give
            // code 2, which stands first in codes and so means index 0.
            const int code = bit(low, x, y) | bit(1 - low, x, y) << 1;
            const auto index = std::find(codes, codes + 4, code) - codes;
            ASSERT_EQ(index, picture.At(x, y)) << width << "x" << height << " at " << x << "," << y;
          }
      }
  }
}

// --- Packs of 1, 4 and 8 bits, pages and strides ------------------------------------------

const std::pair<std::int32_t, std::int32_t> kOddSizes[] = {{1, 1}, {3, 5}, {13, 16}, {297, 61}};

// Every pack, scan, origin and pixel order, with strides of 1, 3 and 4 bytes and lines
// that run on, with codes that use each pack's range.
TEST(ExportLayout, NewPacksScansAndStridesMatchThePixelModel) {
  using namespace pz;
  // One bit has two values for four indexes, so the 1bpp codes must repeat. The codes for 2bpp and
  // planes are all different, as those packs require.
  const std::pair<TPack, std::array<std::uint8_t, 4>> packs[] = {{TPack::k1bpp, {1, 0, 1, 0}},
                                                                 {TPack::k4bpp, {9, 2, 15, 4}},
                                                                 {TPack::k8bpp, {200, 3, 77, 128}},
                                                                 {TPack::k2bpp, {2, 0, 3, 1}},
                                                                 {TPack::kPlanes, {1, 3, 0, 2}}};
  for (const auto& [width, height] : kOddSizes) {
    const TPicture picture = Picture(width, height);
    for (const auto& [pack, codes] : packs)
      for (const TScan scan : {TScan::kRows, TScan::kColumns, TScan::kPages})
        for (const TOrigin origin :
             {TOrigin::kTopLeft, TOrigin::kTopRight, TOrigin::kBottomLeft, TOrigin::kBottomRight})
          for (const TPixelOrder order : {TPixelOrder::kMsbFirst, TPixelOrder::kLsbFirst})
            for (const int align : {1, 3, 4, 0}) {  // 0: lines run on
              TLayout layout;
              layout.pack = pack;
              std::copy(codes.begin(), codes.end(), layout.codes);
              layout.scan = scan;
              layout.origin = origin;
              layout.pixelOrder = order;
              // The plane order goes with the origin instead of having a loop of its own, so both
              // orders come up. For the other packs PixelModel ignores it, and the export has to
              // do the same.
              layout.planeOrder =
                  origin == TOrigin::kTopRight ? TPlaneOrder::kHighLow : TPlaneOrder::kLowHigh;
              // The marker 0 becomes an alignment of 1, because a layout whose lines run on is
              // refused with a wider stride.
              layout.strideAlign = std::max(align, 1);
              if (align == 0) layout.rowPadding = TRowPadding::kNone;
              Bytes bytes;
              ASSERT_TRUE(ExportLayout(picture.indexes.data(), width, height, layout, bytes).Ok());
              // The first mismatch ends the test. The loops go through 480 layouts for each size,
              // and one mistake would otherwise fill the log with nearly the same message.
              ASSERT_EQ(bytes, PixelModel(picture, layout))
                  << width << "x" << height << " " << Describe(layout) << " align " << align;
              TLayoutShape shape;
              ASSERT_TRUE(ShapeOf(layout, width, height, shape).Ok());
              EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), shape.size);
            }
  }
}

// The drivers' own words for where a pixel is, each one formula: MicroPython's framebuf
// formats (MONO_VLSB: byte (y >> 3) * width + x, bit y & 7; the horizontal ones with rows
// rounded up to a whole byte), GxEPD2's 4-grey image rows of 8 pixels, LVGL's aligned rows.
TEST(ExportLayout, DriversFormulasHoldForEveryPixel) {
  using namespace pz;
  // A driver's layout beside its own addressing formula. The formula uses neither the library's
  // walk nor the models, so a mistake shared by those would still show.
  struct TDriver {
    const char* name;
    TLayout layout;
    // The byte and the shift of pixel (x, y) in a picture w wide, and its value's bits.
    std::function<std::pair<std::int64_t, int>(std::int64_t x, std::int64_t y, std::int64_t w)>
        place;
    int bits;
  };
  // The origin and the row padding stay at their defaults, top left and whole bytes, which the
  // formulas below take for granted.
  const auto layout = [](TPack pack, TScan scan, TPixelOrder order, int align,
                         std::array<std::uint8_t, 4> codes) {
    TLayout l;
    l.pack = pack;
    l.scan = scan;
    l.pixelOrder = order;
    l.strideAlign = align;
    std::copy(codes.begin(), codes.end(), l.codes);
    return l;
  };
  using enum TPack;
  const TScan rows = TScan::kRows;
  const TPixelOrder msb = TPixelOrder::kMsbFirst, lsb = TPixelOrder::kLsbFirst;
  const std::vector<TDriver> drivers{
      {"MONO_VLSB", layout(k1bpp, TScan::kPages, lsb, 1, {0, 0, 1, 1}),
       [](auto x, auto y, auto w) {
         // In a picture 13 wide, pixel (5, 10) lies in the second page: byte 1 * 13 + 5 = 18, bit
         // 2.
         return std::pair{(y >> 3) * w + x, int(y & 7)};
       },
       1},
      {"MONO_HLSB", layout(k1bpp, rows, msb, 1, {0, 1, 0, 1}),
       [](auto x, auto y, auto w) {
         // The stride here counts pixels, not bytes: a width of 13 becomes 16. Pixel (9, 1) is
         // then number 25, in byte 3 with shift 6.
         const auto stride = (w + 7) & ~std::int64_t{7};
         return std::pair{(x + y * stride) >> 3, 7 - int(x & 7)};
       },
       1},
      {"MONO_HMSB", layout(k1bpp, rows, lsb, 1, {1, 1, 0, 0}),
       [](auto x, auto y, auto w) {
         const auto stride = (w + 7) & ~std::int64_t{7};
         // The byte is found as for MONO_HLSB, but the leftmost pixel takes bit 0, so the shift is
         // not turned round.
         return std::pair{(x + y * stride) >> 3, int(x & 7)};
       },
       1},
      {"GS2_HMSB", layout(k2bpp, rows, lsb, 1, {0, 2, 1, 3}),
       [](auto x, auto y, auto w) {
         // A byte holds four pixels, so the width rounds up to a multiple of 4. With 13 pixels,
         // (5, 1) is number 21: byte 5, shift 2.
         const auto stride = (w + 3) & ~std::int64_t{3};
         return std::pair{(x + y * stride) >> 2, int(x & 3) * 2};
       },
       2},
      {"GS4_HMSB", layout(k4bpp, rows, msb, 1, {0, 5, 10, 15}),
       [](auto x, auto y, auto w) {
         // Two pixels share a byte, so an odd width gets one more. With 13 pixels, (5, 1) is
         // number 19, in byte 9; its x is odd, so it takes the low half.
         const auto stride = (w + 1) & ~std::int64_t{1};
         return std::pair{(x + y * stride) >> 1, x % 2 == 0 ? 4 : 0};
       },
       4},
      {"GS8", layout(k8bpp, rows, msb, 1, {0, 85, 170, 255}),
       [](auto x, auto y, auto w) {
         // One byte a pixel with an alignment of 1 leaves no padding, so the rows simply follow
         // each other.
         return std::pair{y * w + x, 0};
       },
       8},
      {"drawImage_4G, rows of 2 * ((w + 7) / 8) bytes", layout(k2bpp, rows, msb, 2, {0, 1, 2, 3}),
       [](auto x, auto y, auto w) {
         // The row length is an even number of bytes, hence the alignment of 2 in the layout: a
         // picture 1 pixel wide takes 2 bytes a row, where whole bytes alone would give 1.
         return std::pair{y * 2 * ((w + 7) / 8) + x / 4, 6 - int(x % 4) * 2};
       },
       2},
      {"LVGL v9 I1, stride aligned to 4", layout(k1bpp, rows, msb, 4, {0, 0, 1, 1}),
       [](auto x, auto y, auto w) {
         // First whole bytes, then a multiple of 4: 13 pixels need 2 bytes and get 4, and 297 need
         // 38 and get 40.
         return std::pair{y * (((w + 7) / 8 + 3) / 4 * 4) + x / 8, 7 - int(x % 8)};
       },
       1},
  };
  for (const auto& [width, height] : kOddSizes) {
    const TPicture picture = Picture(width, height);
    for (const TDriver& driver : drivers) {
      SCOPED_TRACE(testing::Message() << driver.name << " " << width << "x" << height);
      Bytes bytes;
      ASSERT_TRUE(ExportLayout(picture.indexes.data(), width, height, driver.layout, bytes).Ok());
      // Starting from zeros makes the last comparison cover the padding too: a bit set where the
      // formula places no pixel shows up as a difference.
      Bytes expected(bytes.size(), 0);
      for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
          const auto [byte, shift] = driver.place(x, y, width);
          const int code = driver.layout.codes[picture.At(x, y)];
          // This guards the two lines below, which index both buffers with the formula's byte.
          ASSERT_LT(byte, static_cast<std::int64_t>(bytes.size())) << x << "," << y;
          expected[static_cast<std::size_t>(byte)] |= static_cast<std::uint8_t>(code << shift);
          // The bits are checked pixel by pixel as well, so that a failure names the place instead
          // of just showing two unequal buffers.
          ASSERT_EQ((bytes[static_cast<std::size_t>(byte)] >> shift) & ((1 << driver.bits) - 1),
                    code)
              << x << "," << y;
        }
      EXPECT_EQ(bytes, expected);  // and nothing else set
    }
  }
  // MONO_VLSB's height is rounded up to whole pages: 61 rows take 8 pages.
  TLayoutShape shape;
  // This takes the first entry of the list, so MONO_VLSB has to stay at the front.
  ASSERT_TRUE(ShapeOf(drivers[0].layout, 297, 61, shape).Ok());
  EXPECT_EQ(shape.size, 297 * 8);
}

// 1bpp's default codes put the dark half at 0; a picture of black and white shares none,
// one with greys in between shares them, counted per grey that meets another's code.
TEST(ExportLayout, DefaultCodesAndSharedValues) {
  using namespace pz;
  const auto codes = [](TPack pack, bool invert) {
    std::uint8_t c[4];
    DefaultCodes(pack, invert, c);
    return std::vector<int>(c, c + 4);
  };
  EXPECT_EQ(codes(TPack::k2bpp, false), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(codes(TPack::kPlanes, true), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(codes(TPack::k1bpp, false), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(codes(TPack::k1bpp, true), (std::vector<int>{1, 1, 0, 0}));
  // The four codes spread evenly over the pack's range: steps of 15 / 3 = 5 here, and of 255 / 3 =
  // 85 for 8bpp.
  EXPECT_EQ(codes(TPack::k4bpp, false), (std::vector<int>{0, 5, 10, 15}));
  EXPECT_EQ(codes(TPack::k4bpp, true), (std::vector<int>{15, 10, 5, 0}));
  EXPECT_EQ(codes(TPack::k8bpp, false), (std::vector<int>{0, 85, 170, 255}));

  const Bytes blackAndWhite{0, 3, 3, 0, 3};
  const Bytes greys{0, 1, 1, 2, 3, 3, 3};
  const std::uint8_t half[4] = {0, 0, 1, 1}, three[4] = {0, 0, 0, 1}, apart[4] = {0, 5, 10, 15};
  EXPECT_EQ(SharedCodes(blackAndWhite.data(), 5, 1, half).pixels, 0);
  // Each grey here meets another on its code, so all the pixels count: 1 black, 2 dark grey, 1
  // light grey and 3 white make 7.
  const TSharedCodes shared = SharedCodes(greys.data(), 7, 1, half);
  EXPECT_EQ(shared.pixels, 7);
  EXPECT_EQ(shared.greys, "black and dark grey share 0, light grey and white share 1");
  // White now has code 1 to itself, and the three darker greys on code 0 bring 1 + 2 + 1 = 4
  // pixels.
  const TSharedCodes most = SharedCodes(greys.data(), 7, 1, three);
  EXPECT_EQ(most.pixels, 4);
  EXPECT_EQ(most.greys, "black, dark grey and light grey share 0");
  EXPECT_EQ(SharedCodes(greys.data(), 7, 1, apart).pixels, 0);
  // Only greys the picture has count: without dark grey, black shares 0 with nobody.
  const Bytes noDark{0, 2, 3};
  EXPECT_EQ(SharedCodes(noDark.data(), 3, 1, half).greys, "light grey and white share 1");
}

TEST(ExportLayout, RefusesWhatHasNoLayout) {
  const Bytes indexes{0, 1, 4};
  Bytes bytes;
  pz::TLayout layout;
  EXPECT_EQ(pz::ExportLayout(indexes.data(), 3, 1, layout, bytes).code,
            pz::TCode::kInvalidArgument);  // index 4
  EXPECT_EQ(pz::ExportLayout(indexes.data(), 0, 1, layout, bytes).code,
            pz::TCode::kInvalidArgument);
  // Indexes 2 and 3 now share code 2, which the 2-bit pack refuses. The width of 2 leaves index 4
  // out of the picture, so the codes are the one reason, even though neither of these two indexes
  // appears in it.
  layout.codes[3] = 2;
  EXPECT_EQ(pz::ExportLayout(indexes.data(), 2, 1, layout, bytes).code,
            pz::TCode::kInvalidArgument);
  // The nines are a mark: a refused text must leave the caller's codes as they were.
  std::uint8_t codes[4] = {9, 9, 9, 9};
  for (const char* bad : {"0,1,2", "0,1,2,2", "0,1,2,4", "0;1;2;3", "0,1,2,3,", " 0,1,2,3", ""})
    EXPECT_FALSE(pz::ParseCodes(bad, codes)) << bad;
  EXPECT_EQ(codes[0], 9);
  EXPECT_TRUE(pz::ParseCodes("3,0,2,1", codes));
  EXPECT_EQ((std::vector<int>(codes, codes + 4)), (std::vector<int>{3, 0, 2, 1}));

  // Each pack's range, for the parser and for the layout.
  struct TCodes {
    pz::TPack pack;
    const char* text;
    bool good;
  };
  // Packs of 1, 4 and 8 bits may repeat a code, while 2bpp and planes may not. The parser is
  // strict about form as well: a space, an empty field, a trailing comma or 00000 for zero is
  // refused.
  for (const TCodes& c : {TCodes{pz::TPack::k1bpp, "0,0,1,1", true},
                          {pz::TPack::k1bpp, "1,1,1,1", true},
                          {pz::TPack::k1bpp, "0,0,1,2", false},
                          {pz::TPack::k4bpp, "15,0,7,15", true},
                          {pz::TPack::k4bpp, "0,1,2,16", false},
                          {pz::TPack::k8bpp, "255,0,128,9", true},
                          {pz::TPack::k8bpp, "0,1,2,256", false},
                          {pz::TPack::k8bpp, "0,1,2,-1", false},
                          {pz::TPack::k8bpp, "0,1,2", false},
                          {pz::TPack::k8bpp, "0,1,2,3,", false},
                          {pz::TPack::k8bpp, "0, 1,2,3", false},
                          {pz::TPack::k8bpp, "0,1,,3", false},
                          {pz::TPack::k8bpp, "00000,1,2,3", false},
                          {pz::TPack::k2bpp, "0,0,1,1", false},
                          {pz::TPack::kPlanes, "3,2,1,0", true}}) {
    std::uint8_t parsed[4] = {9, 9, 9, 9};
    EXPECT_EQ(pz::ParseCodes(c.text, c.pack, parsed), c.good) << c.text;
    if (!c.good) {
      EXPECT_EQ(parsed[0], 9) << c.text;
    }
  }
  // Both indexes are valid, so the refusals below come from the layout and not from the picture.
  const Bytes two{0, 3};
  pz::TLayout one;
  one.pack = pz::TPack::k1bpp;
  const std::uint8_t over[4] = {0, 0, 1, 2};
  std::copy(over, over + 4, one.codes);
  EXPECT_EQ(pz::ExportLayout(two.data(), 2, 1, one, bytes).code, pz::TCode::kInvalidArgument);
  pz::TLayout strided;
  for (const int align : {0, -1, pz::kMaxStrideAlign + 1}) {
    strided.strideAlign = align;
    EXPECT_EQ(pz::ExportLayout(two.data(), 2, 1, strided, bytes).code, pz::TCode::kInvalidArgument)
        << align;
  }
  // An alignment that was just a valid setting is refused once lines run on, since there is then
  // no line end to pad.
  strided.strideAlign = 2;
  strided.rowPadding = pz::TRowPadding::kNone;
  EXPECT_EQ(pz::ExportLayout(two.data(), 2, 1, strided, bytes).code, pz::TCode::kInvalidArgument);
  // The largest picture in the widest stride is more bytes than any export takes.
  pz::TLayoutShape shape;
  strided.rowPadding = pz::TRowPadding::kByte;
  // Each row of one pixel grows to a full stride, so the size is 2^20 times the largest alignment.
  // ShapeOf needs no picture, so the limit is tested without making one.
  strided.strideAlign = pz::kMaxStrideAlign;
  EXPECT_EQ(pz::ShapeOf(strided, 1, 1 << 20, shape).code, pz::TCode::kOutOfResources);
}

// The test pattern shows a mistake in each axis as another picture: every turn or mirror
// of a square pattern differs from it, and so does every byte's pixels taken in reverse;
// the grey columns carry 1 to 4 dots.
TEST(LayoutTestPattern, EveryWrongLookDiffers) {
  // A square keeps its size when turned, and 64 divides evenly into groups of 4 and 8 pixels and
  // into four columns of 16.
  constexpr std::int32_t n = 64;
  Bytes pattern;
  ASSERT_TRUE(pz::MakeTestPattern(n, n, pattern).Ok());
  const auto at = [&](int x, int y) { return pattern[static_cast<std::size_t>(y * n + x)]; };
  std::vector<Bytes> looks;
  // The bits of t are a mirror in x, a mirror in y and a swap of the axes, which together make the
  // eight ways to lay a square. At t = 0 the look is the pattern itself, so it takes part in the
  // comparison.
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
  // Four pixels are a byte at 2bpp and eight are a byte of a plane. In a group of 4, x = 5 reads 5
  // - 1 + 4 - 1 - 1 = 6, its mirror within pixels 4 to 7.
  for (const int group : {4, 8}) {  // pixels reversed within each byte
    Bytes look;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) look.push_back(at(x - x % group + group - 1 - x % group, y));
    looks.push_back(look);
  }
  // Each pair is compared, not just each look with the pattern, so two different mistakes cannot
  // pass for one another.
  for (std::size_t i = 0; i < looks.size(); ++i)
    for (std::size_t j = i + 1; j < looks.size(); ++j)
      EXPECT_NE(looks[i], looks[j]) << i << " " << j;
  // The lower half is four columns, one for each grey. A pixel of the column's own grey counts as
  // own and any other as a dot, so the black column has 1 dot and the white one 4.
  for (int grey = 0; grey < 4; ++grey) {
    int dots = 0, own = 0;
    for (int y = n / 2; y < n; ++y)
      for (int x = grey * n / 4; x < (grey + 1) * n / 4; ++x) (at(x, y) == grey ? own : dots)++;
    EXPECT_EQ(dots, grey + 1) << grey;
    EXPECT_GT(own, 0) << grey;
  }
  for (const auto& [w, h] : kSizes) {
    ASSERT_TRUE(pz::MakeTestPattern(w, h, pattern).Ok());
    EXPECT_EQ(pattern.size(), static_cast<std::size_t>(w * h));
  }
  EXPECT_EQ(pz::MakeTestPattern(0, 5, pattern).code, pz::TCode::kInvalidArgument);
  // The sides are 2^14 each, which makes 2^28 pixels; the refusal is for the size as a whole, with
  // a code other than that for a zero side.
  EXPECT_EQ(pz::MakeTestPattern(1 << 14, 1 << 14, pattern).code, pz::TCode::kOutOfResources);
}

// The C API gives the same bytes, refuses what the library refuses, and its test pattern
// goes through pz_encode_indexes and back.
TEST(ExportLayoutCApi, SameBytesAndRefusals) {
  const TPicture picture = Picture(9, 2);
  pz_layout layout;
  pz_layout_init(&layout);
  layout.pack = PZ_PACK_PLANES;
  layout.scan = PZ_SCAN_COLUMNS;
  layout.origin = PZ_ORIGIN_BOTTOM_LEFT;
  // Codes 1 and 2 keep what pz_layout_init gave them, so the full set is 3, 1, 2, 0, as the
  // library's layout below spells out.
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
  // The caller owns the exported buffer and gives it back with pz_free, after the comparison has
  // copied it.
  pz_free(bytes);

  layout.codes[1] = 0;
  EXPECT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size),
            PZ_INVALID_ARGUMENT);
  // The code is put right again, so that the next refusal can come from the origin alone.
  layout.codes[1] = 1;
  layout.origin = 4;
  EXPECT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size),
            PZ_INVALID_ARGUMENT);
  // The pointer still held the freed buffer's address before the refused calls, so a null here
  // shows that a failing export clears it.
  EXPECT_EQ(bytes, nullptr);

  // The packs, the pages and the stride of the C struct.
  pz_layout_init(&layout);
  layout.pack = PZ_PACK_1BPP;
  layout.scan = PZ_SCAN_PAGES;
  layout.pixel_order = PZ_LSB_FIRST;
  layout.stride_align = 4;
  const uint8_t oneBit[4] = {0, 1, 1, 0};
  std::copy(oneBit, oneBit + 4, layout.codes);
  ASSERT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size), PZ_OK);
  pz::TLayout pages;
  pages.pack = pz::TPack::k1bpp;
  pages.scan = pz::TScan::kPages;
  pages.pixelOrder = pz::TPixelOrder::kLsbFirst;
  pages.strideAlign = 4;
  std::copy(oneBit, oneBit + 4, pages.codes);
  EXPECT_EQ(Bytes(bytes, bytes + size), PixelModel(picture, pages));
  EXPECT_EQ(size, 12u);  // one page of 9 bytes, aligned to 12
  pz_free(bytes);
  // Each change spoils one setting of a layout that has just been exported. The row padding fails
  // because the alignment is 4, and the code because 2 does not fit in one bit.
  for (const auto& spoil : std::vector<std::function<void(pz_layout&)>>{
           [](pz_layout& l) { l.pack = 5; },
           [](pz_layout& l) { l.scan = 3; },
           [](pz_layout& l) { l.stride_align = 0; },
           [](pz_layout& l) { l.stride_align = 1025; },
           [](pz_layout& l) { l.row_padding = PZ_ROW_PADDING_NONE; },
           [](pz_layout& l) { l.codes[0] = 2; },
       }) {
    // The change goes into a copy, so that it does not reach the next case or the 8bpp export
    // after the loop.
    pz_layout spoilt = layout;
    spoil(spoilt);
    bytes = nullptr;
    EXPECT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &spoilt, &bytes, &size),
              PZ_INVALID_ARGUMENT);
    EXPECT_EQ(bytes, nullptr);
  }
  // Pages and the alignment of 4 are still set, and the codes are now 0, 255, 1, 0: a full byte
  // and a repeat are both fine at 8bpp.
  layout.pack = PZ_PACK_8BPP;
  layout.codes[1] = 255;
  ASSERT_EQ(pz_export_layout(picture.indexes.data(), 9, 2, &layout, &bytes, &size), PZ_OK);
  pz_free(bytes);

  uint8_t* pattern = nullptr;
  ASSERT_EQ(pz_test_pattern(40, 30, &pattern), PZ_OK);
  uint8_t* file = nullptr;
  size_t fileSize = 0;
  // The pattern is one index a byte, 1200 in all. It is encoded into a file, and the export reads
  // that file back, so the bytes below match only if both ways keep the pixels.
  ASSERT_EQ(pz_encode_indexes(pattern, 40, 30, PZ_LAYOUT_RLE, &file, &fileSize), PZ_OK);
  pz_layout_init(&layout);
  uint8_t* bin = nullptr;
  size_t binSize = 0;
  ASSERT_EQ(
      pz_export(file, fileSize, &layout, PZ_TO_BIN, nullptr, nullptr, nullptr, &bin, &binSize),
      PZ_OK);
  // This has to come before the text exports, which write their own size into binSize.
  EXPECT_EQ(Bytes(bin, bin + binSize), Model({40, 30, Bytes(pattern, pattern + 40 * 30)}, {}));
  char* text = nullptr;
  // The name would become the array's, and class is a keyword in C++, so it is refused.
  EXPECT_EQ(pz_export(file, fileSize, &layout, PZ_TO_C, "class", nullptr, "x.raw",
                      reinterpret_cast<uint8_t**>(&text), &binSize),
            PZ_INVALID_ARGUMENT);
  ASSERT_EQ(pz_export(file, fileSize, &layout, PZ_TO_C, "pattern", "PROGMEM", "x.raw",
                      reinterpret_cast<uint8_t**>(&text), &binSize),
            PZ_OK);
  // The array's name in capitals also makes the name of its size, and the attribute goes in front
  // of the declaration. Building the string relies on the text ending in a zero byte.
  EXPECT_NE(std::string(text).find("PROGMEM static const uint8_t pattern[PATTERN_SIZE]"),
            std::string::npos);
  pz_free(text);
  pz_free(bin);
  pz_free(file);
  pz_free(pattern);
}

// The C API lists the presets --list-presets shows, each setting as a user types it.
TEST(ExportPresetsCApi, ListsEveryPresetWithItsOptions) {
  // The counts must agree before the loop, which uses the C API's count to index the library's own
  // list.
  ASSERT_EQ(pz_preset_count(), static_cast<int>(pz::Presets().size()));
  for (int i = 0; i < pz_preset_count(); ++i) {
    pz_preset preset{};
    ASSERT_EQ(pz_preset_info(i, &preset), PZ_OK);
    const pz::TPreset& own = pz::Presets()[static_cast<std::size_t>(i)];
    EXPECT_STREQ(preset.name, own.name);
    EXPECT_STREQ(preset.draw, own.draw);
    EXPECT_EQ(std::string(preset.options).substr(0, 5), "--to ") << preset.name;
    // The addresses are compared, not the contents, so a second preset of the same name would fail
    // here, as a search by name can lead to just one of them.
    EXPECT_EQ(pz::FindPreset(preset.name), &own);
  }
  pz_preset first{};
  ASSERT_EQ(pz_preset_info(0, &first), PZ_OK);
  // The first preset is fixed word for word, so moving it in the list or rewording its options
  // means changing these lines too.
  EXPECT_STREQ(first.name, "framebuf-gs2");
  EXPECT_STREQ(first.options, "--to micropython --pack 2bpp --pixel-order lsb-first");
  EXPECT_STREQ(first.draw,
               "fb = framebuf.FrameBuffer(bytearray(DATA), WIDTH, HEIGHT, framebuf.GS2_HMSB)");
  // The count itself is one past the last valid index.
  EXPECT_EQ(pz_preset_info(pz_preset_count(), &first), PZ_INVALID_ARGUMENT);
  EXPECT_EQ(pz_preset_info(-1, &first), PZ_INVALID_ARGUMENT);
  EXPECT_EQ(pz_preset_info(0, nullptr), PZ_INVALID_ARGUMENT);
  // The name given is just the beginning of framebuf-gs2, and a preset is found by its whole name.
  EXPECT_EQ(pz::FindPreset("framebuf"), nullptr);
}

}  // namespace
