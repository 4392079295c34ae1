"""Visual RAW pictures of four grey levels, from Python: the same bytes as pallarizer-cli.

    import pallarizer as pz
    raw = pz.encode("logo.png", layout="rle")        # Save RAW's rule, byte for byte
    raw = pz.encode(photo, reduce=True, size=(400, 300), dither="atkinson")
    greys = pz.decode(raw)                            # numpy uint8 (height, width)

Pictures are PIL images, NumPy arrays (H x W greys, H x W x 3 RGB, H x W x 4 RGBA, uint8,
any strides), the bytes of a picture file, its path, or a binary file object. Failures
raise pallarizer.Error with the texts pallarizer-cli prints. The library releases the GIL
while it works: threads convert in parallel.
"""

from __future__ import annotations

import io
import json
import os
import stat
import warnings
from collections.abc import Mapping
from typing import TYPE_CHECKING, Any, BinaryIO, Union

import numpy as np

from . import _core

if TYPE_CHECKING:
    from typing import Unpack

    from ._options import ExportOptions, ReduceOptions
from ._core import (
    CANCELLED,
    FORMAT_OVERFLOW,
    INCOMPLETE_ROW_TABLE,
    INT_OVERFLOW,
    INVALID_ARGUMENT,
    LIST_INDEX,
    MEMORY_STREAM,
    NOT_A_LEVEL,
    NOT_IN_PALETTE,
    NO_MEMORY_FOR_FILE,
    NO_WORKING_MEMORY,
    OK,
    OUT_OF_MEMORY,
    OUT_OF_RANGE,
    OUT_OF_RESOURCES,
    PICTURE_TOO_LARGE,
    RANGE_ERROR,
    REFUSED,
    TOO_MANY_COLORS,
    TOO_SHORT,
    WRITE_ERROR,
    WRITE_FAILED,
    Error,
)

Error.__module__ = __name__

__all__ = [
    "Error",
    "FewColorsWarning",
    "GREYS",
    "decode",
    "decode_image",
    "encode",
    "export",
    "export_c",
    "info",
    "presets",
    "reduce_options",
    "test_pattern",
    "SharedCodesWarning",
    "__version__",
    # Error.code: the statuses of the C API (PZ_TOO_SHORT, ...), then their old names.
    "OK",
    "INCOMPLETE_ROW_TABLE",
    "TOO_SHORT",
    "PICTURE_TOO_LARGE",
    "NO_WORKING_MEMORY",
    "NO_MEMORY_FOR_FILE",
    "FORMAT_OVERFLOW",
    "OUT_OF_RANGE",
    "NOT_IN_PALETTE",
    "TOO_MANY_COLORS",
    "NOT_A_LEVEL",
    "WRITE_FAILED",
    "CANCELLED",
    "INVALID_ARGUMENT",
    "REFUSED",
    "OUT_OF_RESOURCES",
    "OUT_OF_MEMORY",
    "MEMORY_STREAM",
    "INT_OVERFLOW",
    "RANGE_ERROR",
    "LIST_INDEX",
    "WRITE_ERROR",
]

__version__: str = _core.version
#: The grey each colour index 0..3 stands for on reading.
GREYS: tuple[int, int, int, int] = _core.greys

PathLike = Union[str, "os.PathLike[str]"]
RawInput = Union[bytes, bytearray, memoryview, PathLike, BinaryIO]


class FewColorsWarning(UserWarning):
    """A picture of fewer than four colours, saved with the census palette (the CLI's
    warning, which it prints on stderr; the file is written all the same)."""


class SharedCodesWarning(UserWarning):
    """Greys of the picture that the chosen values (codes= or a preset's) write alike, so
    the panel shows them alike (the CLI's warning; the bytes are made all the same)."""


