#include "pictures/clipboard.h"

#include <png.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "core/format.h"
#include "pictures/image_files.h"
#include "pictures/png_writer.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace pictures {

using platform::TBitmap;
using platform::TColor;

// The decoder reads red, green, blue and a zero byte straight into each TColor.
static_assert(std::endian::native == std::endian::little);

namespace {

// True when every pixel is one of the four grey levels or white; white tells whether
// white is among them.
bool FourGreys(const TBitmap& bitmap, bool& white, platform::THost& host) {
  white = false;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const TColor* line = bitmap.ScanLine(y);
    std::uint32_t known = 1;
    std::uint32_t whites = 0;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const TColor c = line[x];
      known &= pz::IsGreyOrWhite(c);
      whites |= static_cast<std::uint32_t>(c == platform::clWhite);
    }
    if (!known) return false;
    white = white || whites != 0;
    host.ProcessMessagesFor(bitmap.Width());
  }
  return true;
}

// libpng's errors end the read by longjmp to the function that set the jump; they are
// reported as a picture that cannot be read.
void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

struct TPngInput {
  const png_byte* data;
  std::size_t size;
  std::size_t at = 0;
};

void ReadIn(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<TPngInput*>(png_get_io_ptr(png));
  if (length > input->size - input->at) png_error(png, "truncated");
  std::memcpy(out, input->data + input->at, length);
  input->at += length;
}

// A libpng read struct, destroyed on every way out.
class TPngReader {
 public:
  TPngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~TPngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  bool Ready() const { return png && info; }

  png_structp png = nullptr;
  png_infop info = nullptr;
};

// libpng reports errors by longjmp to here, so nothing in these functions may need a
// destructor. They return false on such an error.
bool ReadHeader(png_structp png, png_infop info, std::int64_t& width, std::int64_t& height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  return true;
}

// Every kind of PNG becomes red, green, blue and a zero byte a pixel: a TColor.
bool ReadRows(png_structp png, png_infop info, TBitmap& bitmap, platform::THost& host) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);  // palettes and grey below 8 bits to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(bitmap.Width()) * 4) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(bitmap.ScanLine(y)), nullptr);
      host.ProcessMessagesFor(bitmap.Width());
    }
  }
  return true;
}

}  // namespace

QByteArray EncodePng(const TBitmap& bitmap, platform::THost& host) {
  QByteArray png;
  const TPngWrite append = [&](const std::uint8_t* data, std::size_t size) {
    png.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  };
  const TPngRowDone rowDone = [&] { host.ProcessMessagesFor(bitmap.Width()); };
  bool written = false;
  try {
    bool white = false;
    if (FourGreys(bitmap, white, host)) {
      written = WriteGreyPng(
          bitmap.Width(), bitmap.Height(), white,
          [&](int y, std::uint8_t* scratch) {
            const TColor* line = bitmap.ScanLine(y);
            // Greys and white only (FourGreys): the low byte is the grey byte.
            for (std::int32_t x = 0; x < bitmap.Width(); ++x)
              scratch[x] = static_cast<std::uint8_t>(line[x] & 0xFF);
            return static_cast<const std::uint8_t*>(scratch);
          },
          append, rowDone);
    } else {
      written = WriteRgbPng(
          bitmap.Width(), bitmap.Height(),
          [&](int y, std::uint8_t* rgb) {
            const TColor* line = bitmap.ScanLine(y);
            for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
              std::memcpy(rgb, &line[x], 3);  // red, green, blue: the low three bytes
              rgb += 3;
            }
          },
          append, rowDone);
    }
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
  // Writing to memory, libpng fails only for want of it.
  if (!written) throw platform::EOutOfMemory();
  return png;
}

std::optional<TBitmap> DecodePng(const QByteArray& png, platform::THost& host) {
  const auto* data = reinterpret_cast<const png_byte*>(png.constData());
  const auto size = static_cast<std::size_t>(png.size());
  if (FileKindOf(data, size) != TFileKind::kPng) return std::nullopt;
  TPngReader reader;
  if (!reader.Ready()) throw platform::EOutOfMemory();
  TPngInput input{data, size};
  png_set_read_fn(reader.png, &input, ReadIn);
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (!ReadHeader(reader.png, reader.info, width, height)) return std::nullopt;
  if (width * height > platform::kMaxBitmapPixels) throw platform::EOverThePixelCap();
  // The window shows its state before the raster's memory is taken.
  host.ProcessMessagesFor(1);
  TBitmap bitmap;
  bitmap.SetSizeUninitialized(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  if (!ReadRows(reader.png, reader.info, bitmap, host)) return std::nullopt;
  return bitmap;
}

void CopyToClipboard(const TBitmap& bitmap, platform::THost& host) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  if (!bitmap.HasPixels()) return;
  auto data = std::make_unique<QMimeData>();
  data->setData(kClipboardFormat, EncodePng(bitmap, host));
  clipboard->setMimeData(data.release());
}

std::optional<TBitmap> PasteFromClipboard(platform::THost& host) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return std::nullopt;
  if (data->hasFormat(kClipboardFormat)) return DecodePng(data->data(kClipboardFormat), host);
  const QImage image = ClipboardImage();
  if (image.isNull()) return std::nullopt;
  return FromQImage(image);
}

}  // namespace pictures
