// PNG, PGM and PPM files read without Qt give exactly the picture Qt's readers and
// ToPicture give, for either use; every file it does not read that way is left to Qt.
#include "pictures/own_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <QByteArray>
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/encode.h"
#include "pictures/image_files.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace {

using pictures::TUse;
using pz::TImage;
using Bytes = std::vector<std::uint8_t>;

// Deterministic noise, so that every grey, colour, alpha and index turns up.
class Noise {
 public:
  // Equal seeds give equal sequences, so a failing case can be built again exactly. The arithmetic
  // is unsigned and wraps at 32 bits, so a seed of any size is valid.
  explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // Gives a value from 0 to limit - 1. The limit must be positive, because 0 would divide by zero
  // and a negative one would turn into a huge unsigned number. Even a limit of 1, which can yield
  // nothing but 0, moves the state on.
  int Below(int limit) {
    state_ = state_ * 1103515245u + 12345u;
    // The low 8 bits of the state are dropped, since the low bits of a generator that wraps at a
    // power of two repeat after short periods. At most 24 bits remain, so the result fits an int.
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(limit));
  }

 private:
  std::uint32_t state_;
};

// Ancillary chunks a PNG may carry, none of which changes Qt's pixels.
enum Chunks : unsigned {
  // The values are single bits that a PngKind joins with |, so a new one has to be an unused power
  // of two.
  kGamma1 = 1,  // gAMA 1.0
  kGamma045 = 2,
  kSrgb = 4,
  kIcc = 8,
  kText = 16,  // tEXt before the pixels and zTXt after them
  kSignificantBits = 32,
  kBackground = 64,
  kPrivate = 128,         // an ancillary chunk nobody knows
  kOddGreen = 256,        // the ICC profile's green 40 times too bright
  kChromaticities = 512,  // cHRM
};

// One sort of PNG to write. The defaults let the tables name just the leading fields, which are
// matched by position, so a new field belongs at the end. The name is not copied and has to
// outlive the kind, as string literals do.
struct PngKind {
  const char* name;
  int type;
  int depth = 8;
  // When this is not empty, WritePngChunks writes it as PLTE, and WritePng keeps its indexes below
  // the palette's size.
  std::vector<png_color> palette = {};
  // This may be shorter than the palette; by the PNG standard the entries past its end are opaque.
  Bytes alphas = {};               // tRNS of a palette
  // The colour itself is fixed in WritePngChunks: 1 in each sample, at the depth of the file.
  bool transparentColour = false;  // tRNS of a grey or RGB picture
  unsigned chunks = 0;
};

// A palette of count entries: colours, greys, or the ramp 0, 1, 2... that Qt takes for
// a grey picture.
enum class Entries { kColours, kGreys, kRamp };
// The count is also the seed, so two calls with the same arguments give the same palette, while a
// palette of another length has other colours or greys from its first entry on.
std::vector<png_color> Palette(int count, Entries entries) {
  Noise noise(static_cast<std::uint32_t>(count));
  std::vector<png_color> palette;
  for (int i = 0; i < count; ++i) {
    // For colours this value is drawn first and ends up as the blue. A ramp uses its position as
    // the grey, so the count may not exceed 256.
    const auto grey = static_cast<png_byte>(entries == Entries::kRamp ? i : noise.Below(256));
    if (entries == Entries::kColours)
      palette.push_back(
          {static_cast<png_byte>(noise.Below(256)), static_cast<png_byte>(noise.Below(256)), grey});
    else
      palette.push_back({grey, grey, grey});
  }
  return palette;
}

// Alphas for the first count entries: transparent, opaque and between.
Bytes Alphas(int count) {
  Bytes alphas;
  // Alphas(7) gives 0, 255, 74, 0, 255, 185, 0: the third of each three is i * 37 % 254, which is
  // 74 for i = 2 and 185 for i = 5. That remainder stays below 254, so it cannot come out opaque.
  for (int i = 0; i < count; ++i)
    alphas.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : i * 37 % 254));
  return alphas;
}

