// A JPEG file reduced as libjpeg decodes its rows, read from the file a block at a time:
// the photograph is never whole in memory, and no Qt is needed.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/exif.h"
#include "own_formats.h"
#include "platform/errors.h"

namespace pictures::own {

namespace {

struct TJpegFile {
  jpeg_error_mgr errors;  // first: libjpeg hands this back as its error manager
  jpeg_source_mgr source;
  std::jmp_buf jump;
  bool complained = false;  // a warning: data libjpeg had to guess at
  platform::TFileReadStream* file = nullptr;
  std::exception_ptr raised;  // what reading the file raised, raised again after libjpeg
  std::uint8_t buffer[1 << 16];
};

TJpegFile& FileOf(j_common_ptr info) {
  return *reinterpret_cast<TJpegFile*>(info->err);
}

void OnError(j_common_ptr info) {
  std::longjmp(FileOf(info).jump, 1);
}
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) FileOf(info).complained = true;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The next block of the file; at its end an end of image, as libjpeg's own file source
// gives, and a complaint: the file is cut short.
boolean FillInput(j_decompress_ptr info) {
  TJpegFile& f = FileOf(reinterpret_cast<j_common_ptr>(info));
  std::size_t read = 0;
  try {
    read = f.file->Read(f.buffer, sizeof f.buffer);
  } catch (...) {
    f.raised = std::current_exception();
  }
  if (read == 0) {
    f.complained = true;
    f.buffer[0] = 0xFF;
    f.buffer[1] = JPEG_EOI;
    read = 2;
  }
  f.source.next_input_byte = f.buffer;
  f.source.bytes_in_buffer = read;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  jpeg_source_mgr& source = *info->src;
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    FillInput(info);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

struct TDecoder {
  explicit TDecoder(platform::TFileReadStream& file) {
    f.file = &file;
    info.err = jpeg_std_error(&f.errors);
    f.errors.error_exit = OnError;
    f.errors.emit_message = OnMessage;
    jpeg_create_decompress(&info);
    f.source.init_source = InitSource;
    f.source.fill_input_buffer = FillInput;
    f.source.skip_input_data = SkipInput;
    f.source.resync_to_restart = jpeg_resync_to_restart;
    f.source.term_source = TermSource;
    info.src = &f.source;
  }
  ~TDecoder() { jpeg_destroy_decompress(&info); }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  jpeg_decompress_struct info{};
  TJpegFile f{};
};

// libjpeg reports errors by longjmp to the functions below, so nothing in them may need a
// destructor. False on such an error.
bool ReadHeader(TDecoder& decoder) {
  if (setjmp(decoder.f.jump)) return false;
  jpeg_save_markers(&decoder.info, JPEG_APP0 + 1, 0xFFFF);
  return jpeg_read_header(&decoder.info, TRUE) == JPEG_HEADER_OK;
}

bool Start(TDecoder& decoder) {
  if (setjmp(decoder.f.jump)) return false;
  return jpeg_start_decompress(&decoder.info) == TRUE;
}

bool ReadRow(TDecoder& decoder, std::uint8_t* pixels) {
  if (setjmp(decoder.f.jump)) return false;
  JSAMPROW rows[1] = {pixels};
  return jpeg_read_scanlines(&decoder.info, rows, 1) == 1;
}

bool Finish(TDecoder& decoder) {
  if (setjmp(decoder.f.jump)) return false;
  return jpeg_finish_decompress(&decoder.info) == TRUE;
}

// The orientation the picture's EXIF data gives, from the first APP1 segment as Qt's reader
// takes it (1, as stored, when there is none).
int OrientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1)
      return pz::ExifOrientation({marker->data, marker->data_length});
  return 1;
}

}  // namespace

bool ReduceJpeg(platform::TFileReadStream& file, Orientation orientation,
                const pz::TReduceOptions& options, pz::TImage& levels) {
  TDecoder decoder(file);
  jpeg_decompress_struct& info = decoder.info;
  const auto rethrow = [&] {
    if (decoder.f.raised) std::rethrow_exception(decoder.f.raised);
  };
  const bool header = ReadHeader(decoder);
  rethrow();
  if (!header || decoder.f.complained) return false;
  const std::int64_t width = info.image_width, height = info.image_height;
  if (width * height > pz::kMaxReadPixels) throw platform::OverTheReadCap(width, height);
  // Qt's reader gives grey pictures as grey bytes and every other 3-channel one as RGB.
  pz::TPixelFormat format = pz::TPixelFormat::kBgra32;
  if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
    format = pz::TPixelFormat::kGrey8;
  } else if (info.num_components == 3 &&
             (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
    info.out_color_space = JCS_EXT_BGRA;
  } else {
    return false;
  }
  // A progressive file keeps every coefficient until its last scan: left to the reader of
  // the whole picture.
  if (info.data_precision != 8 || info.progressive_mode) return false;
  const pz::TTurn stored =
      orientation == Orientation::kUpright ? pz::TurnOfExif(OrientationOf(info)) : pz::TTurn{};
  pz::TReduceRows reduce;
  if (!reduce
           .Start(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), options,
                  stored)
           .Ok() ||
      !reduce.Resamples())
    return false;
  const bool started = Start(decoder);
  rethrow();
  if (!started || info.output_width != info.image_width || info.output_height != info.image_height)
    return false;
  std::vector<std::uint8_t> pixels;
  try {
    pixels.resize(static_cast<std::size_t>(width) * 4);
  } catch (const std::bad_alloc&) {
    throw platform::Error(pz::TCode::kOutOfResources);
  }
  const pz::TPixelView row{pixels.data(), static_cast<std::int32_t>(width), 1, 0, format};
  for (std::int64_t y = 0; y < height; ++y) {
    const bool read = ReadRow(decoder, pixels.data());
    rethrow();
    if (!read || decoder.f.complained || !reduce.Take(row)) return false;
  }
  const bool finished = Finish(decoder);
  rethrow();
  if (!finished || decoder.f.complained) return false;
  return reduce.Finish(&levels).Ok();
}

}  // namespace pictures::own
