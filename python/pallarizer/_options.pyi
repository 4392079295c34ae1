"""The keyword arguments of encode(reduce=True): pallarizer-cli's --reduce options with
'_' for '-', each typed by its kind in the library's option table. python/tests/test_typing.py
holds this file to the table; it prints the file as it should be when they differ."""

from typing import Literal, Sequence, TypedDict, Union

Colour = Union[str, tuple[int, int, int]]

class ReduceOptions(TypedDict, total=False):
    # (width, height): the same as resize="WxH"
    size: Union[tuple[int, int], list[int], None]
    # --resize WxH: the panel's size: fit the picture to it (the picture's own otherwise)
    resize: Union[str, None]
    # --fit FIT: how the picture meets the panel's size: contain (the default; pads with the background), cover (crops) or stretch
    fit: Union[Literal["contain", "cover", "stretch"], None]
    # --anchor ANCHOR: which part cover keeps: centre (the default), top-left, top, top-right, left, right, bottom-left, bottom, bottom-right, or attention (the most detailed part)
    anchor: Union[Literal["centre", "top-left", "top", "top-right", "left", "right", "bottom-left", "bottom", "bottom-right", "attention"], None]
    # --integer-scale: scale by the largest whole factor that fits (a whole divisor for a larger picture), centred on the background: for pixel art with --filter nearest
    integer_scale: Union[bool, None]
    # --filter FILTER: scaling: lanczos (the default), mitchell, box, or nearest for crisp pixel art
    filter: Union[Literal["lanczos", "mitchell", "box", "nearest"], None]
    # --background COLOR: under transparency and around a contained picture (white)
    background: Union[Colour, None]
    # --rotate DEGREES: turn clockwise by 90, 180 or 270, for a panel mounted sideways
    rotate: Union[int, None]
    # --flip h|v: mirror left for right (h) or top for bottom (v), after rotating
    flip: Union[Literal["none", "h", "v"], None]
    # --invert: black for white: level i becomes level 3 - i
    invert: Union[bool, None]
    # --gamma G: above 1 brightens the middle tones, below 1 darkens them (1)
    gamma: Union[float, None]
    # --brightness B: -1..1, added to every value (0)
    brightness: Union[float, None]
    # --contrast C: -1..1: above 0 steeper around the middle grey (0)
    contrast: Union[float, None]
    # --auto-levels: stretch the picture's own darkest and brightest (but 0.5% each) to black and white
    auto_levels: Union[bool, None]
    # --sharpen AMOUNT[,RADIUS]: unsharp mask in linear light (radius 1 pixel)
    sharpen: Union[float, str, None]
    # --dither METHOD: floyd-steinberg (the default), jarvis-judice-ninke, stucki, burkes, sierra, sierra-2, sierra-lite, atkinson, bayer[:2|4|8|16], blue-noise or none
    dither: Union[Literal["floyd-steinberg", "jarvis-judice-ninke", "stucki", "burkes", "sierra", "sierra-2", "sierra-lite", "atkinson", "bayer", "bayer:2", "bayer:4", "bayer:8", "bayer:16", "blue-noise", "none"], None]
    # --thresholds T1,T2,T3: none's cuts: the greys 0..255 from which levels 1, 2 and 3 start, for crisp text and lines (by default the middles between the panel's greys)
    thresholds: Union[str, None]
    # --strength S: 0..1: how much of the error or ordered offset is used (1)
    strength: Union[float, None]
    # --serpentine: error diffusion runs odd rows right to left (the default)
    serpentine: Union[bool, None]
    # --no-serpentine: every row left to right
    no_serpentine: Union[bool, None]
    # --keep-solid: pixels already one of the greys stay and spread no error
    keep_solid: Union[bool, None]
    # --panel-greys C0,C1,C2,C3: what the panel really shows for levels 0..3, dark to bright: dithering aims at these
    panel_greys: Union[str, Sequence[Colour], None]
    # --levels N: 4 (the default), or 2 for a 1-bit panel: black and white only (the darkest and brightest --panel-greys)
    levels: Union[int, None]

# The keyword arguments of export(): its options but preset and to, which it names.
class ExportOptions(TypedDict, total=False):
    # --pack PACK: 2bpp (the default), planes, 1bpp, 4bpp or 8bpp
    pack: Union[Literal["2bpp", "planes", "1bpp", "4bpp", "8bpp"], None]
    # --pixel-order ORDER: msb-first (the default; with --scan pages lsb-first, bit 0 at the top) or lsb-first
    pixel_order: Union[Literal["msb-first", "lsb-first"], None]
    # --scan SCAN: rows (the default), columns or pages
    scan: Union[Literal["rows", "columns", "pages"], None]
    # --origin CORNER: top-left (the default), top-right, bottom-left or bottom-right
    origin: Union[Literal["top-left", "top-right", "bottom-left", "bottom-right"], None]
    # --codes A,B,C,D: the codes of black, dark grey, light grey and white, within the pack's range (0,1,2,3; 1bpp 0,0,1,1; 4bpp 0,5,10,15; 8bpp 0,85,170,255)
    codes: Union[str, None]
    # --invert: the codes 3,2,1,0 (1bpp 1,1,0,0; 4bpp 15,10,5,0; 8bpp 255,170,85,0)
    invert: Union[bool, None]
    # --plane-order ORDER: low-high (the default) or high-low
    plane_order: Union[Literal["low-high", "high-low"], None]
    # --row-padding PADDING: byte (the default) or none
    row_padding: Union[Literal["byte", "none"], None]
    # --stride-align N: each line takes a multiple of N bytes (1)
    stride_align: Union[int, None]
    # --name NAME: --to c, lvgl8-c, lvgl9-c, xbm: the array's name (default: from the file name)
    name: Union[str, None]
    # --attribute TEXT: --to c: put TEXT before the array (PROGMEM, a section, an alignment)
    attribute: Union[str, None]
    # --color-format FORMAT: --to lvgl*: LVGL's colour format, i1, i2, a2 or l8 (the default: i1, i2 or l8 by the bits a pixel)
    color_format: Union[Literal["i1", "i2", "a2", "l8"], None]
    # --panel-greys C0,C1,C2,C3: --to png-palette, lvgl* i1 and i2: the palette's colours of black, dark grey, light grey and white, each at its code
    panel_greys: Union[str, Sequence[Colour], None]