// A small ICC profile (version 2): white point, a gamma curve and, for RGB, primaries
// (sRGB's, or with an odd green).
Bytes IccProfile(bool grey, bool oddGreen) {
  // ICC numbers are big-endian, so the top byte goes first.
  const auto be32 = [](Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // Signatures are exactly four characters with no end mark, which is why short ones carry a
  // trailing space, as in "RGB ".
  const auto text = [](Bytes& b, const char* s) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(s[i]));
  };
  // An XYZ tag is 20 bytes: the signature, four reserved zeros (the 0u in the list) and three
  // numbers with 16 bits after the point, so 0x10000 is 1.0.
  const auto xyz = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    Bytes b;
    text(b, "XYZ ");
    for (std::uint32_t v : {0u, x, y, z}) be32(b, v);
    return b;
  };
  // A curve with a count of 1 holds one gamma number with 8 bits after the point: 0x0233 is 563 /
  // 256, about 2.2. The two last zeros fill the tag to 16 bytes, which keeps the data of the next
  // tag on a multiple of four.
  const Bytes curve = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33, 0, 0};
  std::vector<std::pair<const char*, Bytes>> tags = {{"wtpt", xyz(0xF6D6, 0x10000, 0xD32D)}};
  // A grey profile has one curve and no primaries. The tags have to agree with the colour space
  // signature written into the header further down, which depends on the same flag.
  if (grey) {
    tags.push_back({"kTRC", curve});
  } else {
    tags.push_back({"rXYZ", xyz(0x6FA2, 0x38F5, 0x0390)});
    // The middle number is the green's Y: 0xB785 is about 0.717, and the odd one adds 0x29 = 41 to
    // its whole part, giving about 41.717.
    tags.push_back({"gXYZ", xyz(0x6299, oddGreen ? 0x29'B785 : 0xB785, 0x18DA)});
    tags.push_back({"bXYZ", xyz(0x24A0, 0x0F84, 0xB6CF)});
    for (const char* name : {"rTRC", "gTRC", "bTRC"}) tags.push_back({name, curve});
  }
  Bytes table;
  Bytes data;
  // Tag data start after the 128-byte header, the 4-byte tag count and 12 bytes for each tag: 156
  // for the two tags of a grey profile, 216 for the seven of an RGB one.
  auto offset = static_cast<std::uint32_t>(128 + 4 + 12 * tags.size());
  be32(table, static_cast<std::uint32_t>(tags.size()));
  for (const auto& [name, bytes] : tags) {
    text(table, name);
    // The size of data is read before this tag's bytes are added, so it is the place where they
    // will start. Appending first would make each entry point past its own data.
    be32(table, offset + static_cast<std::uint32_t>(data.size()));
    be32(table, static_cast<std::uint32_t>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  Bytes profile;
  // The header opens with the size of the whole profile, so the table and the data have to be
  // complete before it is begun.
  be32(profile, static_cast<std::uint32_t>(128 + table.size() + data.size()));
  be32(profile, 0);
  be32(profile, 0x02100000);
  text(profile, "mntr");
  text(profile, grey ? "GRAY" : "RGB ");
  text(profile, "XYZ ");
  // Six 4-byte fields have been written, 24 bytes, and the zeros bring the header to offset 36,
  // where the "acsp" signature belongs. The resizes to 68 and 128 place the fields after them in
  // the same way, so a field added here shifts nothing as long as it fits in its gap.
  profile.resize(36, 0);  // no date
  text(profile, "acsp");
  profile.resize(68, 0);  // platform, flags, device, attributes, intent
  for (std::uint32_t v : {0xF6D6u, 0x10000u, 0xD32Du}) be32(profile, v);  // D50
  profile.resize(128, 0);
  profile.insert(profile.end(), table.begin(), table.end());
  profile.insert(profile.end(), data.begin(), data.end());
  return profile;
}

// Handed to libpng both as the error pointer and as the io pointer, so the callbacks below reach
// it without globals. The complaint keeps the last message, warning or error.
struct PngSink {
  Bytes bytes;
  std::string complaint;
};

// An error callback may not return to libpng, so it jumps to the setjmp in WritePngChunks. The
// message is copied into the sink first, as the jump leaves libpng's frames behind.
void OnWriteError(png_structp png, png_const_charp message) {
  static_cast<PngSink*>(png_get_error_ptr(png))->complaint = message;
  png_longjmp(png, 1);
}
// Returning from a warning lets the writing go on; the message left in the sink still fails the
// test in WritePngOf.
void OnWriteWarning(png_structp png, png_const_charp message) {
  static_cast<PngSink*>(png_get_error_ptr(png))->complaint = message;
}
// libpng hands over the file in many pieces, in order, so appending each one yields the whole
// file.
void Append(png_structp png, png_bytep data, png_size_t length) {
  Bytes& bytes = static_cast<PngSink*>(png_get_io_ptr(png))->bytes;
  bytes.insert(bytes.end(), data, data + length);
}
// Nothing is buffered here. It is still passed to libpng, whose default flush would take the io
// pointer for a FILE*, while it is a PngSink.
void Flush(png_structp) {}

// libpng reports errors by longjmp to here: nothing here may need a destructor.
bool WritePngChunks(png_structp png, png_infop info, const PngKind& kind, int width, int height,
                    bool interlaced, png_bytepp rows, const Bytes& profile) {
  // The first pass through setjmp gives 0 and goes on; an error in any call below comes back here
  // with another value and ends as false. The vectors and the sink belong to the caller, whose
  // destructors run as usual after that.
  if (setjmp(png_jmpbuf(png))) return false;
  // The header is set first because later calls, such as those for tRNS and iCCP, look at the
  // colour type and depth stored with it.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               kind.depth, kind.type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // PLTE goes before tRNS, as a palette's alphas are counted against its entries.
  if (!kind.palette.empty())
    png_set_PLTE(png, info, kind.palette.data(), static_cast<int>(kind.palette.size()));
  if (!kind.alphas.empty())
    png_set_tRNS(png, info, kind.alphas.data(), static_cast<int>(kind.alphas.size()), nullptr);
  png_color_16 transparent{};
  transparent.gray = transparent.red = transparent.green = transparent.blue = 1;
  // For grey and RGB pictures tRNS is one colour instead of a list, so the list is null and its
  // count 0. The 1 in each channel is compared at the file's depth: in a 16-bit file it is 0x0001.
  if (kind.transparentColour) png_set_tRNS(png, info, nullptr, 0, &transparent);
  if (kind.chunks & kGamma1) png_set_gAMA(png, info, 1.0);
  if (kind.chunks & kGamma045) png_set_gAMA(png, info, 0.45455);
  if (kind.chunks & kSrgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (kind.chunks & kChromaticities)
    png_set_cHRM(png, info, 0.3457, 0.3585, 0.7, 0.3, 0.2, 0.7, 0.1, 0.05);
  // The profile's colour space has to match the picture's, or libpng complains; WritePngOf picks
  // it from the colour bit of the type, which palettes have too.
  if (kind.chunks & kIcc)
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                 static_cast<png_uint_32>(profile.size()));
  // The numbers of significant bits must lie between 1 and the depth of the samples, so this chunk
  // suits kinds of 8 or 16 bits. Alpha is counted just for types that have it.
  png_color_8 bits{};
  bits.gray = bits.red = bits.green = bits.blue = 3;
  bits.alpha = (kind.type & PNG_COLOR_MASK_ALPHA) ? 5 : 0;
  if (kind.chunks & kSignificantBits) png_set_sBIT(png, info, &bits);
  png_color_16 background{};
  background.gray = background.red = background.green = background.blue = 1;
  if (kind.chunks & kBackground) png_set_bKGD(png, info, &background);
  // The lower-case first letter marks the chunk as ancillary, which lets a reader skip it. Its
  // single data byte is borrowed from the first row, and PNG_HAVE_IHDR places it before any
  // palette.
  png_unknown_chunk privateChunk{{'p', 'r', 'V', 't', 0}, rows[0], 1, PNG_HAVE_IHDR};
  if (kind.chunks & kPrivate) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(png, info, &privateChunk, 1);
  }
  png_text before{};
  before.compression = PNG_TEXT_COMPRESSION_NONE;
  before.key = const_cast<char*>("Title");
  before.text = const_cast<char*>("before the pixels");
  // libpng writes the text it has by the time of png_write_info, so this one lands ahead of the
  // pixels. The casts are needed because png_text holds plain char pointers; libpng copies the
  // strings.
  if (kind.chunks & kText) png_set_text(png, info, &before, 1);
  // The level changes the size and the time of writing, not the pixels. The lowest keeps the very
  // large pictures of some tests quick to make.
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // This call makes all seven passes of an interlaced picture by itself, so the rows hold the
  // plain picture in either case.
  png_write_image(png, rows);
  png_text after = before;
  after.compression = PNG_TEXT_COMPRESSION_zTXt;
  after.key = const_cast<char*>("Comment");
  after.text = const_cast<char*>("after the pixels");
  // Added after the pixels, this text is written by png_write_end. The earlier text is already
  // marked as written and does not appear twice.
  if (kind.chunks & kText) png_set_text(png, info, &after, 1);
  png_write_end(png, info);
  return true;
}

// Declared ahead because WritePng ends by calling it. The pixels come by value since libpng's row
// pointers are not const.
Bytes WritePngOf(const PngKind& kind, int width, int height, bool interlaced, Bytes pixels);

// width x height pixels of noise: every sample of every channel, index below the
// palette's size; with fewColours, each pixel one of that many colours (indexes, greys
// or colours by the kind), with any alpha.
Bytes WritePng(const PngKind& kind, int width, int height, bool interlaced, std::uint32_t seed = 1,
               int fewColours = 0) {
  const int channels = kind.type == PNG_COLOR_TYPE_RGB          ? 3
                       : kind.type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : kind.type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
  // The number of values a sample may take. For a palette it is the number of entries, so three
  // entries at 8 bits give indexes 0 to 2 and no index points past the palette.
  const int levels = kind.palette.empty() ? 1 << kind.depth : static_cast<int>(kind.palette.size());
  // Rows end on whole bytes: 7 pixels of 1 bit are (7 + 7) / 8 = 1 byte, and 7 RGB pixels of 8
  // bits are (168 + 7) / 8 = 21.
  const auto rowBytes =
      (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels * kind.depth) + 7) / 8;
  Bytes pixels(rowBytes * static_cast<std::size_t>(height));
  // The size is part of the seed, so pictures of the same kind in different sizes do not begin
  // with the same pixels.
  Noise noise(seed + static_cast<std::uint32_t>(width * 131 + height));
  for (int y = 0; y < height; ++y) {
    png_bytep row = pixels.data() + rowBytes * static_cast<std::size_t>(y);
    // Kept outside the sample loop so that the channels of one pixel share the colour drawn at its
    // first channel. Drawing it for each sample would mix channels of different colours and give
    // more colours than asked for.
    int colour = 0;
    for (int i = 0; i < width * channels; ++i) {
      const int bit = i * kind.depth;
      const int channel = i % channels;
      if (fewColours > 0 && channel == 0) colour = noise.Below(fewColours);
      const bool alpha = (kind.type & PNG_COLOR_MASK_ALPHA) != 0 && channel == channels - 1;
      const auto sample = [&] {
        // Alpha stays noise even when the colours are few, so a picture of four colours has many
        // alphas and still has to count as four.
        if (fewColours == 0 || alpha) return noise.Below(std::min(levels, 256));
        // At low depths or with a shorter palette the colour number is the sample itself.
        // Otherwise it is spread over the byte: colour 0 in RGB is 7, 68, 129 and colour 1 is 96,
        // 157, 218.
        return levels < 256 ? colour : (colour * 89 + channel * 61 + 7) % 256;
      };
      // PNG puts the leftmost pixel in the highest bits. At depth 2 the second sample has bit = 2
      // and is shifted by 8 - 2 - 2 = 4. The bits are ORed in, which relies on the rows starting
      // as zeros. At 16 bits the other branch fills both bytes of the sample.
      if (kind.depth < 8)
        row[bit / 8] |= static_cast<std::uint8_t>(sample() << (8 - kind.depth - bit % 8));
      else
        for (int byte = 0; byte < kind.depth / 8; ++byte)
          row[bit / 8 + byte] = static_cast<std::uint8_t>(sample());
    }
  }
  return WritePngOf(kind, width, height, interlaced, pixels);
}

// A PNG of the kind holding the rows of samples in pixels, as the file stores them (16-bit
// samples big-endian).
Bytes WritePngOf(const PngKind& kind, int width, int height, bool interlaced, Bytes pixels) {
  // The row length comes from the pixels handed in, so they have to be whole rows, each padded to
  // a byte, and the height may not be 0.
  const std::size_t rowBytes = pixels.size() / static_cast<std::size_t>(height);
  // The pointers lead into pixels, which may not grow or move until the picture is written.
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y)
    rows.push_back(pixels.data() + rowBytes * static_cast<std::size_t>(y));
  const Bytes profile =
      IccProfile((kind.type & PNG_COLOR_MASK_COLOR) == 0, (kind.chunks & kOddGreen) != 0);
  // The sink has to outlive the libpng structures, whose callbacks write to it until they are
  // destroyed.
  PngSink sink;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnWriteError, OnWriteWarning);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &sink, Append, Flush);
  png_set_user_limits(png, 0x7FFF'FFFF, 0x7FFF'FFFF);  // wider than readers take by default
  const bool written =
      WritePngChunks(png, info, kind, width, height, interlaced, rows.data(), profile);
  // Destroyed before the check, so both a finished and an aborted write release what libpng
  // allocated.
  png_destroy_write_struct(&png, &info);
  // A warning counts as a failure too: libpng may leave out a chunk it warns about, and the case
  // would then no longer test what its name says.
  EXPECT_TRUE(written && sink.complaint.empty()) << kind.name << ": " << sink.complaint;
  return sink.bytes;
}

