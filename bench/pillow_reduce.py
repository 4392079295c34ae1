"""The peers of `encode --reduce --resize WxH` of a JPEG, for ./bench.sh: Pillow's pipeline
at full resolution (open, grey, Lanczos resize, Floyd-Steinberg to the four greys), the same
with `draft` (libjpeg's DCT scaling, in gamma space), and libjpeg's own decode of the file
at full size through Pillow, the floor of a result in linear light.

    python3 pillow_reduce.py full|draft|decode IN.jpg WIDTHxHEIGHT OUT.raw
"""
import sys

from PIL import Image


def main():
    mode, source, size, out = sys.argv[1:5]
    Image.MAX_IMAGE_PIXELS = None  # a 100 Mpx photograph is what is measured
    width, height = (int(v) for v in size.split("x"))
    image = Image.open(source)
    if mode == "decode":
        image.load()
        return
    if mode == "draft":
        image.draft("L", (width, height))
    image = image.convert("L")
    image.thumbnail((width, height), Image.LANCZOS)
    palette = Image.new("P", (1, 1))
    palette.putpalette([0, 0, 0, 0x53, 0x53, 0x53, 0xA6, 0xA6, 0xA6, 0xF9, 0xF9, 0xF9] * 64)
    levels = image.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
    with open(out, "wb") as f:
        f.write(levels.tobytes())


if __name__ == "__main__":
    main()