# The largest file read from a path or a file object: more than the largest picture
# within the library's size limit can need.
_MAX_FILE_BYTES = 1 << 30
# The library's text for a picture or file larger than it takes.
_TOO_LARGE = _core.statuses[PICTURE_TOO_LARGE][2]
# The library's words for a file that cannot be opened (they go before its name) or read.
_CANNOT_OPEN = _core.open_error_text("")
_CANNOT_READ = _core.read_error_text


def _read_path(path: PathLike) -> bytes:
    """A regular file's bytes; opening never waits (a FIFO, a device is refused)."""
    name = os.fsdecode(path)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError as e:
        raise Error(f"{_CANNOT_OPEN}{name} ({e.strerror})") from None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise Error(f"{_CANNOT_OPEN}{name} (not a regular file)")
        if st.st_size > _MAX_FILE_BYTES:
            raise Error(_TOO_LARGE)
        with os.fdopen(fd, "rb", closefd=False) as f:
            try:
                return f.read()
            except OSError as e:
                raise Error(f"{_CANNOT_READ} ({e.strerror})") from None
    finally:
        os.close(fd)


def _read_file_object(f: Any) -> bytes:
    """What is left of a binary file object, in pieces: no buffer of the largest size is
    asked for up front."""
    name = getattr(f, "name", None)
    pieces = []
    size = 0
    try:
        while True:
            piece = f.read(1 << 20)
            if not piece:
                break
            if not isinstance(piece, (bytes, bytearray)):
                raise TypeError("a file object must be opened in binary mode ('rb')")
            size += len(piece)
            if size > _MAX_FILE_BYTES:
                raise Error(_TOO_LARGE)
            pieces.append(piece)
    except (OSError, ValueError) as e:  # a closed file is a ValueError
        if isinstance(e, Error):
            raise
        reason = e.strerror if isinstance(e, OSError) and e.strerror else str(e).rstrip(".")
        where = f"{name}: " if isinstance(name, str) else ""
        raise Error(f"{where}{_CANNOT_READ} ({reason})") from None
    return b"".join(pieces)


def _raw_bytes(raw: RawInput) -> Any:
    """Anything with the buffer protocol as it is; a path or a file object read."""
    if isinstance(raw, (str, os.PathLike)):
        return _read_path(raw)
    if hasattr(raw, "read") and not isinstance(raw, (bytes, bytearray, memoryview)):
        return _read_file_object(raw)
    return raw


def _image_module() -> Any:
    try:
        from PIL import Image, ImageOps
    except ImportError as e:  # pragma: no cover - a set-up without Pillow
        raise ImportError("pictures other than NumPy arrays need Pillow (python3-pil)") from e
    return Image, ImageOps


def _open_picture(data: bytes, name: str) -> Any:
    Image, _ = _image_module()
    try:
        image = Image.open(io.BytesIO(data))
        image.load()  # a file cut short fails here, not later
    except Image.DecompressionBombError:
        raise Error(_TOO_LARGE) from None
    except (OSError, ValueError, SyntaxError, Image.UnidentifiedImageError) as e:
        reason = str(e).rstrip(".") or type(e).__name__
        raise Error(f"Cannot read picture {name}: {reason}") from None
    return image


def _warn_wide(reduce: bool) -> None:
    # As the CLI, which says so when it counts colours.
    if not reduce:
        warnings.warn(
            "the picture has more than 8 bits per channel; its colours are counted by their "
            "8-bit values",
            stacklevel=5,
        )


def _png_key(image: Any, png: bool, grey: bool) -> Any:
    """A grey or RGB PNG's transparent colour (its tRNS, Pillow's info["transparency"]):
    a number for greys, three for RGB; None where there is none."""
    key = image.info.get("transparency") if png else None
    if grey and isinstance(key, int):
        return key
    if not grey and isinstance(key, tuple) and len(key) == 3:
        return key if all(isinstance(k, int) for k in key) else None
    return None