// Chunks by hand, for files libpng would not write.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk;
  // The length field counts the data alone, not the type or the checksum, so a chunk without data
  // is 12 bytes with a length of 0.
  const auto size = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(static_cast<std::uint8_t>(size >> shift));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, hence the 4 bytes skipped at the
  // front.
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
  for (int shift = 24; shift >= 0; shift -= 8)
    chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
  return chunk;
}

// The position is that of the chunk's first byte, where its big-endian length stands; the four
// bytes from there must exist.
std::size_t ChunkLength(const Bytes& png, std::size_t at) {
  // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would not fit
  // an int.
  return std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
         std::size_t{png[at + 2]} << 8 | png[at + 3];
}

// Where the chunk of that type starts (its length).
std::size_t FindChunk(const Bytes& png, const char* type) {
  // The walk starts after the 8-byte signature and stops once a length and a type no longer fit.
  // It gives the first chunk of the type, which matters for IDAT, as a file may hold several.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
    // Besides its data a chunk has 12 bytes: length, type and checksum, 4 each.
    at += 12 + ChunkLength(png, at);
  }
  // Callers go on to use the position, so the file has to contain the chunk they ask for; a
  // missing one is reported here.
  ADD_FAILURE() << "no " << type << " chunk";
  return png.size();
}

// A position equal to the size appends. Nothing else is adjusted, so the bytes put into a PNG must
// be a whole chunk if the file is to stay well formed.
Bytes Inserted(Bytes png, std::size_t at, const Bytes& bytes) {
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return png;
}

// The chunk of that type with other data (and its own checksum).
Bytes Replaced(const Bytes& png, const char* type, const Bytes& data) {
  // Just the first chunk of the type is exchanged; what stands before and after it is copied
  // unchanged. The new data may have another length, as the chunk is built anew by PngChunk.
  const std::size_t at = FindChunk(png, type);
  const std::size_t length = ChunkLength(png, at);
  Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
  const Bytes chunk = PngChunk(type, data);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), png.end());
  return out;
}

// The size may not exceed the present one, since resize would then add zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Changing one bit of a stored checksum is enough to make it disagree with its chunk, while the
// length of the file stays the same.
Bytes Flipped(Bytes bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

// A PGM or PPM: header, then noise for width x height pixels and extra bytes.
Bytes Pnm(const std::string& header, int width, int height, std::size_t extra = 0) {
  Bytes bytes(header.begin(), header.end());
  // The header is read just for its magic: '6' means three samples a pixel, anything else one. The
  // width and height given here need not be the header's, which lets the tests make files with too
  // few, too many or two-byte samples.
  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              (header[1] == '6' ? 3 : 1);
  // The seed leaves out the extra bytes, so a file with bytes after its pixels has the same pixels
  // as the one without.
  Noise noise(static_cast<std::uint32_t>(samples));
  for (std::size_t i = 0; i < samples + extra; ++i)
    bytes.push_back(static_cast<std::uint8_t>(noise.Below(256)));
  return bytes;
}

const char* UseName(TUse use) {
  return use == TUse::kColours ? "colours" : "reduce";
}

// The picture as the program reads it with Qt, and whether Qt saw more than 8 bits a
// channel.
TImage ThroughQt(const Bytes& file, TUse use, bool* moreThan8Bits = nullptr) {
  const QImage image = pictures::ReadImage(
      QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())),
      "x");
  // Asked of Qt's image, because the picture made by ToPicture no longer shows how deep the source
  // was.
  if (moreThan8Bits != nullptr) *moreThan8Bits = pictures::HasMoreThan8BitsPerChannel(image);
  return pictures::ToPicture(image, use);
}

// At namespace scope the array behind the list lives as long as the program, so the default
// arguments below can refer to it.
constexpr std::initializer_list<TUse> kBothUses = {TUse::kColours, TUse::kReduce};

// Read both ways, for each use: the same format, size and bytes in every row.
void ExpectAsQtReadsIt(const std::string& name, const Bytes& file,
                       std::initializer_list<TUse> uses = kBothUses) {
  for (const TUse use : uses) {
    SCOPED_TRACE(name + ", for " + UseName(use));
    TImage own;
    bool ownWide = false;
    // A failed ASSERT leaves just this helper, so the test that called it still goes on to its
    // next case.
    ASSERT_TRUE(pictures::ReadOwnFormat(file.data(), file.size(), use, own, &ownWide));
    TImage qt;
    bool qtWide = false;
    // An error from Qt is turned into a failure of this case; left to escape, it would end the
    // whole test and skip the cases after it.
    try {
      qt = ThroughQt(file, use, &qtWide);
    } catch (const platform::Error& e) {
      FAIL() << "Qt: " << e.what();
    }
    // Cast to int so that a mismatch is printed as two numbers. Format, width and height are
    // asserted, not just expected, because the row comparison below reads both pictures with the
    // same measures.
    ASSERT_EQ(static_cast<int>(own.view.format), static_cast<int>(qt.view.format));
    ASSERT_EQ(own.view.width, qt.view.width);
    ASSERT_EQ(own.view.height, qt.view.height);
    EXPECT_EQ(own.view.stride, qt.view.stride);  // Qt's rows of whole 32-bit words
    EXPECT_EQ(ownWide, qtWide);
    // The comparison covers the pixels of a row and stops before the padding that fills it up to
    // the stride, whose content is not part of the picture.
    const auto rowBytes = static_cast<std::size_t>(own.view.width) *
                          static_cast<std::size_t>(pz::PixelBytes(own.view.format));
    for (std::int32_t y = 0; y < own.view.height; ++y) {
      const std::uint8_t* a = own.view.Row(y);
      const std::uint8_t* b = qt.view.Row(y);
      if (std::memcmp(a, b, rowBytes) == 0) continue;
      // The search for the first difference needs no bound, since memcmp has just found one within
      // the row.
      std::size_t x = 0;
      while (a[x] == b[x]) ++x;
      FAIL() << "row " << y << " byte " << x << ": " << int(a[x]) << ", Qt " << int(b[x]);
    }
  }
}

