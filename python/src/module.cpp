// pallarizer._core: the core library for Python. Pictures arrive as NumPy arrays (the
// package's Python side turns Pillow images, files and bytes into them; picture files
// pallarizer-cli reads without Qt are read here by the same reader), files as any object
// with the buffer protocol. The GIL is released while the library works: the
// buffers stay held, so nothing they point to can move or go away meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/c_header.h"
#include "core/decode.h"
#include "core/encode.h"
#include "core/exif.h"
#include "core/export.h"
#include "core/format.h"
#include "core/inspect.h"
#include "core/layout.h"
#include "core/options.h"
#include "core/presets.h"
#include "core/reduce.h"
#include "core/status.h"
#include "core/version.h"
#include "pallarizer.h"
#include "pictures/png_writer.h"
#include "pictures/readers.h"
#include "pictures/signatures.h"
#include "platform/errors.h"

namespace py = pybind11;

namespace {

// A failure of the library, raised as pallarizer.Error with the status's code and text,
// and its reason where it has one, as pallarizer-cli prints them.
struct StatusError {
  pz::TCode code;
  std::string text;
};

void ThrowIfFailed(const pz::TStatus& status) {
  if (status.Ok()) return;
  if (status.reason.empty()) throw StatusError{status.code, status.text};
  throw StatusError{status.code, status.text + " (" + status.reason + ")"};
}

[[noreturn]] void Throw(pz::TCode code) {
  ThrowIfFailed(pz::Fail(code));
  // Only for the compiler, which cannot see that the line above does not return for a failure
  // code.
  throw std::logic_error("unreachable");
}

// A read-only, contiguous view of any object with the buffer protocol (bytes, bytearray,
// memoryview, mmap, a NumPy array), held until destroyed. A bytearray cannot be resized
// while it is held.
class HeldBuffer {
 public:
  explicit HeldBuffer(const py::object& object) {
    // PyBUF_SIMPLE takes read-only objects and refuses memory that is not contiguous, such as a
    // NumPy slice with a step.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) {
      // Python's own error must not stay set beside the C++ exception. As the constructor throws,
      // the destructor does not run, and there is no view to release.
      PyErr_Clear();
      throw py::type_error(std::string("a Visual RAW file must be bytes-like, not ") +
                           Py_TYPE(object.ptr())->tp_name);
    }
  }
  // Releasing needs the GIL, so a HeldBuffer has to be destroyed outside any gil_scoped_release.
  ~HeldBuffer() { PyBuffer_Release(&view_); }
  // A copy would release the same view twice.
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;

  // The result borrows the memory and is valid only while this HeldBuffer lives.
  pz::TRawBytes Bytes() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }

 private:
  Py_buffer view_{};
};

// Uninitialised bytes: every one is written before it is read.
std::unique_ptr<std::uint8_t[]> Allocate(std::size_t bytes) {
  // Zero bytes still give a real block of one byte. With nothrow a failure comes back as null and
  // leaves as kOutOfResources, not as std::bad_alloc.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (!block) Throw(pz::TCode::kOutOfResources);
  return block;
}

// A picture array as the library's view: as it lies where its layout allows (any row
// stride, packed pixels), else copied into packed RGBA rows held by copy.
struct Picture {
  // Points into copy, or into the array itself when copy is null; the array must then outlive the
  // Picture. Moving a Picture leaves the copied block where it is, so the view stays valid.
  pz::TPixelView view;
  std::unique_ptr<std::uint8_t[]> copy;
};