def _keyed(pixels: np.ndarray, stored: np.ndarray, key: Any) -> np.ndarray:
    """RGBA of pixels (greys or RGB) with alpha 0 where the stored samples are the
    transparent colour key; their colour stays, as the CLI keeps it."""
    colour = pixels if pixels.ndim == 3 else np.repeat(pixels[..., None], 3, axis=2)
    if stored.ndim == 2:
        hit = stored == key
    else:
        hit = np.all(stored[..., :3] == np.array(key, dtype=np.int64), axis=2)
    alpha = np.where(hit, 0, 255).astype(np.uint8)
    return np.dstack([colour[..., :3], alpha])


def _upright(image: Any) -> Any:
    """The PIL image turned by its EXIF orientation. A JPEG's is read by the library from
    its first APP1 segment, as the CLI reads it (Pillow reads repeated tags, later IFDs
    and later segments otherwise); any other picture's by Pillow."""
    Image, ImageOps = _image_module()
    segments = getattr(image, "applist", None)
    if not isinstance(segments, list):
        return ImageOps.exif_transpose(image)
    app1 = next((data for marker, data in segments if marker == "APP1"), b"")
    orientation = _core.exif_orientation(bytes(app1))
    turns = {
        2: Image.Transpose.FLIP_LEFT_RIGHT,
        3: Image.Transpose.ROTATE_180,
        4: Image.Transpose.FLIP_TOP_BOTTOM,
        5: Image.Transpose.TRANSPOSE,
        6: Image.Transpose.ROTATE_270,
        7: Image.Transpose.TRANSVERSE,
        8: Image.Transpose.ROTATE_90,
    }
    return image.transpose(turns[orientation]) if orientation in turns else image


def _to_array(image: Any, auto_orient: bool, reduce: bool) -> np.ndarray:
    """A PIL image as a uint8 array: greys where it is grey, RGB, or RGBA where it has
    transparency. Colours keep their stored values under any alpha; 16-bit samples and
    CMYK become bytes by the rules of the CLI's readers (the core's)."""
    png = image.format == "PNG"  # which a turned copy no longer says
    if auto_orient:
        image = _upright(image)
    mode = image.mode
    # 16-bit greys (Pillow opens a 16-bit PNG, PGM or TIFF as "I" or "I;16").
    if mode.startswith("I;16") or mode == "I":
        _warn_wide(reduce)
        wide = np.clip(np.asarray(image).astype(np.int64), 0, 65535)
        narrow = _core.narrow16(wide.astype(np.uint16))
        key = _png_key(image, png, grey=True)
        return narrow if key is None else _keyed(narrow, wide, key)
    if mode == "CMYK":
        return _core.cmyk_to_rgb(np.asarray(image))
    key = _png_key(image, png, grey=mode == "L") if mode in ("L", "RGB") else None
    if key is not None:
        pixels = np.asarray(image).astype(np.int64)
        return _keyed(np.asarray(image), pixels, key)
    if mode in ("L", "RGB", "RGBA"):
        pass
    elif mode in ("1", "F"):
        image = image.convert("L")
    elif mode == "P":
        has_alpha = "transparency" in image.info or image.palette.mode == "RGBA"
        image = image.convert("RGBA" if has_alpha else "RGB")
    elif mode in ("LA", "PA", "La", "RGBa"):
        image = image.convert("RGBA")
    else:  # YCbCr, LAB, HSV, RGBX
        image = image.convert("RGB")
    return np.asarray(image)


def _file_pixels(data: bytes, name: str, auto_orient: bool, reduce: bool) -> np.ndarray:
    """A picture file's pixels: read as pallarizer-cli reads it without Qt (PNG, PGM and
    PPM, with the same pixels), else by Pillow."""
    own = _core.read_picture(data, reduce)
    if own is not None:
        pixels, wide = own
        if wide:
            _warn_wide(reduce)
        return pixels
    return _to_array(_open_picture(data, name), auto_orient, reduce)