// Declined, for each use, with the picture handed in left as it was.
void ExpectDeclined(const std::string& name, const Bytes& file,
                    std::initializer_list<TUse> uses = kBothUses) {
  for (const TUse use : uses) {
    SCOPED_TRACE(name + ", for " + UseName(use));
    // A 1x1 grey picture stands in for whatever the caller had. A reader that cleared or replaced
    // it before declining would be noticed.
    TImage out = pz::NewImage(1, 1, pz::TPixelFormat::kGrey8);
    const TImage before = out;
    EXPECT_FALSE(pictures::ReadOwnFormat(file.data(), file.size(), use, out));
    // These are addresses, not pixel values: the same address shows that the image still holds the
    // memory it came with.
    EXPECT_EQ(out.view.pixels, before.view.pixels);
    EXPECT_EQ(out.view.format, before.view.format);
  }
}

// Each entry has to be read exactly as Qt reads it for both uses, interlaced or not; the test of
// few colours goes through the same table. Kinds where the two readers differ on purpose, such as
// 8-bit grey or 16-bit RGB with a transparent colour, have tests of their own further down.
const PngKind kPngKinds[] = {
    {"grey", PNG_COLOR_TYPE_GRAY},
    {"grey of 1 bit", PNG_COLOR_TYPE_GRAY, 1},
    {"grey of 2 bits", PNG_COLOR_TYPE_GRAY, 2},
    {"grey of 4 bits", PNG_COLOR_TYPE_GRAY, 4},
    {"RGB", PNG_COLOR_TYPE_RGB},
    {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA},
    {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
    {"palette of 1 bit", PNG_COLOR_TYPE_PALETTE, 1, Palette(2, Entries::kColours)},
    {"palette of 1 bit, one entry", PNG_COLOR_TYPE_PALETTE, 1, Palette(1, Entries::kColours)},
    {"palette of 1 bit, ramp (Qt's Mono: never grey)", PNG_COLOR_TYPE_PALETTE, 1,
     Palette(2, Entries::kRamp)},
    {"palette of 1 bit, transparency",
     PNG_COLOR_TYPE_PALETTE,
     1,
     Palette(2, Entries::kGreys),
     {255, 0}},
    {"palette of 2 bits", PNG_COLOR_TYPE_PALETTE, 2, Palette(4, Entries::kColours)},
    {"palette of 2 bits, 3 greys", PNG_COLOR_TYPE_PALETTE, 2, Palette(3, Entries::kGreys)},
    {"palette of 2 bits, ramp of 3", PNG_COLOR_TYPE_PALETTE, 2, Palette(3, Entries::kRamp)},
    {"palette of 4 bits, 11 colours, transparency", PNG_COLOR_TYPE_PALETTE, 4,
     Palette(11, Entries::kColours), Alphas(7)},
    {"palette of 4 bits, ramp", PNG_COLOR_TYPE_PALETTE, 4, Palette(16, Entries::kRamp)},
    {"palette of 8 bits", PNG_COLOR_TYPE_PALETTE, 8, Palette(256, Entries::kColours)},
    {"palette of 8 bits, 200 colours, transparency", PNG_COLOR_TYPE_PALETTE, 8,
     Palette(200, Entries::kColours), Alphas(200)},
    {"palette of 8 bits, greys", PNG_COLOR_TYPE_PALETTE, 8, Palette(256, Entries::kGreys)},
    {"palette of 8 bits, greys, transparency", PNG_COLOR_TYPE_PALETTE, 8,
     Palette(100, Entries::kGreys), Alphas(50)},
    {"palette of 8 bits, ramp", PNG_COLOR_TYPE_PALETTE, 8, Palette(256, Entries::kRamp)},
    {"palette of 8 bits, ramp of 70", PNG_COLOR_TYPE_PALETTE, 8, Palette(70, Entries::kRamp)},
    {"palette of 8 bits, ramp, all opaque", PNG_COLOR_TYPE_PALETTE, 8, Palette(256, Entries::kRamp),
     Bytes(40, 255)},
    {"palette of 8 bits, ramp, one alpha of 254",
     PNG_COLOR_TYPE_PALETTE,
     8,
     Palette(256, Entries::kRamp),
     {255, 255, 254}},
    {"grey, gAMA 1.0", PNG_COLOR_TYPE_GRAY, 8, {}, {}, false, kGamma1},
    {"grey, gAMA 0.45455", PNG_COLOR_TYPE_GRAY, 8, {}, {}, false, kGamma045},
    {"grey, iCCP", PNG_COLOR_TYPE_GRAY, 8, {}, {}, false, kIcc},
    {"grey of 2 bits, gAMA 1.0", PNG_COLOR_TYPE_GRAY, 2, {}, {}, false, kGamma1},
    {"RGB, gAMA 1.0", PNG_COLOR_TYPE_RGB, 8, {}, {}, false, kGamma1},
    {"RGB, gAMA 0.45455", PNG_COLOR_TYPE_RGB, 8, {}, {}, false, kGamma045},
    {"RGB, sRGB", PNG_COLOR_TYPE_RGB, 8, {}, {}, false, kSrgb},
    {"RGB, iCCP", PNG_COLOR_TYPE_RGB, 8, {}, {}, false, kIcc},
    {"RGBA, gAMA 0.45455, text", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, {}, false, kGamma045 | kText},
    {"RGBA, sRGB, sBIT, bKGD",
     PNG_COLOR_TYPE_RGB_ALPHA,
     8,
     {},
     {},
     false,
     kSrgb | kSignificantBits | kBackground},
    {"grey and alpha, gAMA 1.0", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, {}, false, kGamma1},
    {"palette, gAMA 0.45455, text", PNG_COLOR_TYPE_PALETTE, 8, Palette(256, Entries::kColours),
     Alphas(9), false, kGamma045 | kText},
    {"palette, iCCP", PNG_COLOR_TYPE_PALETTE, 4, Palette(16, Entries::kColours), {}, false, kIcc},
    {"palette ramp, gAMA 1.0, private chunk",
     PNG_COLOR_TYPE_PALETTE,
     4,
     Palette(16, Entries::kRamp),
     {},
     false,
     kGamma1 | kPrivate},
    {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16},
    {"16-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16},
    {"16-bit RGBA, sBIT", PNG_COLOR_TYPE_RGB_ALPHA, 16, {}, {}, false, kSignificantBits},
    {"RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, {}, {}, true},
    {"16-bit grey with a transparent grey", PNG_COLOR_TYPE_GRAY, 16, {}, {}, true},
};

TEST(OwnReader, ReadsPngsAsQtDoes) {
  // One pixel leaves all but the first interlace pass empty, 7 pixels end a row inside a byte at
  // depths below 8, and 64 fill their bytes exactly.
  const struct { int width, height; } sizes[] = {{1, 1}, {7, 3}, {64, 33}};
  for (const PngKind& kind : kPngKinds)
    for (const auto& size : sizes)
      for (const bool interlaced : {false, true})
        ExpectAsQtReadsIt(std::string(kind.name) + ", " + std::to_string(size.width) + "x" +
                              std::to_string(size.height) + (interlaced ? ", interlaced" : ""),
                          WritePng(kind, size.width, size.height, interlaced));
}

// PLTE of more entries than the bits index: libpng and Qt keep the first 2^bits.
Bytes WithLongerPalette(int depth, Entries entries) {
  // At depth 2 this is a palette of 4 + 2 = 6 entries, of which the indexes reach the first four.
  const std::vector<png_color> palette = Palette((1 << depth) + 2, entries);
  Bytes plte;
  for (const png_color& entry : palette)
    plte.insert(plte.end(), {entry.red, entry.green, entry.blue});
  // The picture is first written with a palette that fits its depth, as libpng would refuse the
  // longer one, and then gets the long PLTE with a proper checksum.
  return Replaced(
      WritePng({"", PNG_COLOR_TYPE_PALETTE, depth, Palette(1 << depth, entries)}, 7, 3, false),
      "PLTE", plte);
}

// The pixels' data in IDAT chunks of size bytes each.
Bytes WithIdatSplit(const Bytes& png, std::size_t size) {
  const std::size_t at = FindChunk(png, "IDAT");
  const std::size_t length = ChunkLength(png, at);
  Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
  // Each turn wraps the next piece of the compressed stream in a chunk of its own, the last one
  // possibly shorter; readers join the pieces again. The size must be above 0, or the loop would
  // not advance.
  for (std::size_t from = 0; from < length; from += size) {
    // The 8 bytes skipped are the length and the type of the original chunk.
    const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8 + from);
    const Bytes chunk = PngChunk(
        "IDAT", Bytes(data, data + static_cast<std::ptrdiff_t>(std::min(size, length - from))));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), png.end());
  return out;
}

TEST(OwnReader, ReadsHandMadePngsAsQtDoes) {
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"palette of 1 bit, PLTE of 4 colours", WithLongerPalette(1, Entries::kColours)},
      {"palette of 2 bits, PLTE a ramp of 6", WithLongerPalette(2, Entries::kRamp)},
      {"palette of 4 bits, PLTE a ramp of 18", WithLongerPalette(4, Entries::kRamp)},
      {"the pixels in IDAT chunks of 1 byte",
       WithIdatSplit(WritePng({"", PNG_COLOR_TYPE_RGB_ALPHA}, 7, 3, true), 1)},
      {"the pixels in IDAT chunks of 100 bytes",
       WithIdatSplit(WritePng({"", PNG_COLOR_TYPE_RGB}, 64, 33, false), 100)},
  };
  for (const auto& c : cases) ExpectAsQtReadsIt(c.name, c.file);
}

