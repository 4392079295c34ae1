#include "pictures/jpeg_reduce.h"

#include <QBuffer>
#include <condition_variable>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/exif.h"
#include "core/greys.h"
#include "pictures/picture_checks.h"
#include "pictures/signatures.h"
#include "platform/file_stream.h"

namespace pictures {

namespace {

// Larger files are left to Qt's reader, which reads from the file as it goes.
constexpr std::int64_t kMaxJpegBytes = std::int64_t{256} << 20;

// Rows of luminance between the decoding thread and the dither: a ring of kSlots rows.
class TPipe final : public pz::TLuminanceRows {
 public:
  static constexpr int kSlots = 32;

  explicit TPipe(int width) : width_(static_cast<std::size_t>(width)), ring_(kSlots * width_) {}

  // The dither's side: row y once it is made, nullptr when none will come. Rows before y
  // are done with.
  const float* Row(std::int32_t y) override {
    std::unique_lock lock(mutex_);
    taken_ = y;
    changed_.notify_all();
    changed_.wait(lock, [&] { return made_ > y || ended_; });
    return made_ > y ? At(y) : nullptr;
  }

  // The decoder's side: where row y goes once the dither is done with the row that was
  // there, or nullptr when the dither takes no more.
  float* Slot(int y) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return y < taken_ + kSlots || stopped_; });
    return stopped_ ? nullptr : At(y);
  }
  void Made(int y) {
    const std::lock_guard lock(mutex_);
    made_ = y + 1;
    changed_.notify_all();
  }
  // No more rows come (the decoder ended or failed) / are taken (the dither ended).
  void End() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  float* At(int y) { return ring_.data() + static_cast<std::size_t>(y % kSlots) * width_; }

  std::size_t width_;
  std::vector<float> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int made_ = 0;   // rows the decoder has made
  int taken_ = 0;  // the row the dither works on
  bool ended_ = false;
  bool stopped_ = false;
};

struct TJpegError {
  jpeg_error_mgr manager;  // first: libjpeg hands this back as its error manager
  std::jmp_buf jump;
  bool complained = false;  // a warning: data libjpeg had to guess at
};

void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1);
}
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<TJpegError*>(info->err)->complained = true;
}

struct TDecoder {
  TDecoder(const platform::TFileBytes& bytes) {
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnError;
    error.manager.emit_message = OnMessage;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  }
  ~TDecoder() { jpeg_destroy_decompress(&info); }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  jpeg_decompress_struct info{};
  TJpegError error{};
};

// The orientation the picture's EXIF data gives, from the first APP1 segment as Qt's reader
// takes it (1, as stored, when there is none).
int OrientationOf(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1)
      return pz::ExifOrientation({marker->data, marker->data_length});
  return 1;
}

// libjpeg reports errors by longjmp to the functions below, so nothing in them may need a
// destructor. False on such an error.
bool ReadHeader(TDecoder& decoder) {
  if (setjmp(decoder.error.jump)) return false;
  jpeg_save_markers(&decoder.info, JPEG_APP0 + 1, 0xFFFF);
  return jpeg_read_header(&decoder.info, TRUE) == JPEG_HEADER_OK;
}

bool Start(TDecoder& decoder) {
  if (setjmp(decoder.error.jump)) return false;
  return jpeg_start_decompress(&decoder.info) == TRUE;
}

// Decodes every row into the pipe, as luminance. False on an error or a warning.
bool DecodeRows(TDecoder& decoder, TPipe& pipe, std::uint8_t* pixels, pz::TPixelFormat format) {
  if (setjmp(decoder.error.jump)) return false;
  jpeg_decompress_struct& info = decoder.info;
  const pz::TPixelView row{pixels, static_cast<std::int32_t>(info.output_width), 1, 0, format};
  JSAMPROW rows[1] = {pixels};
  for (JDIMENSION y = 0; y < info.output_height; ++y) {
    float* slot = pipe.Slot(static_cast<int>(y));
    if (slot == nullptr) return false;
    if (jpeg_read_scanlines(&info, rows, 1) != 1 || decoder.error.complained) return false;
    pz::LuminanceRow(row, 0, slot);
    pipe.Made(static_cast<int>(y));
  }
  jpeg_finish_decompress(&info);
  return !decoder.error.complained;
}

// The whole file when it is a JPEG small enough to hold, otherwise nothing.
platform::TFileBytes ReadJpeg(const std::string& fileName) {
  platform::TFileReadStream stream(fileName);
  if (stream.Size() > kMaxJpegBytes) return {};
  std::uint8_t head[3] = {};
  const std::size_t read = stream.Read(head, sizeof head);
  if (FileKindOf(head, read) != TFileKind::kJpeg) return {};
  stream.Seek(0);
  return stream.ReadAll();
}

// Whether the file is whole, as ReadImage checks it after Qt's reader (libjpeg may only
// warn).
bool Whole(const platform::TFileBytes& bytes) {
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  return buffer.open(QIODevice::ReadOnly) && MissingPart(buffer, "jpeg").empty();
}

}  // namespace

bool ReduceJpegFile(const std::string& fileName, Orientation orientation,
                    const pz::TReduceOptions& options, pz::TImage& out) {
  out = {};
  if (options.dither.keepSolid) return false;
  const platform::TFileBytes bytes = ReadJpeg(fileName);
  if (bytes.empty()) return false;
  TDecoder decoder(bytes);
  if (!ReadHeader(decoder)) return false;
  jpeg_decompress_struct& info = decoder.info;
  const auto width = static_cast<std::int32_t>(info.image_width);
  const auto height = static_cast<std::int32_t>(info.image_height);
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > pz::kMaxPixels ||
      !pz::OnlyDithers(options, width, height) ||
      (orientation == Orientation::kUpright && OrientationOf(info) != 1))
    return false;
  // Qt's reader gives grey pictures as grey bytes and every other 3-channel one as RGB.
  pz::TPixelFormat format = pz::TPixelFormat::kRgba32;
  if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
    format = pz::TPixelFormat::kGrey8;
  } else if (info.num_components == 3 &&
             (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
    info.out_color_space = JCS_EXT_RGBX;
  } else {
    return false;
  }
  if (info.data_precision != 8 || !Start(decoder) || info.output_width != info.image_width ||
      info.output_height != info.image_height)
    return false;
  try {
    pz::TImage levels = pz::NewImage(width, height, pz::TPixelFormat::kIndex8);
    if (levels.Null()) return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * 4);
    TPipe pipe(width);
    bool decoded = false;
    std::thread decoding([&] {
      try {
        decoded = DecodeRows(decoder, pipe, pixels.data(), format) && Whole(bytes);
      } catch (...) {
        decoded = false;
      }
      pipe.End();
    });
    // Whatever the dither does, the decoder is stopped and waited for before this returns.
    pz::TStatus status = pz::Fail(pz::TCode::kCancelled);
    try {
      status = pz::ToLevels(width, height, pipe, options.dither, levels.Pixels(), width);
    } catch (...) {
    }
    pipe.Stop();
    decoding.join();
    if (!status.Ok() || !decoded) return false;
    out = std::move(levels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {
    return false;  // no thread to be had
  }
}

}  // namespace pictures
