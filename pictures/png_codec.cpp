/*
 * Decodes and encodes PNG pictures row by row through libpng, turning its error jumps into return
 * values. Decoding takes Open, Start, ReadRows and ReadEnd in that order; encoding takes Start,
 * Row for each line from the top, then Finish. Each such step runs a free function that sets its
 * own jump point, because jumping into a function that has already returned is undefined. The
 * heap-held state gives libpng's callbacks a fixed address, and an exception caught in a read or
 * write callback waits there until libpng has been left, then is thrown again.
 */
#include "pictures/png_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>

namespace pictures {

// libpng reports errors by longjmp to the function that set the jump. So every function
// here that sets one keeps nothing that needs a destructor, calls back only between
// libpng's calls, and returns false on such an error.

struct TPngDecoder::TState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // The source: bytes in memory, or read.
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  // Never passes size, so size - at in ReadIn cannot wrap around.
  std::size_t at = 0;
  // When empty, the bytes in memory are the source.
  TRead read;
  std::exception_ptr raised;  // what read raised, again once libpng is done
  TPngLimits limits;
  std::int32_t height = 0;
  int passes = 1;
  bool complained = false;
  char message[256] = {};  // libpng's error, held without an allocation
};

namespace {

using TState = TPngDecoder::TState;

// Must not return, since libpng cannot go on after an error. The copy stops one short of the
// zeroed buffer's end, so a message of 300 characters is cut to 255 and still terminated.
void OnReadError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TState*>(png_get_error_ptr(png));
  state->complained = true;
  std::strncpy(state->message, message, sizeof state->message - 1);
  png_longjmp(png, 1);
}

void OnReadWarning(png_structp png, png_const_charp) {
  static_cast<TState*>(png_get_error_ptr(png))->complained = true;
}

// Delivers exactly length bytes or fails; there are no short reads. With size 10 and at 8, a
// request for 4 bytes copies nothing, leaves at as it is and ends in png_error.
void ReadIn(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<TState*>(png_get_io_ptr(png));
  bool read = false;
  if (!state->read) {
    read = length <= state->size - state->at;
    if (read) {
      std::memcpy(data, state->bytes + state->at, length);
      state->at += length;
    }
  } else {
    try {
      read = state->read(data, length);
    } catch (...) {
      state->raised = std::current_exception();
    }
  }
  // Outside the handler: a longjmp out of it would never end the exception.
  if (!read) png_error(png, "Read Error");
}

bool ReadHeader(TState& state, TPngHeader& header) {
  png_structp png = state.png;
  png_infop info = state.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int depth = 0;
  int type = 0;
  png_get_IHDR(png, info, &header.width, &header.height, &depth, &type, nullptr, nullptr, nullptr);
  header.depth = depth;
  header.colour = static_cast<TPngColour>(type);
  png_colorp palette = nullptr;
  int count = 0;
  // The palette and alphas that libpng hands out belong to its info struct, so they are copied
  // into the header, which can then outlive the decoder.
  if (png_get_PLTE(png, info, &palette, &count) != 0 && palette != nullptr) {
    header.paletteCount = std::clamp(count, 0, 256);
    for (int i = 0; i < header.paletteCount; ++i)
      header.palette[i] = {palette[i].red, palette[i].green, palette[i].blue};
  }
  header.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (header.transparency) {
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0) {
      if (type == PNG_COLOR_TYPE_PALETTE && alphas != nullptr) {
        header.alphaCount = alphaCount;
        if (alphaCount > 0 && alphaCount <= 256)
          std::memcpy(header.alphas, alphas, static_cast<std::size_t>(alphaCount));
      }
      // For grey and RGB pictures tRNS names one transparent colour instead of a list of alphas.
      // Its samples are in the file's own bit depth, before any transform.
      if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB) && key != nullptr) {
        header.keyed = true;
        header.keyGrey = key->gray;
        header.keyRed = key->red;
        header.keyGreen = key->green;
        header.keyBlue = key->blue;
      }
    }
  }
  header.colourSpace = png_get_valid(png, info, PNG_INFO_iCCP | PNG_INFO_cHRM) != 0;
  return true;
}