// Qt makes a palette of the ramp Grayscale8 through the picture's colour space, which an
// ICC profile (or cHRM, were Qt to take its primaries) may move; the colours stay.
TEST(OwnReader, LeavesToQtGreyPalettesInAColourSpaceOfTheirOwn) {
  const PngKind kinds[] = {
      {"ramp of 70, iCCP", PNG_COLOR_TYPE_PALETTE, 8, Palette(70, Entries::kRamp), {}, false, kIcc},
      {"ramp of 16, iCCP of an odd green",
       PNG_COLOR_TYPE_PALETTE,
       4,
       Palette(16, Entries::kRamp),
       {},
       false,
       kIcc | kOddGreen},
      {"ramp of 70, iCCP of an odd green",
       PNG_COLOR_TYPE_PALETTE,
       8,
       Palette(70, Entries::kRamp),
       {},
       false,
       kIcc | kOddGreen},
      {"ramp, cHRM",
       PNG_COLOR_TYPE_PALETTE,
       8,
       Palette(256, Entries::kRamp),
       {},
       false,
       kChromaticities},
  };
  // Each ramp is read for its colours, which the colour space leaves alone, and declined for
  // reducing, where Qt's greys depend on it.
  for (const PngKind& kind : kinds) {
    const Bytes file = WritePng(kind, 16, 16, false);
    ExpectAsQtReadsIt(kind.name, file, {TUse::kColours});
    ExpectDeclined(kind.name, file, {TUse::kReduce});
    // The rest of the loop shows that declining matters, and is meant for the odd green profiles.
    if ((kind.chunks & kOddGreen) == 0) continue;
    // The fault: Qt's greys are not the palette's.
    SCOPED_TRACE(kind.name);
    TImage colours;
    ASSERT_TRUE(pictures::ReadOwnFormat(file.data(), file.size(), TUse::kColours, colours));
    const TImage qt = ThroughQt(file, TUse::kReduce);
    ASSERT_EQ(qt.view.format, pz::TPixelFormat::kGrey8);
    int moved = 0;
    // On a ramp the three channels of an entry are equal, so the first byte of a four-byte pixel
    // is the palette's grey, to be compared with the single byte Qt gives.
    for (std::int32_t y = 0; y < 16; ++y)
      for (std::size_t x = 0; x < 16; ++x) moved += qt.view.Row(y)[x] != colours.view.Row(y)[4 * x];
    EXPECT_GT(moved, 0);
  }
}

TEST(OwnReader, ReadsPngsUpToTheSidesQtsReaderTakes) {
  const PngKind grey = {"grey", PNG_COLOR_TYPE_GRAY};
  // The two widths stand on either side of the limit, so moving it by one in either direction
  // fails one of the lines.
  ExpectAsQtReadsIt("a row of a million", WritePng(grey, 1'000'000, 1, false));
  ExpectDeclined("a row of a million and one", WritePng(grey, 1'000'001, 1, false));
}

TEST(OwnReader, ReadsPgmsAndPpmsAsQtDoes) {
  // Each number as Qt's reader takes it: after white space and comments, then one
  // character, which ends it; the pixels start right after the maximum's.
  const char* headers[] = {
      "%s\n%d %d\n255\n",
      "%s %d %d 255 ",
      "%s\n# by hand\n%d %d\n255\n",
      "%s\n%d %d # the size\n#\n255\n",
      "%s\r\n%d\t\t%d\v\f255\r",
      "%s\n#\r\n%d %d\n255\r\n",  // the second character after 255 is a pixel
      "%s\n%d %d\n255\t",
      "%s\n00%d 0%d\n0255\n",
  };
  const struct { int width, height; } sizes[] = {{1, 1}, {7, 3}, {64, 33}};
  for (const char* magic : {"P5", "P6"})
    for (const char* header : headers)
      for (const auto& size : sizes) {
        // The finished header serves both as the start of the file and as the name of the case.
        // snprintf would silently cut one of 80 characters or more, so a longer format needs a
        // larger buffer.
        char text[80];
        std::snprintf(text, sizeof text, header, magic, size.width, size.height);
        ExpectAsQtReadsIt(text, Pnm(text, size.width, size.height));
        ExpectAsQtReadsIt(std::string(text) + " and bytes after the pixels",
                          Pnm(text, size.width, size.height, 5));
      }
  // 32767 is the last side read; 32768 is among the declined files further down.
  ExpectAsQtReadsIt("the widest PGM Qt reads", Pnm("P5\n32767 1\n255\n", 32767, 1));
  ExpectAsQtReadsIt("the tallest PPM Qt reads", Pnm("P6\n1 32767\n255\n", 1, 32767));
}

// --- Pictures of at most four colours, read into indexes -------------------------------

// A PPM (or a PGM) of width x height pixels, each the colour (grey) its number in pixels
// picks.
Bytes PpmOf(int width, int height, const std::vector<int>& pixels, bool colour = true) {
  const std::string header = std::string(colour ? "P6" : "P5") + "\n" + std::to_string(width) +
                             " " + std::to_string(height) + "\n255\n";
  // The pixel numbers have to be width x height in count, row by row; nothing here checks it.
  // Colour 2 becomes 106, 206 and 306 - 256 = 50, and the first channel alone (0, 53, 106, 159,
  // 212) already tells colours 0 to 4 apart, which is what the greys rely on.
  Bytes bytes(header.begin(), header.end());
  for (const int pixel : pixels)
    for (const int channel : {0, 1, 2})
      if (colour || channel == 0)
        bytes.push_back(static_cast<std::uint8_t>(pixel * 53 + channel * 100));
  return bytes;
}