Picture ViewOf(const py::array& array) {
  // Both tests are needed: bool (kind 'b') and int8 (kind 'i') items are one byte too.
  if (array.dtype().kind() != 'u' || array.itemsize() != 1)
    throw py::type_error("a picture array must be of dtype uint8, not " +
                         std::string(py::str(array.dtype())));
  const auto ndim = array.ndim();
  // Two dimensions count as one channel, so H x W x 1 is taken as greys as well.
  const py::ssize_t channels = ndim == 3 ? array.shape(2) : 1;
  if ((ndim != 2 && ndim != 3) || (channels != 1 && channels != 3 && channels != 4))
    throw py::value_error(
        "a picture array must be H x W (greys), H x W x 3 (RGB) or H x W x 4 "
        "(RGBA), not of shape " +
        std::string(py::str(
            py::tuple(py::cast(std::vector<py::ssize_t>(array.shape(), array.shape() + ndim))))));
  const py::ssize_t height = array.shape(0);
  const py::ssize_t width = array.shape(1);
  // Comes before the casts to 32 bits and before the size of a copy is worked out from the same
  // product.
  if (height * width > pz::kMaxPixels) Throw(pz::TCode::kOutOfResources);
  Picture picture;
  pz::TPixelView& view = picture.view;
  view.width = static_cast<std::int32_t>(width);
  view.height = static_cast<std::int32_t>(height);
  const auto* base = static_cast<const std::uint8_t*>(array.data());
  const py::ssize_t rowStep = array.strides(0);
  const py::ssize_t pixelStep = array.strides(1);
  const py::ssize_t channelStep = ndim == 3 ? array.strides(2) : 0;
  // Only the step between pixels matters here, not the one between rows: array[::-1] has a
  // negative rowStep and is used in place, while array[:, ::2] has a pixelStep of 2 and is copied.
  if (channels == 1 && pixelStep == 1) {
    // The right side is built in full before it is assigned, so it still reads the width and
    // height set above.
    view = {base, view.width, view.height, rowStep, pz::TPixelFormat::kGrey8};
    return picture;
  }
  if (channels == 4 && pixelStep == 4 && channelStep == 1) {
    view = {base, view.width, view.height, rowStep, pz::TPixelFormat::kRgba32};
    return picture;
  }
  // Any other layout: packed RGBA, alpha opaque where the array has none.
  const auto pixels = static_cast<std::size_t>(height * width);
  picture.copy = Allocate(pixels * 4);
  std::uint8_t* out = picture.copy.get();
  {
    // The loop touches plain memory only, and the caller's reference to the array keeps base
    // alive.
    py::gil_scoped_release unlocked;
    for (py::ssize_t y = 0; y < height; ++y) {
      const std::uint8_t* row = base + y * rowStep;
      for (py::ssize_t x = 0; x < width; ++x, out += 4) {
        // The steps are in bytes and may be negative. For packed RGB, pixelStep is 3 and
        // channelStep 1: pixel 2 starts at row + 6 and its blue is at row + 8.
        const std::uint8_t* p = row + x * pixelStep;
        if (channels == 1) {
          out[0] = out[1] = out[2] = p[0];
          out[3] = 0xFF;
        } else {
          out[0] = p[0];
          out[1] = p[channelStep];
          out[2] = p[2 * channelStep];
          out[3] = channels == 4 ? p[3 * channelStep] : 0xFF;
        }
      }
    }
  }
  view = {picture.copy.get(), view.width, view.height, static_cast<std::ptrdiff_t>(width) * 4,
          pz::TPixelFormat::kRgba32};
  return picture;
}

// A picture file read as pallarizer-cli reads it without Qt (pictures::ReadPicture without
// Qt's readers, for reduce=True as --reduce does): (H x W greys or H x W x 4 RGBA, whether the file
// holds more than 8 bits a channel), or None for a file that reader leaves to others.
py::object ReadPicture(const py::object& file, bool reduce) {
  const HeldBuffer buffer(file);
  const pz::TRawBytes bytes = buffer.Bytes();
  pz::TImage picture;
  bool moreThan8Bits = false;
  bool read = false;
  bool noMemory = false;
  {
    py::gil_scoped_release unlocked;
    try {
      // The list without Qt's readers: what they would read is Pillow's.
      pictures::TSource source(bytes.data, bytes.size, "picture");
      pictures::TNeeds needs;
      needs.use = reduce ? pictures::TUse::kReduce : pictures::TUse::kColours;
      pictures::TPictureRead got = pictures::ReadPicture(source, needs);
      read = got.kind == pictures::TPictureRead::TKind::kPicture;
      picture = std::move(got.picture);
      moreThan8Bits = got.moreThan8Bits;
    } catch (const platform::Error& e) {
      if (e.Code() != pz::TCode::kOutOfResources) throw;
      noMemory = true;
    } catch (const std::bad_alloc&) {
      noMemory = true;
    }
  }
  if (noMemory) Throw(pz::TCode::kOutOfResources);
  if (!read) return py::none();
  const pz::TPixelView& view = picture.view;
  const bool grey = view.format == pz::TPixelFormat::kGrey8;
  py::array_t<std::uint8_t> out;
  try {
    out = grey ? py::array_t<std::uint8_t>({view.height, view.width})
               : py::array_t<std::uint8_t>({view.height, view.width, 4});
  } catch (const py::error_already_set& e) {
    if (!e.matches(PyExc_MemoryError)) throw;
    Throw(pz::TCode::kOutOfResources);
  }
  std::uint8_t* to = out.mutable_data();
  {
    py::gil_scoped_release unlocked;
    const auto width = static_cast<std::size_t>(view.width);
    for (std::int32_t y = 0; y < view.height; ++y) {
      const std::uint8_t* row = view.Row(y);
      if (grey) {
        std::memcpy(to, row, width);
        to += width;
        continue;
      }
      for (std::size_t x = 0; x < width; ++x, row += 4, to += 4) {  // blue, green, red, alpha
        to[0] = row[2];
        to[1] = row[1];
        to[2] = row[0];
        to[3] = row[3];
      }
    }
  }
  return py::make_tuple(out, moreThan8Bits);
}