def _pixels(image: Any, auto_orient: bool, reduce: bool) -> np.ndarray:
    if isinstance(image, np.ndarray):
        return image
    if isinstance(image, (str, os.PathLike)):
        return _file_pixels(_read_path(image), os.fsdecode(image), auto_orient, reduce)
    if isinstance(image, (bytes, bytearray, memoryview)):
        return _file_pixels(bytes(image), "<bytes>", auto_orient, reduce)
    if hasattr(image, "read"):
        name = getattr(image, "name", None)
        return _file_pixels(
            _read_file_object(image), name if isinstance(name, str) else "<file>", auto_orient,
            reduce,
        )
    Image, _ = _image_module()
    if isinstance(image, Image.Image):
        # Pillow's pixels as Pillow decoded them (a 16-bit RGB PNG to 8 bits its own way).
        try:
            image.load()
        except (OSError, ValueError) as e:  # a closed or damaged image file
            raise Error(f"Cannot read picture: {str(e).rstrip('.')}") from None
        return _to_array(image, auto_orient, reduce)
    raise TypeError(
        "image must be a PIL image, a NumPy array, bytes, a path or a binary file, not "
        + type(image).__name__
    )


def _hex_color(value: Any) -> str:
    r, g, b = (int(c) for c in value)
    return f"{r:02X}{g:02X}{b:02X}"


def _option_text(name: str, value: Any) -> str | None:
    """An option's value as the command line takes it; None leaves the option out."""
    if value is None or value is False:
        return None
    if value is True:
        return ""
    if isinstance(value, (tuple, list)):
        if name in ("background",) and len(value) == 3:
            return _hex_color(value)
        return ",".join(
            _hex_color(v) if isinstance(v, (tuple, list)) and len(v) == 3 else str(v)
            for v in value
        )
    return str(value)


def _reduce_options(options: Mapping[str, Any]) -> list[tuple[str, str]]:
    out: list[tuple[str, str]] = []
    for key, value in options.items():
        name = key.replace("_", "-")
        if name == "size":
            if value is None:
                continue
            if isinstance(value, (tuple, list)):
                if len(value) != 2:
                    raise ValueError("size must be (width, height)")
                value = f"{int(value[0])}x{int(value[1])}"
            name = "resize"
        text = _option_text(name, value)
        if text is not None:
            out.append((name, text))
    return out


def reduce_options() -> list[tuple[str, str, str]]:
    """The options reduce=True takes: (name, value, help) as pallarizer-cli names them.
    A keyword argument takes the name with '_' for '-' (panel_greys=...)."""
    return [tuple(o) for o in _core.reduce_options()]  # type: ignore[misc]


def encode(
    image: Any,
    layout: str = "rle",
    palette: str = "census",
    reduce: bool = False,
    *,
    no_auto_orient: bool = False,
    **options: Unpack[ReduceOptions],
) -> bytes:
    """Encodes a picture as a Visual RAW file, byte for byte what pallarizer-cli encode
    writes for the same picture and options.

    image: a PIL image (any mode), a NumPy uint8 array (H x W, H x W x 3, H x W x 4, any
    strides), the bytes of a picture file, its path, or a binary file object. A PIL
    image's EXIF orientation is applied unless no_auto_orient=True.

    layout: "rle" or "packed". palette: "census" (Save RAW's rule: at most four colours,
    given the indexes from dark to bright; alpha is ignored) or "levels" (only the four
    greys, grey i at index i).

    reduce=True takes any picture to the four greys, laid over the background by its
    alpha; the keyword arguments are pallarizer-cli's --reduce options with '_' for '-':
    size=(400, 300) or resize="400x300", fit="cover", dither="bayer:4",
    background="000000" or (0, 0, 0), panel_greys=["000000", "4A4A4A", ...],
    invert=True, ... (reduce_options() lists them; _options.pyi types them).

    Raises Error with the CLI's texts (more than four colours, a pixel that is no grey,
    a picture that cannot be read), TypeError and ValueError for wrong arguments. A
    picture of fewer than four colours gives a FewColorsWarning, as the CLI warns.
    """
    if options and not reduce:
        raise TypeError(
            "options " + ", ".join(sorted(options)) + " go with reduce=True"
        )
    if reduce and isinstance(image, (str, os.PathLike)):
        # A photograph to a panel, never whole in memory, as pallarizer-cli reads it.
        streamed = _core.encode_reduced_file(
            os.fsdecode(image), layout, _reduce_options(options), not no_auto_orient
        )
        if streamed is not None:
            return streamed
    pixels = _pixels(image, not no_auto_orient, reduce)
    if not isinstance(pixels, np.ndarray):
        raise TypeError("image must be a NumPy array")
    try:
        file, count = _core.encode(
            pixels, layout, palette, _reduce_options(options) if reduce else None
        )
    except Error as e:
        # The CLI's hints, in Python's words.
        text = str(e).replace("--reduce", "reduce=True")
        if e.code == TOO_MANY_COLORS:
            text += " With reduce=True, any picture becomes four greys."
        if text == str(e):
            raise
        hinted = Error(text)
        hinted.code = e.code
        raise hinted from None
    if 0 < count < 4:
        warnings.warn(_core.few_colors_text(count), FewColorsWarning, stacklevel=2)
    return file