bool StartRows(png_structp png, png_infop info, const TPngTransforms& transforms,
               std::size_t& rowBytes, int& passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (transforms.expand) png_set_expand(png);
  if (transforms.scale16) png_set_scale_16(png);
  if (transforms.greyToRgb) png_set_gray_to_rgb(png);
  if (transforms.stripAlpha) png_set_strip_alpha(png);
  if (transforms.swap16) png_set_swap(png);
  if (transforms.bgr) png_set_bgr(png);
  if (transforms.filler) png_set_filler(png, transforms.fillerValue, PNG_FILLER_AFTER);
  if (transforms.packing) png_set_packing(png);
  // Gives 7 passes for an interlaced file and 1 otherwise. It has to come before
  // png_read_update_info, which fixes the transforms and the row layout.
  passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Asked for after the update, so the size includes the transforms: a row of 100 RGB pixels at 8
  // bits takes 300 bytes, but 400 with a filler.
  rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadEveryRow(png_structp png, std::int32_t height, int passes,
                  const TPngDecoder::TRowAt& rowAt, const TPngDecoder::TRowRead& rowRead) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Every pass goes over the full height, so 7 passes over 10 rows make 70 calls of rowAt.
  for (int pass = 0; pass < passes; ++pass)
    for (std::int32_t y = 0; y < height; ++y) {
      // In an interlaced file a pass writes only its own pixels into the row, so rowAt must give
      // back the row as the earlier passes left it.
      png_read_row(png, rowAt(pass, y), nullptr);
      // A refusal by rowRead ends the reading like an error, but leaves no libpng message.
      if (rowRead && !rowRead(pass, y)) return false;
    }
  return true;
}

bool ReadToEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Reads the chunks after the picture data up to IEND; without an info struct to fill, their
  // contents are not kept.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

// The bytes are not copied and must stay valid while the decoder reads.
TPngDecoder::TPngDecoder(const std::uint8_t* bytes, std::size_t size, const TPngLimits& limits)
    : state_(std::make_unique<TState>()) {
  state_->bytes = bytes;
  state_->size = size;
  state_->limits = limits;
}

TPngDecoder::TPngDecoder(TRead read, const TPngLimits& limits)
    : state_(std::make_unique<TState>()) {
  state_->read = std::move(read);
  state_->limits = limits;
}

TPngDecoder::~TPngDecoder() {
  png_destroy_read_struct(&state_->png, state_->info ? &state_->info : nullptr, nullptr);
}

// Always returns false, so that a step can end in "done || Failed()". If the read callback raised
// something, that is thrown instead; the exchange clears it, so it is raised only once.
bool TPngDecoder::Failed() {
  complained_ = complained_ || state_->complained;
  error_ = state_->message;
  if (state_->raised) std::rethrow_exception(std::exchange(state_->raised, nullptr));
  return false;
}

// Call it once, before the other steps, as it creates the structs they use.
TPngOpen TPngDecoder::Open(TPngHeader& header) {
  TState& state = *state_;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnReadError, OnReadWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  // Covers both allocations, since info stays null when png could not be made.
  if (state.info == nullptr) return TPngOpen::kNoMemory;
  png_set_read_fn(state.png, &state, ReadIn);
  // A side beyond this limit is an error inside libpng and gives kBroken, while too many pixels
  // give kOverTheCap below.
  png_set_user_limits(state.png, state.limits.side, state.limits.side);
  const bool read = ReadHeader(state, header);
  complained_ = state.complained;
  if (!read) {
    Failed();
    return TPngOpen::kBroken;
  }
  // Multiplied in 64 bits: 70000 by 70000 is 4.9 billion, more than 32 bits hold. The header is
  // already filled when the cap is reported.
  if (std::int64_t{header.width} * header.height > state.limits.pixels)
    return TPngOpen::kOverTheCap;
  return TPngOpen::kRead;
}

bool TPngDecoder::Start(const TPngTransforms& transforms, std::size_t& rowBytes, int& passes) {
  const bool started = StartRows(state_->png, state_->info, transforms, rowBytes, passes);
  state_->height = static_cast<std::int32_t>(png_get_image_height(state_->png, state_->info));
  state_->passes = passes;
  complained_ = state_->complained;
  return started || Failed();
}

bool TPngDecoder::ReadRows(const TRowAt& rowAt, const TRowRead& rowRead) {
  const bool read = ReadEveryRow(state_->png, state_->height, state_->passes, rowAt, rowRead);
  complained_ = state_->complained;
  return read || Failed();
}

