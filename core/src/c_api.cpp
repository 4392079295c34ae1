// The C API: every call catches what C++ may throw and keeps its failure's text per
// thread; memory handed out comes from malloc.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/c_header.h"
#include "core/decode.h"
#include "core/encode.h"
#include "core/export.h"
#include "core/greys.h"
#include "core/inspect.h"
#include "core/layout.h"
#include "core/options.h"
#include "core/presets.h"
#include "core/reduce.h"
#include "core/version.h"
#include "pallarizer.h"

// The options behind the C API's opaque handle.
struct pz_reduce_options {
  // A new handle holds TReduceOptions' defaults; pz_reduce_options_set changes them one by one and
  // pz_reduce_image reads them.
  pz::TReduceOptions options;
};

namespace {

// Thread-local, so a failure on one thread cannot replace the text another is about to read.
// pz_last_error hands out a pointer into this string, so the pointer goes stale once a later call
// on the same thread writes here.
thread_local std::string lastError;

// Stores the text on success too, so the text of an earlier failure does not outlive the next call
// that reports.
int Report(const pz::TStatus& status) {
  lastError = status.text;
  return static_cast<int>(status.code);
}

// For arguments refused before Guard is entered: Invalid("layout") leaves the text "invalid
// argument: layout" and returns kInvalidArgument as an int.
int Invalid(const char* what) {
  return Report(pz::Fail(pz::TCode::kInvalidArgument, std::string("invalid argument: ") + what));
}

// Runs body, turning anything it throws into a status.
template <class Body>
int Guard(Body&& body) {
  // The body returns a TStatus rather than an int, so a PZ_RETURN_IF_FAILED inside it leaves only
  // the lambda, and Report here still records the failure. An exception must not cross into a C
  // caller.
  try {
    return Report(body());
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the std::exception one: bad_alloc derives from it and would
    // otherwise come out as an invalid argument.
    return Report(pz::Fail(pz::TCode::kOutOfResources));
  } catch (const std::exception& e) {
    return Report(pz::Fail(pz::TCode::kInvalidArgument, e.what()));
  } catch (...) {
    return Report(pz::Fail(pz::TCode::kInvalidArgument, "unknown error"));
  }
}

// A copy in malloc's memory, or null (and false) when it cannot be had.
bool Hand(const void* data, std::size_t size, void** out, std::size_t extra = 0) {
  *out = std::malloc(size + extra == 0 ? 1 : size + extra);
  // With size and extra both 0, one byte was asked for: malloc(0) may return null, which would
  // read here as being out of memory.
  if (*out == nullptr) return false;
  // An empty span or string view may have a null data pointer, which memcpy must not be given even
  // for a count of 0.
  if (size > 0) std::memcpy(*out, data, size);
  // The extra bytes are zeros after the data: the text "abc" with extra 1 takes four bytes, the
  // last its terminator.
  if (extra > 0) std::memset(static_cast<char*>(*out) + size, 0, extra);
  return true;
}

// Writes out and size together, after the copy has succeeded, so a failure leaves the cleared
// values the callers put there. Empty input still gives a non-null block, with size 0. The caller
// owns the block and releases it with pz_free.
pz::TStatus HandBytes(std::span<const std::uint8_t> bytes, uint8_t** out, size_t* size) {
  void* block = nullptr;
  if (!Hand(bytes.data(), bytes.size(), &block)) return pz::Fail(pz::TCode::kOutOfResources);
  *out = static_cast<uint8_t*>(block);
  *size = bytes.size();
  return pz::Ok();
}

// Adds a terminating NUL that no size counts; callers that also return a length take it from
// text.size().
pz::TStatus HandText(const std::string& text, char** out) {
  void* block = nullptr;
  if (!Hand(text.data(), text.size(), &block, 1)) return pz::Fail(pz::TCode::kOutOfResources);
  *out = static_cast<char*>(block);
  return pz::Ok();
}

bool LayoutOf(int layout, pz::TRawLayout& out) {
  // The C number goes to RawLayoutOf unchanged, so renumbering either constant would silently pick
  // the other layout without this check.
  static_assert(PZ_LAYOUT_RLE == 0 && PZ_LAYOUT_PACKED == 1);  // the choices' places
  return pz::RawLayoutOf(layout, out);
}

// Has to pass before View is built or a width is cast to size_t. pixelBytes is 4 for RGBA input
// and 1 for indexes.
bool ValidPicture(const uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                  size_t pixelBytes) {
  if (width < 0 || height < 0) return false;
  // An empty picture is accepted here with null pixels and whatever stride; what to do with it is
  // left to the library call that follows.
  if (width == 0 || height == 0) return true;
  // For RGBA, a width of 10 needs a stride of at least 40. The area is multiplied in 64 bits
  // because 65536 x 65536 is 4294967296, which does not fit in 32 and could slip under the limit.
  return pixels != nullptr && stride >= static_cast<size_t>(width) * pixelBytes &&
         std::int64_t{width} * height <= pz::kMaxPixels;
}

// Copies no pixels: the view points into the caller's buffer, which must stay alive for the whole
// call.
pz::TPixelView View(const uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                    pz::TPixelFormat format) {
  return {pixels, width, height, static_cast<std::ptrdiff_t>(stride), format};
}

// Serves pz_decode and pz_decode_indexes, which differ in the flag handed on to DecodeGreys.
int Decode(const uint8_t* file, size_t size, int32_t* width, int32_t* height, uint8_t** out,
           bool indexes) {
  // A null file is allowed with size 0, so an empty file gets the decoder's own verdict instead of
  // a complaint about a pointer.
  if ((file == nullptr && size > 0) || !width || !height || !out) return Invalid("null pointer");
  *out = nullptr;
  *width = *height = 0;
  return Guard([&] {
    pz::TImage raster;
    PZ_RETURN_IF_FAILED(pz::DecodeGreys({file, size}, raster, indexes));
    *width = raster.view.width;
    *height = raster.view.height;
    // Width and height are already set, so an image without pixels returns success with its size
    // given and out left null.
    if (raster.Null()) return pz::Ok();
    // HandBytes needs somewhere to put the byte count, but this call's signature has no place for
    // it.
    std::size_t ignored = 0;
    return HandBytes(raster.Bytes(), out, &ignored);
  });
}

// The three encoding calls meet here once their picture is checked. The outputs are cleared before
// the layout is looked at, so a bad layout leaves them null and 0.
int Encode(const pz::TPixelView& view, int layout, bool levels, uint8_t** file, size_t* size) {
  pz::TRawLayout rawLayout{};
  if (!file || !size) return Invalid("null pointer");
  *file = nullptr;
  *size = 0;
  if (!LayoutOf(layout, rawLayout)) return Invalid("layout");
  return Guard([&] {
    // The file is gathered in the sink's own memory and then copied into malloc's, so both copies
    // exist for a moment and the caller can release its own with pz_free.
    pz::TMemorySink sink;
    PZ_RETURN_IF_FAILED(levels ? pz::EncodeWithLevels(view, rawLayout, sink)
                               : pz::EncodeWithCensus(view, rawLayout, sink));
    return HandBytes(sink.bytes, file, size);
  });
}

// The C struct as the library's, false for a value out of its range.
bool LayoutFrom(const pz_layout* in, pz::TLayout& out) {
  // A null layout is refused like a bad value, so callers report "layout" for both and need no
  // null check of their own.
  if (!in) return false;
  // Last is inclusive: it is the highest number the field's enum may take, so a new enumerator
  // needs its limit raised below.
  const auto within = [](int value, int last) { return value >= 0 && value <= last; };
  // Ranges are checked before the casts, so no number outside them becomes an enum value. Taking 1
  // from stride_align makes its range 1 to kMaxStrideAlign: 1 becomes 0 and passes, 0 becomes -1
  // and is refused.
  if (!within(in->pack, 4) || !within(in->pixel_order, 1) || !within(in->scan, 2) ||
      !within(in->origin, 3) || !within(in->plane_order, 1) || !within(in->row_padding, 1) ||
      !within(in->stride_align - 1, pz::kMaxStrideAlign - 1))
    return false;
  out.pack = static_cast<pz::TPack>(in->pack);
  out.pixelOrder = static_cast<pz::TPixelOrder>(in->pixel_order);
  out.scan = static_cast<pz::TScan>(in->scan);
  out.origin = static_cast<pz::TOrigin>(in->origin);
  std::memcpy(out.codes, in->codes, 4);
  out.planeOrder = static_cast<pz::TPlaneOrder>(in->plane_order);
  out.rowPadding = static_cast<pz::TRowPadding>(in->row_padding);
  out.strideAlign = in->stride_align;
  // These rules tie fields together, so they come after the copy. An alignment of 4 passes with
  // kByte padding and fails with the other kind, while an alignment of 1 goes with either. On
  // false, out may already be filled and must not be used.
  return pz::CodesFit(out.pack, out.codes) &&
         (out.strideAlign == 1 || out.rowPadding == pz::TRowPadding::kByte);
}

}  // namespace