// 16-bit samples (any shape) as bytes, by the rule every reader of the CLI narrows by.
py::array_t<std::uint8_t> Narrow16(
    const py::array_t<std::uint16_t, py::array::c_style | py::array::forcecast>& wide) {
  py::array_t<std::uint8_t> out(std::vector<py::ssize_t>(wide.shape(), wide.shape() + wide.ndim()));
  const std::uint16_t* in = wide.data();
  std::uint8_t* to = out.mutable_data();
  const auto count = static_cast<std::size_t>(wide.size());
  py::gil_scoped_release unlocked;
  for (std::size_t i = 0; i < count; ++i) to[i] = pz::Narrow16(in[i]);
  return out;
}

// H x W x 4 CMYK inks (0 none, 255 full, as Pillow holds them) as H x W x 3 RGB, by the
// rule of the CLI's reading of CMYK JPEGs.
py::array_t<std::uint8_t> CmykToRgb(
    const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>& cmyk) {
  if (cmyk.ndim() != 3 || cmyk.shape(2) != 4)
    throw py::value_error("CMYK pixels must be an H x W x 4 array");
  py::array_t<std::uint8_t> out({cmyk.shape(0), cmyk.shape(1), py::ssize_t{3}});
  const std::uint8_t* in = cmyk.data();
  std::uint8_t* to = out.mutable_data();
  const auto pixels = static_cast<std::size_t>(cmyk.shape(0) * cmyk.shape(1));
  py::gil_scoped_release unlocked;
  for (std::size_t i = 0; i < pixels; ++i, in += 4, to += 3)
    for (int c = 0; c < 3; ++c) to[c] = pz::CmykChannel(in[c], in[3]);
  return out;
}

pz::TRawLayout LayoutOf(const std::string& name) {
  pz::TRawLayout layout = pz::rlRLE;
  if (!pz::RawLayoutOf(name, layout))
    throw py::value_error("layout must be " +
                          pz::ChoiceList(pz::ChoicesOf("encode", "layout"), " or ", "'") +
                          ", not '" + name + "'");
  return layout;
}