// Read into indexes: the census of the picture ReadOwnFormat gives, each pixel's index
// standing for its colour there, and Save RAW's bytes of it in either layout.
void ExpectFewColours(const std::string& name, const Bytes& file) {
  SCOPED_TRACE(name);
  pictures::TFewColours few;
  ASSERT_TRUE(pictures::ReadFewColours(file.data(), file.size(), few));
  TImage picture;
  // The same file is read whole as the reference, so the indexes are judged against ReadOwnFormat,
  // which the tests above compare with Qt.
  ASSERT_TRUE(pictures::ReadOwnFormat(file.data(), file.size(), TUse::kColours, picture));
  pz::TCensus census;
  ASSERT_TRUE(pz::CollectColors(picture.view, census).Ok());
  // The lists must agree in order as well as in content, because the indexes are positions in this
  // list.
  EXPECT_EQ(few.colours, census.colors);
  const pz::TPixelView& indexes = few.indexes.view;
  ASSERT_EQ(indexes.format, pz::TPixelFormat::kIndex2);
  ASSERT_EQ(indexes.width, picture.view.width);
  ASSERT_EQ(indexes.height, picture.view.height);
  for (std::int32_t y = 0; y < indexes.height; ++y) {
    for (std::int32_t x = 0; x < indexes.width; ++x)
      ASSERT_EQ(few.colours.at(pz::Index2At(indexes.Row(y), static_cast<std::size_t>(x))),
                pz::PixelAt(picture.view, picture.view.Row(y), x))
          << "pixel " << x << ", " << y;
    // The bits past the last pixel are 0.
    const std::int32_t end = (indexes.width + 3) / 4 * 4;
    // Four indexes share a byte, so the end is the width rounded up to a multiple of four: a width
    // of 7 has one spare place to check, a width of 64 none.
    for (std::int32_t x = indexes.width; x < end; ++x)
      ASSERT_EQ(pz::Index2At(indexes.Row(y), static_cast<std::size_t>(x)), 0u)
          << "past the row, " << x << ", " << y;
  }
  // BuildPalette gets a copy, and both encodings below then use the same resulting palette, so a
  // difference in the bytes can come just from the indexes.
  pz::TColorList palette = census.colors;
  ASSERT_TRUE(pz::BuildPalette(palette).Ok());
  for (const pz::TRawLayout layout : {pz::rlRLE, pz::rlPacked}) {
    Bytes expected;
    Bytes got;
    ASSERT_TRUE(pz::EncodeRaw(picture.view, palette, layout, expected).Ok());
    ASSERT_TRUE(pz::EncodeRaw(indexes, palette, layout, got).Ok());
    EXPECT_EQ(got, expected) << (layout == pz::rlRLE ? "RLE" : "packed");
  }
}

TEST(OwnReader, ReadsPicturesOfFourColoursOrFewerIntoIndexes) {
  const struct { int width, height; } sizes[] = {{1, 1}, {7, 3}, {64, 33}};
  for (const PngKind& kind : kPngKinds) {
    // How many different colours the kind can show at all. It keeps the loop below from asking for
    // more: a palette of one entry is tried with 1 colour, a 1-bit picture with 1 and 2.
    const int levels = !kind.palette.empty()              ? static_cast<int>(kind.palette.size())
                       : kind.type == PNG_COLOR_TYPE_GRAY ? 1 << kind.depth
                                                          : 256;
    if (kind.depth == 16) continue;  // read whole, with their warning
    for (int colours = 1; colours <= std::min(levels, 4); ++colours)
      for (const auto& size : sizes)
        ExpectFewColours(std::string(kind.name) + ", " + std::to_string(colours) + " colours, " +
                             std::to_string(size.width) + "x" + std::to_string(size.height),
                         WritePng(kind, size.width, size.height, false, 1, colours));
  }
  // Widths 5, 3 and 6 leave the last index byte of a row partly filled, while 4 fills it.
  ExpectFewColours("PPM of 3 colours", PpmOf(5, 3, {0, 1, 1, 2, 0, 2, 2, 2, 1, 0, 0, 0, 1, 1, 1}));
  ExpectFewColours("PPM of 4 colours", PpmOf(4, 1, {3, 1, 0, 2}));
  ExpectFewColours("PGM of 2 greys", PpmOf(3, 2, {1, 0, 0, 1, 1, 1}, false));
  ExpectFewColours("PGM of 4 greys", PpmOf(6, 1, {3, 1, 0, 2, 2, 3}, false));
}

TEST(OwnReader, LeavesToReadOtherwisePicturesOfMoreColoursAndInterlacedOnes) {
  const PngKind rgb = {"", PNG_COLOR_TYPE_RGB};
  const Bytes four = WritePng(rgb, 7, 3, false, 1, 4);
  // All three indexes have to turn up among the pixels: the case that cuts the palette to two
  // entries needs an index of 2 to be out of range.
  const Bytes palette =
      WritePng({"", PNG_COLOR_TYPE_PALETTE, 8, Palette(3, Entries::kColours)}, 7, 3, false, 2, 3);
  // IEND is the last chunk and has no data, so it is the last 12 bytes.
  const std::size_t iend = four.size() - 12;
  const Bytes text = PngChunk("tEXt", {'a', 0, 'b'});
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"RGB of five colours", WritePng(rgb, 64, 33, false, 1, 5)},
      {"PPM of a fifth colour in its last pixel", PpmOf(5, 2, {0, 1, 2, 3, 0, 1, 2, 3, 0, 4})},
      {"RGB of four colours, interlaced", WritePng(rgb, 7, 3, true, 1, 4)},
      {"16-bit grey of two greys", WritePng({"", PNG_COLOR_TYPE_GRAY, 16}, 7, 3, false, 1, 2)},
      {"PGM of 16 bits", Pnm("P5\n3 2\n65535\n", 6, 2)},
      {"grey of five greys", WritePng({"", PNG_COLOR_TYPE_GRAY}, 7, 3, false, 1, 5)},
      {"PGM of a fifth grey in its last pixel", PpmOf(3, 2, {0, 1, 2, 3, 0, 4}, false)},
      {"an index beyond the palette", Replaced(palette, "PLTE", {1, 2, 3, 4, 5, 6})},
      {"cut in the pixels", Cut(four, FindChunk(four, "IDAT") + 20)},
      {"a bad checksum after the pixels",
       Flipped(Inserted(four, iend, text), iend + text.size() - 1)},
      {"a BMP", {'B', 'M', 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pictures::TFewColours few;
    // Values no reader put there: after a refusal they must still stand. Files whose fifth colour
    // is in the last pixel test this hardest, as the reader has by then collected four colours and
    // nearly all indexes.
    few.colours = {1, 2};
    EXPECT_FALSE(pictures::ReadFewColours(c.file.data(), c.file.size(), few));
    EXPECT_EQ(few.colours, (pz::TColorList{1, 2}));
    EXPECT_TRUE(few.indexes.Null());
  }
}

