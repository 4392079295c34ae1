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