py::bytes BytesOf(const std::vector<std::uint8_t>& bytes) {
  // Copies into a new Python object, so the GIL must be held, and both copies exist until the
  // vector goes.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Encodes a picture array; returns the file and the number of colours the census found
// (-1 where no census was taken).
py::tuple Encode(const py::array& array, const std::string& layoutName, const std::string& palette,
                 const std::optional<std::vector<std::pair<std::string, std::string>>>& reduce) {
  const pz::TRawLayout layout = LayoutOf(layoutName);
  const char* palettes = pz::ChoicesOf("encode", "palette");
  if (pz::ChoiceIndex(palettes, palette) < 0)
    throw py::value_error("palette must be " + pz::ChoiceList(palettes, " or ", "'") + ", not '" +
                          palette + "'");
#if PALLARIZER_HAVE_REDUCE
  pz::TReduceOptions options;
  if (reduce)
    for (const auto& [name, value] : *reduce)
      ThrowIfFailed(pz::SetReduceOption(options, name, value));
#else
  if (reduce) throw py::value_error("this build's core library has no reduce pipeline");
#endif
  const Picture picture = ViewOf(array);
  if (picture.view.Empty())
    throw StatusError{pz::TCode::kInvalidArgument, "the picture has no pixels (" +
                                                       std::to_string(picture.view.width) + " x " +
                                                       std::to_string(picture.view.height) + ")"};
  pz::TMemorySink sink;
  std::size_t count = 0;
  pz::TStatus status;
  {
    py::gil_scoped_release unlocked;
    try {
      if (reduce) {
#if PALLARIZER_HAVE_REDUCE
        pz::TImage levels;
        status = pz::Reduce(picture.view, options, levels);
        if (status.Ok()) status = pz::EncodeWithLevels(levels.view, layout, sink);
#endif
      } else if (palette == "levels") {
        status = pz::EncodeWithLevels(picture.view, layout, sink);
      } else {
        status = pz::EncodeWithCensus(picture.view, layout, sink, &count);
      }
    } catch (const std::bad_alloc&) {
      status = pz::Fail(pz::TCode::kOutOfResources);
    }
  }
  ThrowIfFailed(status);
  return py::make_tuple(BytesOf(sink.bytes), reduce || palette == "levels"
                                                 ? py::int_(-1)
                                                 : py::int_(static_cast<std::int64_t>(count)));
}

#if PALLARIZER_HAVE_REDUCE
// A picture file reduced to a panel as pallarizer-cli reduces it, its rows going to the
// panel as they are decoded (pictures::ReadPicture's "streamed" reader): the Visual RAW
// file, or None for a file that reader leaves to others (the caller reads it whole).
py::object EncodeReducedFile(const std::string& fileName, const std::string& layoutName,
                             const std::vector<std::pair<std::string, std::string>>& reduce,
                             bool autoOrient) {
  const pz::TRawLayout layout = LayoutOf(layoutName);
  pz::TReduceOptions options;
  for (const auto& [name, value] : reduce) ThrowIfFailed(pz::SetReduceOption(options, name, value));
  pz::TMemorySink sink;
  bool read = false;
  pz::TStatus status;
  std::string overTheCap;
  {
    py::gil_scoped_release unlocked;
    try {
      pictures::TSource source(fileName);
      pictures::TNeeds needs;
      needs.use = pictures::TUse::kReduce;
      needs.levels = &options;
      needs.orientation =
          autoOrient ? pictures::Orientation::kUpright : pictures::Orientation::kAsStored;
      const pictures::TPictureRead got = pictures::ReadPicture(source, needs);
      read = got.kind == pictures::TPictureRead::TKind::kLevels;
      if (read) status = pz::EncodeWithLevels(got.levels.view, layout, sink);
    } catch (const platform::Error& e) {
      // A file past what can be reduced is said as the CLI says it; anything else is left
      // to the reading of the whole file, which says what is wrong.
      if (e.Code() == pz::TCode::kOutOfResources && !e.Reason().empty())
        overTheCap = std::string(e.what()) + " (" + e.Reason() + ")";
      read = false;
    } catch (const std::bad_alloc&) {
      status = pz::Fail(pz::TCode::kOutOfResources);
      read = true;
    }
  }
  if (!overTheCap.empty()) throw StatusError{pz::TCode::kOutOfResources, overTheCap};
  if (!read) return py::none();
  ThrowIfFailed(status);
  return BytesOf(sink.bytes);
}
#endif

// Decodes into a NumPy array made before the library starts: the picture's memory is the
// array's, with no copy beside it.
class ArraySink : public pz::TPixelSink {
 public:
  // Borrows pixels, which must hold width * height bytes, one for each pixel; it is null when
  // there is no raster.
  ArraySink(std::uint8_t* pixels, std::int32_t width, std::int32_t height, bool indexes)
      : pixels_(pixels), width_(width), height_(height), indexes_(indexes) {}

  pz::TStatus Begin(std::int32_t width, std::int32_t height, pz::TRasterTarget& target) override {
    if (width != width_ || height != height_) return pz::Fail(pz::TCode::kRangeError);
    if (!pz::HasRaster(width, height)) return pz::Ok();
    target = pz::GreyTarget(pixels_, width, indexes_);
    return pz::Ok();
  }

 private:
  std::uint8_t* pixels_;
  std::int32_t width_;
  std::int32_t height_;
  bool indexes_;
};

py::array Decode(const py::object& raw, bool indexes) {
  const HeldBuffer buffer(raw);
  pz::TRawHeader header;
  ThrowIfFailed(pz::ReadHeader(buffer.Bytes(), header));
  ThrowIfFailed(pz::CheckHeaderSize(header));
  const bool raster = pz::HasRaster(header.width, header.height);
  py::array_t<std::uint8_t> out;
  try {
    out = raster ? py::array_t<std::uint8_t>({header.height, header.width})
                 : py::array_t<std::uint8_t>(std::vector<py::ssize_t>{std::max(header.height, 0),
                                                                      std::max(header.width, 0)});
  } catch (const py::error_already_set& e) {
    if (!e.matches(PyExc_MemoryError)) throw;
    Throw(pz::TCode::kOutOfResources);
  }
  ArraySink sink(raster ? out.mutable_data() : nullptr, header.width, header.height, indexes);
  pz::TStatus status;
  {
    py::gil_scoped_release unlocked;
    status = pz::DecodeRaw(buffer.Bytes(), sink);
  }
  ThrowIfFailed(status);
  return out;
}

std::string InfoJson(const py::object& raw) {
  const HeldBuffer buffer(raw);
  pz::TRawJudgement judgement;
  pz::TStatus status;
  {
    py::gil_scoped_release unlocked;
    // As in Encode, a bad_alloc becomes a status, raised once the GIL is held again.
    try {
      status = pz::JudgeRaw(buffer.Bytes(), judgement);
    } catch (const std::bad_alloc&) {
      status = pz::Fail(pz::TCode::kOutOfResources);
    }
  }
  ThrowIfFailed(status);
  return pz::JudgementJson(judgement).dump();
}

std::string ExportC(const py::object& raw, const std::string& name, const std::string& sourceName) {
  const pz::TStatus named = pz::CheckArrayName(name);
  if (!named.Ok()) throw py::value_error(named.text);
  const HeldBuffer buffer(raw);
  pz::TRawInfo info;
  ThrowIfFailed(pz::InspectRaw(buffer.Bytes(), info));
  if (info.fileSize > pz::kMaxExportBytes)
    throw StatusError{pz::TCode::kOutOfResources, "the file is " + std::to_string(info.fileSize) +
                                                      " bytes; export_c takes files of up to " +
                                                      std::to_string(pz::kMaxExportBytes) +
                                                      " bytes"};
  py::gil_scoped_release unlocked;
  return pz::MakeHeader(buffer.Bytes(), info, name, sourceName);
}

// export's options as given, settled and checked by the core as the command line's are:
// (the file or text, whether it is bytes, the shared-codes warning or "").
std::tuple<py::bytes, bool, std::string> Export(
    const py::object& raw, const std::vector<std::pair<std::string, std::string>>& options,
    const std::string& fileName, const std::string& sourceName) {
  std::vector<pz::TExportOption> given;
  for (const auto& [name, value] : options) given.push_back({name, value});
  pz::TExportPlan plan;
  ThrowIfFailed(pz::PlanExport(given, plan));
  const HeldBuffer buffer(raw);
  pz::TExportOutput output;
  {
    py::gil_scoped_release unlocked;
    pz::TImage picture;
    ThrowIfFailed(pz::DecodeForExport(buffer.Bytes(), picture));
    ThrowIfFailed(pz::MakeExport(plan, picture.view.pixels, picture.view.width, picture.view.height,
                                 fileName, sourceName, output));
    if (plan.png) {
      std::string png;
      if (!pictures::WriteExportPng(output, png)) Throw(pz::TCode::kWriteError);
      output.text = std::move(png);
    }
  }
  return {py::bytes(output.Data(), output.Size()), plan.binary, output.warning};
}

// The file test-pattern writes: the library's pattern, its greys at their levels.
py::bytes TestPattern(std::int32_t width, std::int32_t height, const std::string& layoutName) {
  pz::TRawLayout layout = pz::rlRLE;
  if (!pz::RawLayoutOf(layoutName, layout))
    throw py::value_error("layout must be one of " +
                          pz::ChoiceList(pz::ChoicesOf("encode", "layout")) + ", not '" +
                          layoutName + "'");
  pz::TMemorySink sink;
  {
    py::gil_scoped_release unlocked;
    std::vector<std::uint8_t> indexes;
    ThrowIfFailed(pz::MakeTestPattern(width, height, indexes));
    const pz::TPixelView view{indexes.data(), width, height, width, pz::TPixelFormat::kIndex8};
    ThrowIfFailed(pz::EncodeWithLevels(view, layout, sink));
  }
  return py::bytes(reinterpret_cast<const char*>(sink.bytes.data()), sink.bytes.size());
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The Pallarizer core library; use the pallarizer package, which wraps it.";
  static py::exception<StatusError> error(m, "Error", PyExc_ValueError);
  error.attr("code") = py::none();
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const StatusError& e) {
      py::object instance = py::handle(error.ptr())(e.text);
      instance.attr("code") = static_cast<int>(e.code);
      PyErr_SetObject(error.ptr(), instance.ptr());
    }
  });

  m.def("encode", &Encode, py::arg("pixels"), py::arg("layout"), py::arg("palette"),
        py::arg("reduce"));
  m.def("decode", &Decode, py::arg("raw"), py::arg("indexes"));
  m.def("read_picture", &ReadPicture, py::arg("file"), py::arg("reduce"));