TEST(OwnReader, LeavesToQtWhatItDoesNotReadAsQtDoes) {
  const Bytes grey = WritePng({"", PNG_COLOR_TYPE_GRAY}, 7, 3, false);
  const Bytes palette =
      WritePng({"", PNG_COLOR_TYPE_PALETTE, 8, Palette(3, Entries::kColours)}, 7, 3, false, 2);
  // Between this position and IEND lies the one IDAT chunk of this small file; the positions of
  // the cuts and flips below are reckoned from that.
  const std::size_t idat = FindChunk(grey, "IDAT");
  const std::size_t iend = grey.size() - 12;
  // The 13 bytes of IHDR data follow the signature (8) and the chunk's length and type (8), so
  // they are bytes 16 to 28. The checksum takes four more, and byte 33 is the first place for
  // another chunk.
  const Bytes ihdr(grey.begin() + 16, grey.begin() + 29);
  Bytes noWidth = ihdr;
  // The width is the first four bytes of IHDR. Replaced writes a fitting checksum, so the width of
  // 0 is the one thing wrong with that file.
  std::fill(noWidth.begin(), noWidth.begin() + 4, 0);
  const Bytes text = PngChunk("tEXt", {'a', 0, 'b'});
  // A big-endian TIFF block with one entry: tag 0x0112, the orientation, a 16-bit number, one of
  // it, with the value 6, a quarter turn. A reader that ignored it would give the picture
  // unturned.
  const Bytes exif = PngChunk("eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                                       3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0});
  const std::string pgm = "P5\n3 2\n255\n";
  // Most cases break one thing and keep the rest whole, so a refusal has one cause. The PGM header
  // has 11 bytes; 5 of 6 samples, or 17 of 18 for the PPM, leave the file one byte short. Sample
  // {1, 1} is 257 against a maximum of 256. The picture over the cap has 65536 x 1025 = 67,174,400
  // pixels and uses 1 bit each to stay small.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"an index beyond the palette",
       Replaced(palette, "PLTE", {1, 2, 3, 4, 5, 6})},  // two entries left of three
      {"an EXIF orientation", Inserted(grey, 33, exif)},
      {"an unknown critical chunk", Inserted(grey, idat, PngChunk("CRIT", {1}))},
      {"a side of 0", Replaced(grey, "IHDR", noWidth)},
      {"cut in the pixels", Cut(grey, idat + 8 + (iend - idat - 12) / 2)},
      {"cut before IEND", Cut(grey, iend)},
      {"cut in IEND", Cut(grey, grey.size() - 1)},
      {"a bad checksum in the pixels", Flipped(grey, iend - 1)},
      {"a bad checksum after the pixels",
       Flipped(Inserted(grey, iend, text), iend + text.size() - 1)},
      {"bytes after IEND", Inserted(grey, grey.size(), {0})},
      {"a PNG signature alone", Cut(grey, 8)},
      {"pixels over the cap", WritePng({"", PNG_COLOR_TYPE_GRAY, 1}, 65536, 1025, false)},
      {"PGM of 4 bits", Pnm("P5\n3 2\n15\n", 3, 2)},
      {"PGM of a sample above its maximum", Inserted(Pnm("P5\n1 1\n256\n", 0, 0), 11, {1, 1})},
      {"PGM cut short", Cut(Pnm(pgm, 3, 2), pgm.size() + 5)},
      {"PPM cut short", Cut(Pnm("P6\n3 2\n255\n", 3, 2), pgm.size() + 17)},
      {"PGM header alone", Pnm("P5\n3 2\n255", 0, 0)},
      {"PGM text", {'P', '2', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', '7', ' ', '9', '\n'}},
      {"PPM text",
       {'P', '3', ' ', '1', ' ', '1', ' ', '2', '5', '5', ' ', '1', ' ', '2', ' ', '3'}},
      // Qt refuses these, or reads them otherwise.
      {"PGM without white space after its magic", Pnm("P5#\n3 2\n255\n", 3, 2)},
      {"PGM with a comment ended by CR alone", Pnm("P5\n#\r3 2\n255\n", 3, 2)},
      {"PGM pixels right after the maximum", Pnm("P5\n3 2\n255", 3, 2, 1)},
      {"PGM wider than Qt reads", Pnm("P5\n32768 1\n255\n", 32768, 1)},
      {"PGM of width 0", Pnm("P5\n0 2\n255\n", 0, 0, 4)},
      {"not a picture", {'h', 'e', 'l', 'l', 'o'}},
      {"nothing", {}},
  };
  for (const auto& c : cases) ExpectDeclined(c.name, c.file);
}

// Every reader and the command line tell a file's kind by these bytes alone; a signature
// cut short is no kind, and a PGM or PPM needs its white space (Qt's reader does).
TEST(OwnReader, TellsPngPnmAndJpegByTheirFirstBytes) {
  using pictures::TFileKind;
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes pngAndMore = png;
  pngAndMore.push_back(0);
  const struct {
    const char* name;
    Bytes head;
    TFileKind kind;
  } cases[] = {
      {"the PNG signature", png, TFileKind::kPng},
      {"the PNG signature and more", pngAndMore, TFileKind::kPng},
      {"the PNG signature but its last byte", Bytes(png.begin(), png.end() - 1), TFileKind::kOther},
      {"a PNG signature with a line feed for its CR",
       {0x89, 'P', 'N', 'G', '\n', '\n', 0x1A, '\n'},
       TFileKind::kOther},
      {"P5 and a line feed", {'P', '5', '\n'}, TFileKind::kPnm},
      {"P6 and a tab", {'P', '6', '\t', '3'}, TFileKind::kPnm},
      {"P6 and a CR", {'P', '6', '\r'}, TFileKind::kPnm},
      {"P5 alone", {'P', '5'}, TFileKind::kOther},
      {"P5 and a comment", {'P', '5', '#'}, TFileKind::kOther},
      {"P2, a PGM in text", {'P', '2', ' '}, TFileKind::kOther},
      {"P4, a bitmap", {'P', '4', ' '}, TFileKind::kOther},
      {"a JPEG's start", {0xFF, 0xD8, 0xFF}, TFileKind::kJpeg},
      {"a JPEG's start and a marker", {0xFF, 0xD8, 0xFF, 0xE0}, TFileKind::kJpeg},
      {"FF D8 alone", {0xFF, 0xD8}, TFileKind::kOther},
      {"FF D8 and no marker", {0xFF, 0xD8, 0x00}, TFileKind::kOther},
      {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0}, TFileKind::kOther},
      {"one byte", {'P'}, TFileKind::kOther},
      {"nothing", {}, TFileKind::kOther},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pictures::FileKindOf(c.head.data(), c.head.size()), c.kind) << c.name;
  // The length claims 8 bytes, so the null pointer has to be noticed by itself; checking the
  // length would not be enough.
  EXPECT_EQ(pictures::FileKindOf(nullptr, 8), TFileKind::kOther);
}