def decode(raw: RawInput, indexes: bool = False) -> np.ndarray:
    """Decodes a Visual RAW file as the window's Load RAW draws it: a uint8 array of
    shape (height, width) holding 0x00 0x53 0xA6 0xF9, and 0xFF where the file draws
    nothing; with indexes=True the colour indexes 0..3 (255 where nothing is drawn).

    raw: bytes-like, a path, or a binary file object. The array is the only copy of the
    picture. Raises Error with the CLI's texts (a file too short, a refused RLE file).
    """
    return _core.decode(_raw_bytes(raw), bool(indexes))


def decode_image(raw: RawInput) -> Any:
    """decode() as a PIL image of mode "L" sharing the array's memory."""
    Image, _ = _image_module()
    greys = decode(raw)
    height, width = greys.shape
    if greys.size == 0:
        return Image.new("L", (width, height))
    return Image.frombuffer("L", (width, height), greys, "raw", "L", 0, 1)


def info(raw: RawInput) -> dict[str, Any]:
    """What `pallarizer-cli info --json` says of the file (without its name): width,
    height, layout, sizes and the judgement, keys in the CLI's order."""
    return json.loads(_core.info_json(_raw_bytes(raw)))


def export_c(
    raw: RawInput,
    name: str | None = None,
    source_name: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None,
) -> str:
    """The file as a C header, as `pallarizer-cli export-c` writes it: the bytes as
    `static const uint8_t name[]` and NAME_WIDTH, NAME_HEIGHT, NAME_SIZE, NAME_RLE.

    name defaults to one made from source_name (or from the path raw is read from), as
    the CLI makes it from the file name; source_name is named in the header's comment.
    """
    if source_name is None and isinstance(raw, (str, os.PathLike)):
        source_name = raw
    # A file name as the system holds it, bytes that need not be UTF-8, as the CLI takes it.
    source = None if source_name is None else os.fsencode(source_name)
    if name is None:
        if source is None:
            raise TypeError("export_c needs a name (or a source_name to make one from)")
        name = _core.identifier_for(source)
    return _core.export_c(_raw_bytes(raw), name, name if source is None else source)


def _picture_for_export(image: Any) -> tuple[Any, Any]:
    """(the picture, None) for what export takes through encode, (None, the file's bytes)
    for a Visual RAW file: a PIL image or an array is a picture, a file one by its first
    bytes, as the CLI tells them."""
    if isinstance(image, np.ndarray) or not (
        isinstance(image, (str, os.PathLike, bytes, bytearray, memoryview))
        or hasattr(image, "read")
    ):
        return image, None
    data = _raw_bytes(image)
    if _core.is_picture(data):
        return bytes(data), None
    return None, data