#if PALLARIZER_HAVE_REDUCE
  m.def("encode_reduced_file", &EncodeReducedFile, py::arg("file_name"), py::arg("layout"),
        py::arg("reduce"), py::arg("auto_orient"));
#endif
  m.def("narrow16", &Narrow16, py::arg("wide"));
  m.def("cmyk_to_rgb", &CmykToRgb, py::arg("cmyk"));
  m.def("info_json", &InfoJson, py::arg("raw"));
  m.def("export_c", &ExportC, py::arg("raw"), py::arg("name"), py::arg("source_name"));
  m.def("export", &Export, py::arg("raw"), py::arg("options"), py::arg("file_name"),
        py::arg("source_name"));
  m.def("test_pattern", &TestPattern, py::arg("width"), py::arg("height"), py::arg("layout"));
  m.def("presets", [] {
    std::vector<std::tuple<std::string, std::string, std::string, std::string, std::string>> out;
    for (const pz::TPreset& preset : pz::Presets())
      out.emplace_back(preset.name, preset.library, preset.format, preset.draw, preset.options);
    return out;
  });
  m.def("identifier_for", &pz::IdentifierFor, py::arg("file_name"));
  // export's rule, the command line's: a file is a picture by its first bytes, else a
  // Visual RAW file.
  m.def(
      "is_picture",
      [](const py::buffer& file) {
        const py::buffer_info bytes = file.request();
        return pictures::IsPictureNotRaw(static_cast<const std::uint8_t*>(bytes.ptr),
                                         static_cast<std::size_t>(bytes.size * bytes.itemsize));
      },
      py::arg("file"));
  m.def(
      "exif_orientation",
      [](const py::bytes& app1) {
        const std::string_view bytes = app1;
        return pz::ExifOrientation(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      },
      py::arg("app1"));
  m.def("reduce_options", [] {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
#if PALLARIZER_HAVE_REDUCE
    for (const pz::TReduceOptionInfo& info : pz::ReduceOptionInfos())
      out.emplace_back(info.name, info.valueName, info.help);
#endif
    return out;
  });
  // The library's option table, each option a dict of the C API's fields.
  m.def("option_table", [] {
    py::list out;
    for (const pz::TOptionInfo& info : pz::Options()) {
      py::dict option;
      option["command"] = info.command;
      option["name"] = info.name;
      option["value_name"] = info.valueName;
      option["help"] = info.help;
      option["kind"] = static_cast<int>(info.kind);
      option["min"] = info.low;
      option["max"] = info.high;
      option["step"] = info.step;
      option["second_min"] = info.secondLow;
      option["second_max"] = info.secondHigh;
      option["choices"] = pz::ChoiceNames(info.choices);
      option["default"] = info.defaultValue;
      option["needs"] = info.needs;
      option["excludes"] = info.excludes;
      out.append(option);
    }
    return out;
  });
  m.def("few_colors_text", &pz::FewColorsText, py::arg("count"));
  // The words of the failures the package meets itself, reading a file.
  m.def("open_error_text", &pz::OpenErrorText, py::arg("file_name"));
  m.attr("read_error_text") = pz::kReadErrorText;
  // The statuses of the C API's list, named as there without "PZ_", and by their old names
  // too: Error.code is one of them. The list itself for the package's tests.
  py::list statuses;
#define PZ_PYTHON_STATUS_(name, number, text) \
  m.attr(#name) = number;                     \
  statuses.append(py::make_tuple(#name, number, text));
  PZ_STATUSES(PZ_PYTHON_STATUS_)
#undef PZ_PYTHON_STATUS_
  py::list oldNames;
#define PZ_PYTHON_OLD_NAME_(old, name) \
  m.attr(#old) = m.attr(#name);        \
  oldNames.append(py::make_tuple(#old, #name));
  PZ_OLD_STATUS_NAMES(PZ_PYTHON_OLD_NAME_)
#undef PZ_PYTHON_OLD_NAME_
  m.attr("statuses") = py::tuple(statuses);
  m.attr("old_status_names") = py::tuple(oldNames);
  m.attr("version") = PALLARIZER_VERSION;
  m.attr("greys") =
      py::make_tuple(pz::GreyByte(0), pz::GreyByte(1), pz::GreyByte(2), pz::GreyByte(3));
}