bool TPngDecoder::ReadEnd() {
  const bool read = ReadToEnd(state_->png);
  complained_ = state_->complained;
  return read || Failed();
}

// The encoder

namespace {

// libpng's errors end the write without a word on stderr; the caller reports them.
void OnWriteError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void OnWriteWarning(png_structp, png_const_charp) {}

}  // namespace

// Where libpng's output goes, and the first error the callback raised.
struct TPngEncoder::TState {
  TPngFormat format;
  TPngWrite write;
  std::exception_ptr raised;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_color palette[256] = {};
  int paletteCount = 0;
};

namespace {

void WriteOut(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<TPngEncoder::TState*>(png_get_io_ptr(png));
  try {
    state->write(data, length);
  } catch (...) {
    state->raised = std::current_exception();
  }
  // Outside the handler: a longjmp out of it would never end the exception.
  if (state->raised) png_error(png, "write failed");
}
// Does nothing, but is needed: given a null flush function, libpng would use its default, which
// takes the io pointer for a FILE.
void Flush(png_structp) {}

bool StartWrite(png_structp png, png_infop info, const TPngFormat& format, png_colorp palette,
                int paletteCount) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Set before png_set_IHDR, which checks the sides against these limits.
  png_set_user_limits(png, kPngLongestSide, kPngLongestSide);
  png_set_IHDR(png, info, static_cast<png_uint_32>(format.width),
               static_cast<png_uint_32>(format.height), format.depth,
               static_cast<int>(format.colour), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Any other filter value leaves the choice to libpng, as a negative level does for the
  // compression.
  if (format.filter == TPngFilter::kNone)
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (format.filter == TPngFilter::kSub) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  if (format.level >= 0) png_set_compression_level(png, format.level);
  // A buffer of 1 MiB makes for fewer, larger IDAT chunks and so fewer calls of the write
  // callback.
  png_set_compression_buffer_size(png, 1 << 20);
  // Comes after the IHDR, whose depth bounds the palette: 16 entries at 4 bits.
  if (paletteCount > 0) png_set_PLTE(png, info, palette, paletteCount);
  png_write_info(png, info);
  return true;
}

bool WriteRow(png_structp png, const std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool EndWrite(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

// What the step did, the callback's exception raised again.
bool Rethrown(TPngEncoder::TState& state, bool done) {
  if (state.raised) std::rethrow_exception(std::exchange(state.raised, nullptr));
  return done;
}

}  // namespace

TPngEncoder::TPngEncoder(const TPngFormat& format, TPngWrite write)
    : state_(std::make_unique<TState>()) {
  TState& state = *state_;
  state.format = format;
  state.write = std::move(write);
  state.paletteCount = std::clamp(format.paletteCount, 0, 256);
  for (int i = 0; i < state.paletteCount; ++i)
    state.palette[i] = {format.palette[i].red, format.palette[i].green, format.palette[i].blue};
  // A failed allocation is not reported here; info stays null and Start returns false.
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnWriteError, OnWriteWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info != nullptr) png_set_write_fn(state.png, &state, WriteOut, Flush);
}

TPngEncoder::~TPngEncoder() {
  png_destroy_write_struct(&state_->png, state_->info ? &state_->info : nullptr);
}

bool TPngEncoder::Start() {
  TState& state = *state_;
  if (state.info == nullptr) return false;
  return Rethrown(
      state, StartWrite(state.png, state.info, state.format, state.palette, state.paletteCount));
}

// Needs a Start that returned true, as the structs are not checked again here or in Finish.
bool TPngEncoder::Row(const std::uint8_t* row) {
  return Rethrown(*state_, WriteRow(state_->png, row));
}

bool TPngEncoder::Finish() {
  return Rethrown(*state_, EndWrite(state_->png, state_->info));
}

// Stops at the first failure, by which time write may already have received part of the file. The
// pointer from row(y) is used only until that row is written, so one buffer can serve all rows.
bool WritePngRows(const TPngFormat& format, const TPngRow& row, const TPngWrite& write,
                  const TPngRowDone& rowDone) {
  TPngEncoder encoder(format, write);
  if (!encoder.Start()) return false;
  for (std::int32_t y = 0; y < format.height; ++y) {
    if (!encoder.Row(row(y))) return false;
    if (rowDone) rowDone();
  }
  return encoder.Finish();
}

}  // namespace pictures