def export(
    raw: Any,
    preset: str | None = None,
    to: str | None = None,
    *,
    source_name: str | bytes | os.PathLike[str] | os.PathLike[bytes] | None = None,
    reduce: "bool | ReduceOptions" = False,
    palette: str | None = None,
    no_auto_orient: bool = False,
    **options: Unpack[ExportOptions],
) -> bytes | str:
    """The picture of a Visual RAW file, or of any picture encode() takes (a PIL image,
    an array, a picture file's bytes, its path or a file object), as `pallarizer-cli
    export` writes it. A picture goes through encode() first, with palette,
    no_auto_orient and reduce: True, or a dict of encode's reduce options
    (reduce={"size": (296, 128), "dither": "atkinson"}); export's panel_greys aims the
    dither too unless the dict names its own, as the CLI's one --panel-greys does. A
    Visual RAW file takes none of them (TypeError). A file is a picture by its first
    bytes, as the CLI tells.

    The bytes are the CLI's, byte for byte: preset and
    to are --preset and --to, the keyword arguments export's other options with '_' for
    '-' (pack="1bpp", pixel_order="lsb-first", codes=(0, 2, 1, 3), invert=True,
    stride_align=2, panel_greys=[...], ...; _options.pyi types them). An option given
    overrides the preset's setting, invert=True its codes.

    Returns str for the text containers (c, micropython, xbm, lvgl8-c, lvgl9-c) and bytes
    for the others (bin, png, png-palette, lvgl8-bin, lvgl9-bin). The array's name
    defaults to one made from source_name (or the path raw is read from), as the CLI
    makes it from the file name ("raw" without either); source_name is named in the
    texts' comments. Raises Error with the CLI's texts (code INVALID_ARGUMENT for the
    options it refuses); greys the chosen values show alike give a SharedCodesWarning.
    """
    if source_name is None and isinstance(raw, (str, os.PathLike)):
        source_name = raw
    source = b"" if source_name is None else os.fsencode(source_name)
    picture, data = _picture_for_export(raw)
    if picture is None:
        if reduce is not False or palette is not None or no_auto_orient:
            raise TypeError(
                "a Visual RAW file: reduce, palette and no_auto_orient are for a picture"
            )
    else:
        reducing: dict[str, Any] = dict(reduce) if isinstance(reduce, dict) else {}
        if reduce is not False and options.get("panel_greys") is not None:
            reducing.setdefault("panel_greys", options["panel_greys"])
        if palette is not None:
            reducing["palette"] = palette
        data = encode(picture, reduce=reduce is not False, no_auto_orient=no_auto_orient,
                      **reducing)
    given: list[tuple[str, str]] = []
    if preset is not None:
        given.append(("preset", str(preset)))
    if to is not None:
        given.append(("to", str(to)))
    for key, value in options.items():
        name = key.replace("_", "-")
        text = _option_text(name, value)
        if text is not None:
            given.append((name, text if text or value is not True else "true"))
    data, binary, warning = _core.export(data, given, source, source)
    if warning:
        warnings.warn(warning, SharedCodesWarning, stacklevel=2)
    return data if binary else data.decode("utf-8", "surrogateescape")


def presets() -> list[dict[str, str]]:
    """export's presets, as `pallarizer-cli export --list-presets` shows them: each one's
    name, library, the function or format it is for, how firmware draws it (NAME standing
    for the array) and the options it stands for."""
    keys = ("name", "library", "format", "draw", "options")
    return [dict(zip(keys, preset)) for preset in _core.presets()]


def test_pattern(width: int, height: int, layout: str = "rle") -> bytes:
    """The Visual RAW file `pallarizer-cli test-pattern WxH OUT.raw --layout LAYOUT`
    writes: the picture that tells whether an export's layout is the panel's
    (docs/layouts.md)."""
    return _core.test_pattern(int(width), int(height), layout)