extern "C" {

int pz_decode(const uint8_t* file, size_t file_size, int32_t* width, int32_t* height,
              uint8_t** greys) {
  return Decode(file, file_size, width, height, greys, false);
}

int pz_decode_indexes(const uint8_t* file, size_t file_size, int32_t* width, int32_t* height,
                      uint8_t** indexes) {
  return Decode(file, file_size, width, height, indexes, true);
}

int pz_encode(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int layout,
              uint8_t** file, size_t* file_size) {
  // The 4 is the bytes in an RGBA pixel. The picture is checked before the output pointers, so
  // with both wrong the text names the picture.
  if (!ValidPicture(rgba, width, height, stride, 4)) return Invalid("picture");
  return Encode(View(rgba, width, height, stride, pz::TPixelFormat::kRgba32), layout, false, file,
                file_size);
}

// Takes the same input as pz_encode but goes through EncodeWithLevels instead of EncodeWithCensus.
int pz_encode_levels(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int layout,
                     uint8_t** file, size_t* file_size) {
  if (!ValidPicture(rgba, width, height, stride, 4)) return Invalid("picture");
  return Encode(View(rgba, width, height, stride, pz::TPixelFormat::kRgba32), layout, true, file,
                file_size);
}

int pz_encode_indexes(const uint8_t* indexes, int32_t width, int32_t height, int layout,
                      uint8_t** file, size_t* file_size) {
  // Indexes are one byte each with no gap between rows, so the width is the stride. A negative
  // width is turned to 0 before the cast, which would make it huge; ValidPicture then refuses the
  // width itself.
  if (!ValidPicture(indexes, width, height, static_cast<size_t>(width < 0 ? 0 : width), 1))
    return Invalid("picture");
  return Encode(View(indexes, width, height, static_cast<size_t>(width), pz::TPixelFormat::kIndex8),
                layout, true, file, file_size);
}

// pz_reduce's dither numbers: the library's own, then Bayer's other sizes.
static_assert(static_cast<int>(pz::TDither::kNone) == PZ_DITHER_NONE &&
              static_cast<int>(pz::TDither::kFloydSteinberg) == PZ_DITHER_FLOYD_STEINBERG &&
              static_cast<int>(pz::TDither::kAtkinson) == PZ_DITHER_ATKINSON &&
              static_cast<int>(pz::TDither::kBayer) == PZ_DITHER_BAYER &&
              static_cast<int>(pz::TDither::kJarvisJudiceNinke) == PZ_DITHER_JARVIS_JUDICE_NINKE &&
              static_cast<int>(pz::TDither::kStucki) == PZ_DITHER_STUCKI &&
              static_cast<int>(pz::TDither::kBurkes) == PZ_DITHER_BURKES &&
              static_cast<int>(pz::TDither::kSierra) == PZ_DITHER_SIERRA &&
              static_cast<int>(pz::TDither::kSierra2) == PZ_DITHER_SIERRA_2 &&
              static_cast<int>(pz::TDither::kSierraLite) == PZ_DITHER_SIERRA_LITE &&
              static_cast<int>(pz::TDither::kBlueNoise) == PZ_DITHER_BLUE_NOISE);

namespace {

bool DitherOfNumber(int number, pz::TDitherOptions& options) {
  // Relies on PZ_DITHER_NONE being the lowest number and PZ_DITHER_BAYER_16 the highest; a number
  // added past it must move this bound.
  if (number < PZ_DITHER_NONE || number > PZ_DITHER_BAYER_16) return false;
  // Up to PZ_DITHER_BLUE_NOISE the numbers equal the library's enum, as the assertions above hold
  // them to, so a cast is enough. bayerSize then keeps its default, for PZ_DITHER_BAYER too.
  if (number <= PZ_DITHER_BLUE_NOISE) {
    options.dither = static_cast<pz::TDither>(number);
  } else {
    // The numbers past blue noise are one method at different sizes: the same kBayer, with
    // bayerSize 2, 4 or 16.
    options.dither = pz::TDither::kBayer;
    options.bayerSize = number == PZ_DITHER_BAYER_2 ? 2 : number == PZ_DITHER_BAYER_4 ? 4 : 16;
  }
  return true;
}

}  // namespace

int pz_reduce(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int dither,
              uint8_t** indexes) {
  if (!indexes || !ValidPicture(rgba, width, height, stride, 4)) return Invalid("picture");
  pz::TDitherOptions ditherOptions;
  // The output pointer is cleared after this check, so a refused picture or dither leaves the
  // caller's variable as it was.
  if (!DitherOfNumber(dither, ditherOptions)) return Invalid("dither");
  *indexes = nullptr;
  return Guard([&] {
    // Only the dither comes from the caller; the other options stay at their defaults.
    // pz_reduce_image is the call that takes a full set.
    pz::TReduceOptions options;
    options.dither = ditherOptions;
    pz::TImage levels;
    PZ_RETURN_IF_FAILED(
        pz::Reduce(View(rgba, width, height, stride, pz::TPixelFormat::kRgba32), options, levels));
    std::size_t ignored = 0;
    return HandBytes(levels.Bytes(), indexes, &ignored);
  });
}

pz_reduce_options* pz_reduce_options_new(void) {
  auto* options = new (std::nothrow) pz_reduce_options;
  // With no status code to return, the null pointer signals the failure, and the text is set
  // directly instead of through Report.
  lastError = options ? "" : pz::kOutOfMemoryText;
  return options;
}

// A null value is passed on as empty text, while a null name is refused. Whether the name and
// value are acceptable is for SetReduceOption to say, and its status is what the caller gets.
int pz_reduce_options_set(pz_reduce_options* options, const char* name, const char* value) {
  if (!options || !name) return Invalid("null pointer");
  return Guard([&] { return pz::SetReduceOption(options->options, name, value ? value : ""); });
}

// The handle comes from new, so it must be released here and not with pz_free. Null does nothing.
void pz_reduce_options_free(pz_reduce_options* options) {
  delete options;
}

// pz_option_info casts the kind straight to int, so these checks keep the enum and the C constants
// in step.
#define PZ_CHECK_OPTION_KIND_(name, number) \
  static_assert(static_cast<int>(pz::TOptionKind::k##name) == number);
PZ_CHECK_OPTION_KIND_(Flag, PZ_OPTION_FLAG)
PZ_CHECK_OPTION_KIND_(Number, PZ_OPTION_NUMBER)
PZ_CHECK_OPTION_KIND_(Choice, PZ_OPTION_CHOICE)
PZ_CHECK_OPTION_KIND_(Size, PZ_OPTION_SIZE)
PZ_CHECK_OPTION_KIND_(Color, PZ_OPTION_COLOR)
PZ_CHECK_OPTION_KIND_(ColorList, PZ_OPTION_COLOR_LIST)
PZ_CHECK_OPTION_KIND_(Text, PZ_OPTION_TEXT)
#undef PZ_CHECK_OPTION_KIND_

// Where web/pallarizer.js reads the numbers in WebAssembly's 32-bit memory.
static_assert(sizeof(void*) != 4 || offsetof(pz_option, kind) == 36);
// Nine pointers of 4 bytes stand before kind, which gives 36, and the int itself takes 4 more,
// which gives 40. A field added or moved ahead of these breaks the script's reading; with other
// pointer sizes the check passes untested.
static_assert(sizeof(void*) != 4 || offsetof(pz_option, min) == 40);

int pz_option_count(void) {
  return static_cast<int>(pz::Options().size());
}

// Copies pointers, not strings: the texts belong to the library's table and must not be given to
// pz_free.
int pz_option_info(int index, pz_option* option) {
  const std::vector<pz::TOptionInfo>& options = pz::Options();
  // The sign is tested before the cast, since -1 as a size_t would be a very large index. With n
  // options, valid indexes run from 0 to n - 1.
  if (!option || index < 0 || static_cast<std::size_t>(index) >= options.size())
    return Invalid("option index");
  const pz::TOptionInfo& o = options[static_cast<std::size_t>(index)];
  *option = pz_option{o.command,      o.name,  o.valueName, o.help,      o.choices,
                      o.defaultValue, o.needs, o.excludes,  o.refusal,   static_cast<int>(o.kind),
                      o.low,          o.high,  o.step,      o.secondLow, o.secondHigh};
  return Report(pz::Ok());
}

int pz_preset_count(void) {
  return static_cast<int>(pz::Presets().size());
}

int pz_preset_info(int index, pz_preset* preset) {
  const std::vector<pz::TPreset>& presets = pz::Presets();
  if (!preset || index < 0 || static_cast<std::size_t>(index) >= presets.size())
    return Invalid("preset index");
  // The options text is a pointer into the preset's own string, so it holds as long as the table's
  // entry stays unchanged; it too is not the caller's to free.
  const pz::TPreset& p = presets[static_cast<std::size_t>(index)];
  *preset = pz_preset{p.name, p.library, p.format, p.draw, p.options.c_str()};
  return Report(pz::Ok());
}

int pz_reduce_image(const uint8_t* rgba, int32_t width, int32_t height, size_t stride,
                    const pz_reduce_options* options, uint8_t** indexes, int32_t* out_width,
                    int32_t* out_height) {
  if (!indexes || !out_width || !out_height) return Invalid("null pointer");
  if (!ValidPicture(rgba, width, height, stride, 4)) return Invalid("picture");
  *indexes = nullptr;
  *out_width = 0;
  *out_height = 0;
  return Guard([&] {
    // Stands in when options is null. It is built once, on first use, and inside Guard, so that
    // anything its construction throws is caught.
    static const pz_reduce_options defaults;
    pz::TImage levels;
    PZ_RETURN_IF_FAILED(pz::Reduce(View(rgba, width, height, stride, pz::TPixelFormat::kRgba32),
                                   (options ? *options : defaults).options, levels));
    std::size_t ignored = 0;
    // The size is written after the copy succeeds, so a failure leaves a null pointer with 0 by 0.
    // It is read from the result, not from the input's width and height.
    PZ_RETURN_IF_FAILED(HandBytes(levels.Bytes(), indexes, &ignored));
    *out_width = levels.view.width;
    *out_height = levels.view.height;
    return pz::Ok();
  });
}

int pz_info_json(const uint8_t* file, size_t file_size, char** json) {
  if ((file == nullptr && file_size > 0) || !json) return Invalid("null pointer");
  *json = nullptr;
  // The judgement becomes JSON text, handed over as a terminated string without a length.
  return Guard([&] {
    pz::TRawJudgement judgement;
    PZ_RETURN_IF_FAILED(pz::JudgeRaw({file, file_size}, judgement));
    return HandText(pz::JudgementJson(judgement).dump(), json);
  });
}

int pz_export_c(const uint8_t* file, size_t file_size, const char* name, const char* source_name,
                char** header) {
  if ((file == nullptr && file_size > 0) || !name || !header) return Invalid("null pointer");
  *header = nullptr;
  return Guard([&] {
    // The name is checked before the file is inspected, so when both are bad the name's error is
    // the one reported.
    PZ_RETURN_IF_FAILED(pz::CheckArrayName(name));
    pz::TRawInfo info;
    PZ_RETURN_IF_FAILED(pz::InspectRaw({file, file_size}, info));
    // Tested before MakeHeader, so an oversized file is turned away before its much longer text is
    // built.
    if (info.fileSize > pz::kMaxExportBytes) return pz::Fail(pz::TCode::kOutOfResources);
    return HandText(pz::MakeHeader({file, file_size}, info, name, source_name ? source_name : ""),
                    header);
  });
}

int pz_identifier_for(const char* file_name, char** name) {
  if (!file_name || !name) return Invalid("null pointer");
  *name = nullptr;
  return Guard([&] { return HandText(pz::IdentifierFor(file_name), name); });
}

void pz_layout_init(pz_layout* layout) {
  // Null is ignored. Callers should start from this rather than from zeroed memory: a stride_align
  // of 0 would be refused by LayoutFrom.
  if (!layout) return;
  *layout = pz_layout{PZ_PACK_2BPP, PZ_MSB_FIRST,       PZ_SCAN_ROWS,        PZ_ORIGIN_TOP_LEFT,
                      {0, 1, 2, 3}, PZ_PLANES_LOW_HIGH, PZ_ROW_PADDING_BYTE, 1};
}

int pz_export_layout(const uint8_t* indexes, int32_t width, int32_t height, const pz_layout* layout,
                     uint8_t** bytes, size_t* size) {
  if (!bytes || !size) return Invalid("null pointer");
  *bytes = nullptr;
  *size = 0;
  pz::TLayout parsed;
  if (!LayoutFrom(layout, parsed)) return Invalid("layout");
  // Takes tightly packed indexes as pz_encode_indexes does, with the same guard against casting a
  // negative width.
  if (!ValidPicture(indexes, width, height, static_cast<size_t>(width < 0 ? 0 : width), 1))
    return Invalid("picture");
  return Guard([&] {
    std::vector<std::uint8_t> out;
    PZ_RETURN_IF_FAILED(pz::ExportLayout(indexes, width, height, parsed, out));
    return HandBytes(out, bytes, size);
  });
}

int pz_export(const uint8_t* file, size_t file_size, const pz_layout* layout, int to,
              const char* name, const char* attribute, const char* source_name, uint8_t** out,
              size_t* out_size) {
  if ((file == nullptr && file_size > 0) || !out || !out_size) return Invalid("null pointer");
  *out = nullptr;
  *out_size = 0;
  pz::TLayout parsed;
  if (!LayoutFrom(layout, parsed)) return Invalid("layout");
  if (to != PZ_TO_BIN && to != PZ_TO_C && to != PZ_TO_MICROPYTHON) return Invalid("container");
  // Only the C header needs an array name; the other two containers ignore it, so null is fine for
  // them.
  if (to == PZ_TO_C && !name) return Invalid("null pointer");
  return Guard([&] {
    if (to == PZ_TO_C) PZ_RETURN_IF_FAILED(pz::CheckArrayName(name));
    // Checked whenever it is given, even though MakeLayoutHeader alone uses it: a bad attribute
    // fails a binary export too.
    if (attribute) PZ_RETURN_IF_FAILED(pz::CheckAttribute(attribute));
    pz::TImage picture;
    PZ_RETURN_IF_FAILED(pz::DecodeForExport({file, file_size}, picture));
    const std::int32_t width = picture.view.width;
    const std::int32_t height = picture.view.height;
    std::vector<std::uint8_t> bytes;
    PZ_RETURN_IF_FAILED(pz::ExportLayout(picture.view.pixels, width, height, parsed, bytes));
    // Raw bytes leave here, before the size limit that applies to the two text forms.
    if (to == PZ_TO_BIN) return HandBytes(bytes, out, out_size);
    // The texts take about six times the bytes.
    if (static_cast<std::int64_t>(bytes.size()) > pz::kMaxExportBytes)
      return pz::Fail(pz::TCode::kOutOfResources);
    const std::string source = source_name ? source_name : "";
    const std::string text = to == PZ_TO_C
                                 ? pz::MakeLayoutHeader(bytes, width, height, parsed, name,
                                                        attribute ? attribute : "", source)
                                 : pz::MakeMicroPython(bytes, width, height, parsed, source);
    char* handed = nullptr;
    // The text goes through a char pointer because out is typed for bytes. It ends in a NUL that
    // out_size does not count.
    PZ_RETURN_IF_FAILED(HandText(text, &handed));
    *out = reinterpret_cast<uint8_t*>(handed);
    *out_size = text.size();
    return pz::Ok();
  });
}

int pz_export_options(const uint8_t* file, size_t file_size, const char* const* names,
                      const char* const* values, size_t count, const char* file_name,
                      const char* source_name, uint8_t** out, size_t* out_size, char** warning) {
  if ((file == nullptr && file_size > 0) || (count > 0 && (!names || !values)) || !out || !out_size)
    return Invalid("null pointer");
  *out = nullptr;
  *out_size = 0;
  if (warning) *warning = nullptr;
  return Guard([&] {
    std::vector<pz::TExportOption> given;
    for (std::size_t i = 0; i < count; ++i) {
      // The arrays run in parallel, names[i] with values[i], and an entry can be null even when
      // both arrays are not.
      if (!names[i] || !values[i])
        return pz::Fail(pz::TCode::kInvalidArgument, "invalid argument: null pointer");
      given.push_back({names[i], values[i]});
    }
    pz::TExportPlan plan;
    PZ_RETURN_IF_FAILED(pz::PlanExport(given, plan));
    // Refused before the picture is decoded, as no input could make this plan succeed here.
    if (plan.png)
      return pz::Fail(pz::TCode::kInvalidArgument,
                      "--to " + plan.to + ": the library writes no PNG (--to bin gives its rows)");
    pz::TImage picture;
    PZ_RETURN_IF_FAILED(pz::DecodeForExport({file, file_size}, picture));
    pz::TExportOutput output;
    PZ_RETURN_IF_FAILED(pz::MakeExport(plan, picture.view.pixels, picture.view.width,
                                       picture.view.height, file_name ? file_name : "",
                                       source_name ? source_name : "", output));
    // NUL-terminated, as the texts are.
    void* handed = nullptr;
    // Raw output gets the extra zero byte as well, but out_size leaves it out.
    if (!Hand(output.Data(), output.Size(), &handed, 1))
      return pz::Fail(pz::TCode::kOutOfResources);
    if (warning && !output.warning.empty()) {
      char* text = nullptr;
      if (!HandText(output.warning, &text).Ok()) {
        // The caller has not been given this block yet, so nobody else could free it. The output
        // pointers are still null at this point, which makes the call all or nothing.
        std::free(handed);
        return pz::Fail(pz::TCode::kOutOfResources);
      }
      *warning = text;
    }
    *out = static_cast<uint8_t*>(handed);
    *out_size = output.Size();
    return pz::Ok();
  });
}

int pz_export_header(const uint8_t* const* files, const size_t* file_sizes,
                     const char* const* file_names, const char* const* source_names,
                     size_t file_count, const char* const* names, const char* const* values,
                     size_t count, const char* header_name, char** header, size_t* header_size,
                     char** warning) {
  if ((file_count > 0 && (!files || !file_sizes)) || (count > 0 && (!names || !values)) ||
      !header || !header_size)
    return Invalid("null pointer");
  *header = nullptr;
  *header_size = 0;
  if (warning) *warning = nullptr;
  if (file_count == 0) return Invalid("no file");
  return Guard([&] {
    std::vector<pz::TExportOption> given;
    for (std::size_t i = 0; i < count; ++i) {
      if (!names[i] || !values[i])
        return pz::Fail(pz::TCode::kInvalidArgument, "invalid argument: null pointer");
      given.push_back({names[i], values[i]});
    }
    pz::TExportPlan plan;
    PZ_RETURN_IF_FAILED(pz::PlanExport(given, plan));
    pz::TExportHeader table;
    // The table is used in a fixed order: Start with the plan, Add once per picture in the order
    // given, then Finish for the text.
    PZ_RETURN_IF_FAILED(table.Start(plan, header_name ? header_name : ""));
    std::string warnings;
    for (std::size_t i = 0; i < file_count; ++i) {
      if (!files[i] && file_sizes[i] > 0)
        return pz::Fail(pz::TCode::kInvalidArgument, "invalid argument: null pointer");
      const std::string fileName = file_names && file_names[i] ? file_names[i] : "";
      const std::string source = source_names && source_names[i] ? source_names[i] : "";
      pz::TImage picture;
      // Kept in a variable instead of returned at once, so that a decoding failure also gets its
      // source's name put in front below.
      pz::TStatus status = pz::DecodeForExport({files[i], file_sizes[i]}, picture);
      std::string warned;
      if (status.Ok())
        status = table.Add(picture.view.pixels, picture.view.width, picture.view.height, fileName,
                           source, warned);
      // With the source "a.bin", a warning w is added as "a.bin: w" and a line break; without a
      // source there is no prefix.
      const std::string named = source.empty() ? "" : source + ": ";
      if (!warned.empty()) warnings += named + warned + "\n";
      // The first failing file ends the call: no header is handed out, and the warnings gathered
      // so far are dropped.
      if (!status.Ok()) {
        status.text = named + status.text;
        return status;
      }
    }
    const std::string text = table.Finish();
    PZ_RETURN_IF_FAILED(HandText(text, header));
    if (warning && !warnings.empty() && !HandText(warnings, warning).Ok()) {
      // The header was already handed to the caller's pointer, so it is freed and cleared again;
      // otherwise a failed call would leave a block behind. header_size is still 0 because it is
      // set last.
      std::free(*header);
      *header = nullptr;
      return pz::Fail(pz::TCode::kOutOfResources);
    }
    *header_size = text.size();
    return pz::Ok();
  });
}

int pz_test_pattern(int32_t width, int32_t height, uint8_t** indexes) {
  if (!indexes) return Invalid("null pointer");
  *indexes = nullptr;
  return Guard([&] {
    std::vector<std::uint8_t> pattern;
    // The size goes on as given, without ValidPicture, as there are no input pixels to check;
    // MakeTestPattern's status is the answer.
    PZ_RETURN_IF_FAILED(pz::MakeTestPattern(width, height, pattern));
    std::size_t ignored = 0;
    return HandBytes(pattern, indexes, &ignored);
  });
}

int pz_set_vector_units(const char* units) {
  pz::TVectorUnits parsed{};
  // Parsing comes first, so an unknown text leaves the units in use as they were.
  if (!units || !pz::ParseVectorUnits(units, parsed)) return Invalid("vector units");
  pz::SetVectorUnits(parsed);
  return Report(pz::Ok());
}

const char* pz_kernels(void) {
  // Outlives the call so the returned pointer stays good, until this thread calls again and the
  // string is replaced.
  thread_local std::string names;
  names = pz::KernelsInUse();
  return names.c_str();
}

const char* pz_status_text(int code) {
  return pz::StatusText(static_cast<pz::TCode>(code));
}

const char* pz_status_name(int code) {
  // IsStatus guards the index, so an unknown code gives null instead of reading outside the table.
  // The lookup needs kStatuses ordered by code.
  return pz::IsStatus(code) ? pz::kStatuses[static_cast<std::size_t>(code)].name : nullptr;
}

static_assert(PZ_MAX_PIXELS <= INT32_MAX, "pz_max_pixels gives it as 32 bits");
int32_t pz_max_pixels(void) {
  return static_cast<int32_t>(PZ_MAX_PIXELS);
}

// Does not clear the text, so asking twice gives the same answer. The string is the library's and
// is not for pz_free.
const char* pz_last_error(void) {
  return lastError.c_str();
}

// Releases what Hand allocated, texts and bytes alike, with the free that matches its malloc. Null
// is allowed.
void pz_free(void* p) {
  std::free(p);
}

const char* pz_version(void) {
  return PALLARIZER_VERSION;
}

}  // extern "C"