// 16-bit samples at the edges of rounding, each narrowed by the core's rule: in PNGs as
// Qt narrows them, in PGMs and PPMs too (where Qt's own reader truncates).
TEST(OwnReader, NarrowsSixteenBitSamplesByTheCoresRule) {
  // The values lie around the points where rounding turns. As v * 255 / 65535, 0x0080 is 0.498 and
  // 0x0081 is 0.502; 0x7FFF and 0x8000 lie on either side of 127.5, 0xFF7E and 0xFF7F on either
  // side of 254.5.
  const std::uint16_t edges[] = {0x0000, 0x0080, 0x0081, 0x00FF, 0x0100, 0x7F7F,
                                 0x7FFF, 0x8000, 0xFF7E, 0xFF7F, 0xFFFE, 0xFFFF};
  // This is the number of edges, and the PGM and PPM headers below spell the same 12, so a new
  // edge changes all three.
  constexpr int kWidth = 12;
  Bytes samples;
  for (const std::uint16_t v : edges)
    samples.insert(samples.end(), {std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)});
  Bytes rgb;  // each pixel's red the edge, green and blue the next ones
  for (int x = 0; x < kWidth; ++x)
    for (int c = 0; c < 3; ++c) {
      // The index wraps at the end: the last pixel has 0xFFFF for red, then 0x0000 and 0x0080.
      // Channels that differ show a reader that swaps or shifts them.
      const std::uint16_t v = edges[(x + c) % kWidth];
      rgb.insert(rgb.end(), {std::uint8_t(v >> 8), std::uint8_t(v & 0xFF)});
    }
  const std::string pgm = "P5\n12 1\n65535\n";
  const std::string ppm = "P6\n12 1\n65535\n";
  const struct {
    const char* name;
    Bytes file;
    int channels;
  } cases[] = {
      {"PNG grey", WritePngOf({"", PNG_COLOR_TYPE_GRAY, 16}, kWidth, 1, false, samples), 1},
      {"PNG RGB", WritePngOf({"", PNG_COLOR_TYPE_RGB, 16}, kWidth, 1, false, rgb), 3},
      {"PNG RGB, interlaced", WritePngOf({"", PNG_COLOR_TYPE_RGB, 16}, kWidth, 1, true, rgb), 3},
      {"PGM", Inserted(Bytes(pgm.begin(), pgm.end()), pgm.size(), samples), 1},
      {"PPM", Inserted(Bytes(ppm.begin(), ppm.end()), ppm.size(), rgb), 3},
  };
  // Every 16-bit value, as Qt narrows it in its PNGs: grey, and colours under alpha 0.
  Bytes every;
  Bytes everyUnderNoAlpha;
  // The counter is wider than 16 bits because a 16-bit one would wrap to 0 after 0xFFFF and the
  // loop would not end. The 65536 values fill a picture of 256 x 256.
  for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
    const auto high = std::uint8_t(v >> 8);
    const auto low = std::uint8_t(v & 0xFF);
    every.insert(every.end(), {high, low});
    // Red and blue hold the value, green the same two bytes swapped, and alpha is 0, so green too
    // runs through all values, in another order.
    everyUnderNoAlpha.insert(everyUnderNoAlpha.end(), {high, low, low, high, high, low, 0, 0});
  }
  ExpectAsQtReadsIt("every 16-bit grey",
                    WritePngOf({"", PNG_COLOR_TYPE_GRAY, 16}, 256, 256, false, every));
  ExpectAsQtReadsIt(
      "every 16-bit colour under alpha 0",
      WritePngOf({"", PNG_COLOR_TYPE_RGB_ALPHA, 16}, 256, 256, false, everyUnderNoAlpha));
  // Another maximum, by the same rule: 333 and 500 of 1000 are 84.9 and 127.5.
  const std::string thousand = "P5\n4 1\n1000\n";
  Bytes ofAThousand(thousand.begin(), thousand.end());
  // The samples are 0, 333 (0x014D), 500 (0x01F4) and 1000 (0x03E8), big-endian. The second must
  // come out as 85 and the third as 128, so a half goes up.
  ofAThousand.insert(ofAThousand.end(), {0, 0, 0x01, 0x4D, 0x01, 0xF4, 0x03, 0xE8});
  TImage scaled;
  ASSERT_TRUE(
      pictures::ReadOwnFormat(ofAThousand.data(), ofAThousand.size(), TUse::kColours, scaled));
  EXPECT_EQ(Bytes(scaled.view.pixels, scaled.view.pixels + 4), (Bytes{0, 85, 128, 255}));
  for (const auto& c : cases)
    for (const TUse use : kBothUses) {
      SCOPED_TRACE(std::string(c.name) + ", for " + UseName(use));
      TImage picture;
      bool moreThan8Bits = false;
      ASSERT_TRUE(
          pictures::ReadOwnFormat(c.file.data(), c.file.size(), use, picture, &moreThan8Bits));
      EXPECT_TRUE(moreThan8Bits);
      for (int x = 0; x < kWidth; ++x) {
        // A TColor has red in its lowest byte, then green, then blue. Multiplying by 0x010101
        // copies a grey into all three; the RGB pixels take the next two edges for green and blue,
        // wrapping as they were written.
        const pz::TColor expected =
            c.channels == 1 ? pz::Narrow16(edges[x]) * 0x010101
                            : pz::Narrow16(edges[x]) | pz::Narrow16(edges[(x + 1) % kWidth]) << 8 |
                                  pz::Narrow16(edges[(x + 2) % kWidth]) << 16;
        EXPECT_EQ(pz::PixelAt(picture.view, picture.view.Row(0), x), expected) << "pixel " << x;
      }
    }
}

// A 16-bit RGB PNG's transparent colour (tRNS): compared at 16 bits, its pixels get alpha
// 0, the others keep their colours. Qt reads three samples of such a file as four,
// shifting every pixel after the first.
TEST(OwnReader, ReadsTheTransparentColourOfASixteenBitRgbPng) {
  // The four pixels are (0x1000, 0x2000, 0x3000), (1, 1, 1), (1, 1, 2) and (0x7000, 0x8000,
  // 0x9000). The second is the transparent colour. The third narrows to the same black but differs
  // at 16 bits, so it has to stay opaque.
  const Bytes rgb = {0x10, 0, 0x20, 0, 0x30, 0, 0,    1, 0,    1, 0,    1,
                     0,    1, 0,    1, 0,    2, 0x70, 0, 0x80, 0, 0x90, 0};
  const Bytes file = WritePngOf({"", PNG_COLOR_TYPE_RGB, 16, {}, {}, true}, 4, 1, false, rgb);
  for (const TUse use : kBothUses) {
    SCOPED_TRACE(UseName(use));
    TImage picture;
    ASSERT_TRUE(pictures::ReadOwnFormat(file.data(), file.size(), use, picture));
    ASSERT_EQ(picture.view.format, pz::TPixelFormat::kBgra32);
    const Bytes bgra(picture.view.pixels, picture.view.pixels + 16);
    // Bytes go blue, green, red, alpha. The last pixel's blue, 0x9000 = 36864, is 143.4 after
    // scaling and so 0x8F, not the 0x90 that dropping the low byte would give.
    EXPECT_EQ(bgra,
              (Bytes{0x30, 0x20, 0x10, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x8F, 0x80, 0x70, 0xFF}));
  }
}

// A grey PNG's transparent grey (tRNS) keeps its stored value, which the census counts;
// Qt makes it transparent black. Everything else as Qt reads it.
TEST(OwnReader, KeepsTheStoredGreyOfATransparentOne) {
  for (const int depth : {2, 8}) {
    // Every grey the depth has, the tRNS one (1) among them.
    const int greys = 1 << depth;
    Bytes samples;
    PngKind kind{"", PNG_COLOR_TYPE_GRAY, depth, {}, {}, true};
    // At depth 2 each row is a single pixel, whose value stands in the top two bits of its byte:
    // grey 3 is 0xC0.
    for (int i = 0; i < greys; ++i) samples.push_back(std::uint8_t(depth == 8 ? i : i << 6));
    // 8-bit greys lie in one row of 256, 2-bit greys in one column of 4, so that each of the
    // latter has a byte of its own and needs no packing.
    const int width = depth == 8 ? 256 : 1;
    const int height = depth == 8 ? 1 : greys;
    const Bytes file = WritePngOf(kind, width, height, false, samples);
    for (const TUse use : kBothUses) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", for " + UseName(use));
      TImage own;
      ASSERT_TRUE(pictures::ReadOwnFormat(file.data(), file.size(), use, own));
      const TImage qt = ThroughQt(file, use);
      ASSERT_EQ(own.view.format, pz::TPixelFormat::kBgra32);
      ASSERT_EQ(qt.view.format, pz::TPixelFormat::kBgra32);
      for (int i = 0; i < greys; ++i) {
        // Grey i is found by column at depth 8 and by row at depth 2, with four bytes a pixel in
        // both pictures.
        const std::uint8_t* a = own.view.Row(depth == 8 ? 0 : i) + (depth == 8 ? 4 * i : 0);
        const std::uint8_t* b = qt.view.Row(depth == 8 ? 0 : i) + (depth == 8 ? 4 * i : 0);
        // Stored greys are stretched to the full byte: 0, 85, 170 and 255 at depth 2, the value
        // itself at depth 8. The transparent one at depth 2 must therefore be 85 with alpha 0.
        const int grey = i * 255 / (greys - 1);
        EXPECT_EQ(a[0], grey) << i;
        EXPECT_EQ(a[1], grey) << i;
        EXPECT_EQ(a[2], grey) << i;
        EXPECT_EQ(a[3], i == 1 ? 0 : 0xFF) << i;
        // For the transparent grey the colours of the two readers differ, so just the alpha of
        // Qt's pixel is checked there.
        if (i != 1) {
          EXPECT_EQ(std::memcmp(a, b, 4), 0) << i;
        } else {
          EXPECT_EQ(b[3], 0) << "Qt's is transparent too";
        }
      }
    }
  }
}

}  // namespace
