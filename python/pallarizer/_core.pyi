"""The compiled part of pallarizer: the core library over NumPy arrays and buffers. The
pallarizer package wraps it; its functions are the ones to call."""

from typing import Any, Optional

import numpy as np
import numpy.typing as npt

version: str
#: The grey each colour index 0..3 stands for on reading: 0x00 0x53 0xA6 0xF9.
greys: tuple[int, int, int, int]

# The statuses of the C API (PZ_TOO_SHORT, ...), named as there without "PZ_".
OK: int
INCOMPLETE_ROW_TABLE: int
TOO_SHORT: int
PICTURE_TOO_LARGE: int
NO_WORKING_MEMORY: int
NO_MEMORY_FOR_FILE: int
FORMAT_OVERFLOW: int
OUT_OF_RANGE: int
NOT_IN_PALETTE: int
TOO_MANY_COLORS: int
NOT_A_LEVEL: int
WRITE_FAILED: int
CANCELLED: int
INVALID_ARGUMENT: int
# Their old names.
REFUSED: int
OUT_OF_RESOURCES: int
OUT_OF_MEMORY: int
MEMORY_STREAM: int
INT_OVERFLOW: int
RANGE_ERROR: int
LIST_INDEX: int
WRITE_ERROR: int
#: The C API's list: (name, number, text) of each status, and (old name, name).
statuses: tuple[tuple[str, int, str], ...]
old_status_names: tuple[tuple[str, str], ...]

class Error(ValueError):
    """A failure of the library, with the text pallarizer-cli prints for it."""

    #: The status number of the C API (PZ_TOO_MANY_COLORS, ...); None where the
    #: failure is the package's own (a file that cannot be read).
    code: Optional[int]

def encode(
    pixels: npt.NDArray[np.uint8],
    layout: str,
    palette: str,
    reduce: Optional[list[tuple[str, str]]],
) -> tuple[bytes, int]:
    """Encodes an H x W, H x W x 3 or H x W x 4 uint8 array ("rle" or "packed"; palette
    "census" or "levels"; reduce: the CLI's --reduce options as (name, text) pairs, or
    None). Returns the file and the census's colour count (-1 without a census)."""

def decode(raw: Any, indexes: bool) -> npt.NDArray[np.uint8]:
    """Decodes bytes-like raw into a new (height, width) array of greys or indexes."""

def info_json(raw: Any) -> str:
    """What `pallarizer-cli info --json` prints for the file, without its name."""

def export_c(raw: Any, name: str, source_name: str | bytes) -> str:
    """The file as a C header with the array `name`; source_name goes in its comment."""

def export(
    raw: Any, options: list[tuple[str, str]], file_name: str | bytes, source_name: str | bytes
) -> tuple[bytes, bool, str]:
    """export's options as given: (the file or text, whether it is bytes, the warning)."""

def presets() -> list[tuple[str, str, str, str, str]]:
    """(name, library, format, draw, options) of each of export's presets."""

def test_pattern(width: int, height: int, layout: str) -> bytes:
    """The Visual RAW file test-pattern writes."""

def identifier_for(file_name: str | bytes) -> str:
    """The array name export-c makes from a file name."""

def exif_orientation(app1: bytes) -> int:
    """The EXIF orientation (1 to 8; 1 when none) a JPEG's first APP1 segment gives, read
    as pallarizer-cli reads it."""

def reduce_options() -> list[tuple[str, str, str]]:
    """(name, value, help) of every --reduce option; empty where the core has none."""

def option_table() -> list[dict[str, Any]]:
    """Every option of the library's table (encode --reduce's under command "reduce"),
    each with the C API's fields: command, name, value_name, help, kind (0 flag, 1
    number, 2 choice, 3 size, 4 colour, 5 colour list, 6 text), min, max, step,
    second_min, second_max, choices, default, needs, excludes."""

def few_colors_text(count: int) -> str:
    """The census's warning for a picture of count (fewer than four) colours."""

def open_error_text(file_name: str) -> str:
    """The library's words for a file that cannot be opened: "Cannot open file NAME"."""

#: The library's words for a file that cannot be read: "Stream read error".
read_error_text: str

def read_picture(file: Any, reduce: bool) -> Optional[tuple[npt.NDArray[np.uint8], bool]]:
    """A PNG, PGM or PPM file read as pallarizer-cli reads it without Qt (for --reduce
    when reduce): (H x W greys or H x W x 4 RGBA, more than 8 bits a channel), or None
    for a file that reader leaves to others."""

def encode_reduced_file(
    file_name: str, layout: str, reduce: list[tuple[str, str]], auto_orient: bool
) -> Optional[bytes]:
    """A PNG, PGM, PPM or JPEG file reduced to a panel as pallarizer-cli reduces it, its
    rows going to the panel as they are decoded (files of up to 2^30 pixels): the Visual
    RAW file, or None for a file that reader leaves to others."""

def narrow16(wide: npt.NDArray[np.uint16]) -> npt.NDArray[np.uint8]:
    """16-bit samples as bytes, v / 257 rounded: the rule of the CLI's readers."""

def cmyk_to_rgb(cmyk: npt.NDArray[np.uint8]) -> npt.NDArray[np.uint8]:
    """H x W x 4 CMYK inks (0 none, 255 full) as H x W x 3 RGB, as the CLI reads CMYK
    JPEGs: (255 - ink) (255 - black) / 255, rounded down."""
