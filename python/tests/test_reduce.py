"""reduce=True with every option gives the bytes `pallarizer-cli encode --reduce` gives
with the same options, by the same names."""

import numpy as np
import pytest
from conftest import cli_error, run_cli, save_png

import pallarizer as pz


def photo(width: int, height: int) -> np.ndarray:
    """Gradients, a hard edge, greys that are already levels, and alpha from clear to
    opaque: every stage of the pipeline has something to do."""
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.zeros((height, width, 4), np.uint8)
    rgba[..., 0] = (x * 255 // max(width - 1, 1)).astype(np.uint8)
    rgba[..., 1] = (y * 255 // max(height - 1, 1)).astype(np.uint8)
    rgba[..., 2] = ((x + y) * 3 % 256).astype(np.uint8)
    rgba[..., 3] = 255
    rgba[: height // 3, : width // 2, 3] = (x[: height // 3, : width // 2] * 4 % 256)
    rgba[height // 2:, width // 2:, :3] = 0x53  # a solid level
    return rgba


# (keyword arguments, the CLI's options): each dither, each fit, the panel's options.
CASES = [
    ({}, []),
    ({"dither": "none"}, ["--dither", "none"]),
    ({"dither": "atkinson"}, ["--dither", "atkinson"]),
    ({"dither": "bayer"}, ["--dither", "bayer"]),
    ({"dither": "bayer:4"}, ["--dither", "bayer:4"]),
    ({"dither": "jarvis-judice-ninke"}, ["--dither", "jarvis-judice-ninke"]),
    ({"dither": "stucki"}, ["--dither", "stucki"]),
    ({"dither": "burkes"}, ["--dither", "burkes"]),
    ({"dither": "sierra"}, ["--dither", "sierra"]),
    ({"dither": "sierra-2"}, ["--dither", "sierra-2"]),
    ({"dither": "sierra-lite"}, ["--dither", "sierra-lite"]),
    ({"dither": "blue-noise"}, ["--dither", "blue-noise"]),
    ({"size": (40, 30)}, ["--resize", "40x30"]),
    ({"resize": "40x30", "fit": "cover"}, ["--resize", "40x30", "--fit", "cover"]),
    ({"size": [23, 51], "fit": "stretch", "filter": "mitchell"},
     ["--resize", "23x51", "--fit", "stretch", "--filter", "mitchell"]),
    ({"size": (200, 120), "filter": "nearest", "background": (0, 0, 0)},
     ["--resize", "200x120", "--filter", "nearest", "--background", "000000"]),
    ({"background": "#808080"}, ["--background", "#808080"]),
    ({"rotate": 90, "flip": "h"}, ["--rotate", "90", "--flip", "h"]),
    ({"rotate": 270, "invert": True}, ["--rotate", "270", "--invert"]),
    ({"gamma": 1.8, "brightness": 0.1, "contrast": -0.2},
     ["--gamma", "1.8", "--brightness", "0.1", "--contrast", "-0.2"]),
    ({"auto_levels": True, "sharpen": "0.8,1.5"}, ["--auto-levels", "--sharpen", "0.8,1.5"]),
    ({"panel_greys": ["000000", "4A4A4A", "9C9C9C", "F0F0F0"], "keep_solid": True},
     ["--panel-greys", "000000,4A4A4A,9C9C9C,F0F0F0", "--keep-solid"]),
    ({"strength": 0.5, "no_serpentine": True}, ["--strength", "0.5", "--no-serpentine"]),
    ({"invert": False, "no_serpentine": None}, []),  # False and None leave an option out
    ({"resize": "40x30", "fit": "cover", "anchor": "bottom-right"},
     ["--resize", "40x30", "--fit", "cover", "--anchor", "bottom-right"]),
    ({"resize": "30x40", "fit": "cover", "anchor": "attention"},
     ["--resize", "30x40", "--fit", "cover", "--anchor", "attention"]),
    ({"size": (200, 120), "integer_scale": True, "filter": "nearest"},
     ["--resize", "200x120", "--integer-scale", "--filter", "nearest"]),
    ({"dither": "none", "thresholds": "40,120,200"},
     ["--dither", "none", "--thresholds", "40,120,200"]),
]


@pytest.mark.parametrize("layout", ["rle", "packed"])
def test_every_option_as_the_cli(layout, cli, tmp_path):
    """The same bytes, or the same failure where the CLI refuses an option."""
    from PIL import Image

    array = photo(81, 47)
    png = save_png(array, tmp_path / "photo.png")
    refused = []
    for kwargs, args in CASES:
        out = tmp_path / "out.raw"
        result = run_cli(cli, "encode", png, out, "--reduce", "--layout", layout, *args, "-q",
                         check=False)
        where = f"{kwargs} {args}"
        if result.returncode != 0:
            with pytest.raises(pz.Error) as caught:
                pz.encode(array, layout=layout, reduce=True, **kwargs)
            assert str(caught.value) in result.stderr, (where, result.stderr)
            refused.append(where)
            continue
        expected = out.read_bytes()
        assert pz.encode(array, layout=layout, reduce=True, **kwargs) == expected, where
        assert pz.encode(png, layout=layout, reduce=True, **kwargs) == expected, where
        with Image.open(png) as image:
            assert pz.encode(image, layout=layout, reduce=True, **kwargs) == expected, where
    assert len(refused) < len(CASES) // 2, refused


def test_every_option_of_the_cli_is_known(cli):
    names = {name for name, _, _ in pz.reduce_options()}
    help_text = run_cli(cli, "encode", "--help").stdout
    assert names, "the module has no reduce options"
    for name in names:
        assert f"--{name}" in help_text, name
    for kwargs, _ in CASES:
        for key in kwargs:
            assert key.replace("_", "-") in names | {"size"}, key


def test_an_upright_photo_and_its_stored_orientation(cli, tmp_path):
    """A JPEG stored on its side with its EXIF orientation: upright as the CLI makes it,
    or as stored with no_auto_orient, from the file, its bytes and a PIL image."""
    from PIL import Image

    image = Image.fromarray(photo(64, 40)[..., :3])
    exif = Image.Exif()
    exif[0x0112] = 6  # rotate 90 degrees clockwise to show
    jpeg = tmp_path / "sideways.jpg"
    image.save(jpeg, exif=exif, quality=95)
    for kwargs, args in [({}, []), ({"no_auto_orient": True}, ["--no-auto-orient"])]:
        out = tmp_path / "out.raw"
        run_cli(cli, "encode", jpeg, out, "--reduce", *args, "-q")
        expected = out.read_bytes()
        assert pz.encode(jpeg, reduce=True, **kwargs) == expected, kwargs
        assert pz.encode(jpeg.read_bytes(), reduce=True, **kwargs) == expected, kwargs
        with Image.open(jpeg) as opened:
            assert pz.encode(opened, reduce=True, **kwargs) == expected, kwargs
    assert pz.info(pz.encode(jpeg, reduce=True))["width"] == 40


def exif_app1(entries, *more_ifds) -> bytes:
    """An APP1 segment of big-endian EXIF data: IFD0 of the (tag, SHORT value) entries,
    then each further IFD of more_ifds, chained."""
    import struct

    tiff = b"MM\0\x2a" + struct.pack(">I", 8)
    ifds = [entries, *more_ifds]
    for i, ifd in enumerate(ifds):
        next_ifd = len(tiff) + 2 + 12 * len(ifd) + 4 if i + 1 < len(ifds) else 0
        tiff += struct.pack(">H", len(ifd))
        tiff += b"".join(struct.pack(">HHIHH", tag, 3, 1, value, 0) for tag, value in ifd)
        tiff += struct.pack(">I", next_ifd)
    payload = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def test_exif_orientation_is_read_as_the_cli_reads_it(cli, tmp_path):
    """The first orientation entry decides, a later IFD counts, and only the first APP1
    segment: upright as the CLI makes it, from the file, its bytes and a PIL image."""
    from PIL import Image

    plain = tmp_path / "plain.jpg"
    Image.fromarray(photo(24, 16)[..., :3]).save(plain, quality=95)
    jpeg = plain.read_bytes()
    orientation, width = 0x0112, 0x0100
    xmp = b"\xff\xe1\x00\x0chttp://ns\0"
    # (what, the APP1 segments, the orientation they give)
    layouts = [(f"orientation {v}", exif_app1([(orientation, v)]), v) for v in range(1, 9)]
    layouts += [
        ("repeated, 6 then 1", exif_app1([(orientation, 6), (orientation, 1)]), 6),
        ("only in IFD1", exif_app1([(width, 24)], [(orientation, 6)]), 6),
        ("XMP, then 6", xmp + exif_app1([(orientation, 6)]), 1),
        ("6, then 3", exif_app1([(orientation, 6)]) + exif_app1([(orientation, 3)]), 6),
    ]
    photo_file = tmp_path / "photo.jpg"
    out = tmp_path / "out.raw"
    for name, segments, value in layouts:
        photo_file.write_bytes(jpeg[:2] + segments + jpeg[2:])
        run_cli(cli, "encode", photo_file, out, "--reduce", "-q")
        expected = out.read_bytes()
        assert pz.info(expected)["width"] == (16 if value >= 5 else 24), name
        assert pz.encode(photo_file, reduce=True) == expected, name
        assert pz.encode(photo_file.read_bytes(), reduce=True) == expected, name
        with Image.open(photo_file) as opened:
            assert pz.encode(opened, reduce=True) == expected, name


def test_wrong_options_fail_with_the_cli_texts(cli, tmp_path):
    png = save_png(photo(8, 8), tmp_path / "p.png")
    for kwargs, args in [
        ({"dither": "sepia"}, ["--dither", "sepia"]),
        ({"fit": "squash"}, ["--fit", "squash"]),
        ({"panel_greys": ["000000", "FFFFFF"]}, ["--panel-greys", "000000,FFFFFF"]),
        ({"gamma": -1}, ["--gamma", "-1"]),
        # Options that go with another's value only: the core's refusal, in both.
        ({"dither": "bayer", "thresholds": "40,120,200"},
         ["--dither", "bayer", "--thresholds", "40,120,200"]),
        ({"size": (9, 9), "fit": "contain", "anchor": "top"},
         ["--resize", "9x9", "--fit", "contain", "--anchor", "top"]),
    ]:
        with pytest.raises(pz.Error) as caught:
            pz.encode(png, reduce=True, **kwargs)
        assert caught.value.code == pz.INVALID_ARGUMENT
        result = run_cli(cli, "encode", png, tmp_path / "o.raw", "--reduce", *args, check=False)
        assert result.returncode == 2, result.stderr
        assert str(caught.value) in result.stderr, (str(caught.value), result.stderr)
    with pytest.raises(pz.Error, match="no-such-option"):
        pz.encode(png, reduce=True, no_such_option=1)
    with pytest.raises(ValueError, match=r"size must be \(width, height\)"):
        pz.encode(png, reduce=True, size=(1, 2, 3))
    assert "unique colors" in cli_error(cli, "encode", png, tmp_path / "o.raw")


def write_grey_png(path, width: int, height: int, row) -> None:
    """An 8-bit grey PNG written a row at a time: a picture larger than memory allows."""
    import struct
    import zlib

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data))

    deflate = zlib.compressobj(1)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        data = b"".join(deflate.compress(b"\0" + row(y)) for y in range(height))
        out.write(chunk(b"IDAT", data + deflate.flush()))
        out.write(chunk(b"IEND", b""))


def test_a_file_past_the_pixel_cap_goes_to_a_panel_as_the_cli_takes_it(cli, tmp_path):
    # 8192 x 8200 pixels, more than 2^26: black, white, then 1-pixel lines.
    width, height = 8192, 8200
    rows = [bytes(width), b"\xff" * width, b"\x00\xff" * (width // 2)]
    png = tmp_path / "large.png"
    write_grey_png(png, width, height, lambda y: rows[y * 3 // height])
    out = tmp_path / "large.raw"
    run_cli(cli, "encode", png, out, "--reduce", "--resize", "64x64", "-q")
    assert pz.encode(png, reduce=True, size=(64, 64)) == out.read_bytes()
    # Past 2^30 pixels: the CLI's one line.
    huge = tmp_path / "huge.png"
    write_grey_png(huge, 32769, 32768, lambda y: b"")
    expected = cli_error(cli, "encode", huge, out, "--reduce", "--resize", "64x64")
    with pytest.raises(pz.Error) as caught:
        pz.encode(huge, reduce=True, size=(64, 64))
    assert str(caught.value) == expected
