"""Every encode, decode, info and export_c agrees byte for byte with pallarizer-cli, and
every failure raises with the text the CLI prints."""

import ast
import ctypes
import io
import json
import os
import warnings
import zlib
from pathlib import Path

import numpy as np
import pytest
from conftest import cli_error, picture, run_cli, save_png

import pallarizer as pz

BLACK, WHITE = (0, 0, 0), (255, 255, 255)
RED, NAVY, OLIVE = (200, 30, 40), (10, 20, 90), (128, 128, 0)
GREYS = [(g, g, g) for g in pz.GREYS]

# (name, width, height, colours, channels): odd sizes, rows longer than a run, one colour
# to four, greys, and RGBA whose alpha the census ignores.
PICTURES = [
    ("one_pixel", 1, 1, [RED], 3),
    ("odd_3x5", 3, 5, [BLACK, WHITE], 3),
    ("two_colours_7x3", 7, 3, [NAVY, OLIVE], 3),
    ("three_colours_65x9", 65, 9, [RED, NAVY, WHITE], 3),
    ("four_colours_200x131", 200, 131, [RED, NAVY, OLIVE, WHITE], 3),
    ("column_1x70", 1, 70, [BLACK, RED, WHITE], 3),
    ("row_127x1", 127, 1, [BLACK, RED, NAVY, WHITE], 3),
    ("grey_file_33x17", 33, 17, [(30, 30, 30), (140, 140, 140), (250, 250, 250)], 1),
    ("rgba_31x7", 31, 7, [RED, NAVY, OLIVE, WHITE], 4),
    ("levels_41x13", 41, 13, GREYS, 3),
    ("levels_two_greys_9x9", 9, 9, GREYS[1:3], 1),
]
LAYOUTS = ["rle", "packed"]
pytestmark = pytest.mark.filterwarnings("ignore::pallarizer.FewColorsWarning")


@pytest.fixture(scope="module")
def files(tmp_path_factory, cli):
    """Each picture as a PNG, and the CLI's RAW files of it: {(name, layout, palette): raw}."""
    folder = tmp_path_factory.mktemp("pictures")
    made = {}
    for number, (name, width, height, colors, channels) in enumerate(PICTURES):
        array = picture(width, height, colors, seed=number, channels=channels)
        png = save_png(array, folder / f"{name}.png")
        palettes = ["census", "levels"] if colors in (GREYS, GREYS[1:3]) else ["census"]
        for layout in LAYOUTS:
            for palette in palettes:
                out = folder / f"{name}-{layout}-{palette}.raw"
                run_cli(cli, "encode", png, out, "--layout", layout, "--palette", palette, "-q")
                made[(name, layout, palette)] = (array, png, out.read_bytes())
    return made


def test_encode_every_input_kind_as_the_cli(files):
    from PIL import Image

    for (name, layout, palette), (array, png, expected) in files.items():
        where = f"{name} {layout} {palette}"
        with Image.open(png) as image:
            from_pil = pz.encode(image, layout=layout, palette=palette)
        with open(png, "rb") as f:
            from_file = pz.encode(f, layout=layout, palette=palette)
        assert pz.encode(png, layout=layout, palette=palette) == expected, where
        assert pz.encode(str(png), layout=layout, palette=palette) == expected, where
        assert pz.encode(png.read_bytes(), layout=layout, palette=palette) == expected, where
        assert from_pil == expected, where
        assert from_file == expected, where
        assert pz.encode(array, layout=layout, palette=palette) == expected, where


def test_arrays_of_any_strides_and_channels(files):
    for (name, layout, palette), (array, _, expected) in files.items():
        if array.ndim == 2:
            # Greys as H x W x 1, as RGB and as RGBA.
            forms = [array[..., None], np.repeat(array[..., None], 3, axis=2),
                     np.dstack([array, array, array, np.full_like(array, 7)])]
        else:
            forms = [array[..., :3].copy()]
        wide = np.zeros((array.shape[0] * 2, array.shape[1] * 3) + array.shape[2:], np.uint8)
        wide[::2, 1::3] = array
        forms += [
            wide[::2, 1::3],  # rows and pixels apart
            np.asfortranarray(array),  # columns first
            np.flip(np.flip(array, 0).copy(), 0),  # rows from the bottom: negative stride
        ]
        for form in forms:
            assert pz.encode(form, layout=layout, palette=palette) == expected, name


def test_decode_info_and_export_as_the_cli(files, cli, tmp_path):
    from PIL import Image

    for (name, layout, palette), (_, _, raw) in files.items():
        path = tmp_path / f"{name}-{layout}-{palette}.raw"
        path.write_bytes(raw)
        png = tmp_path / "decoded.png"
        run_cli(cli, "decode", path, png, "-q")
        with Image.open(png) as image:
            cli_greys = np.asarray(image.convert("L"))
        greys = pz.decode(raw)
        assert greys.dtype == np.uint8 and greys.shape == cli_greys.shape
        np.testing.assert_array_equal(greys, cli_greys)
        indexes = pz.decode(path, indexes=True)
        np.testing.assert_array_equal(np.array(pz.GREYS, np.uint8)[indexes], greys)
        image = pz.decode_image(io.BytesIO(raw))
        assert image.mode == "L" and image.size == (greys.shape[1], greys.shape[0])
        np.testing.assert_array_equal(np.asarray(image), greys)

        cli_info = json.loads(run_cli(cli, "info", "--json", path).stdout)
        del cli_info["file"]
        assert pz.info(raw) == cli_info
        assert list(pz.info(bytearray(raw))) == list(cli_info)  # keys in the CLI's order

        header = run_cli(cli, "export-c", path, "--name", "logo").stdout
        assert pz.export_c(raw, name="logo", source_name=str(path)) == header
        assert pz.export_c(path) == run_cli(cli, "export-c", path).stdout

        # decode, then encode with the levels palette, gives the file back.
        assert pz.encode(greys, layout=layout, palette="levels") == raw


# Files the CLI reads without complaint although they are not clean: pixels no run draws
# stay white (0xFF, index 255).
ODD_FILES = {
    "packed_short": bytes.fromhex("05000000030000003102"),
    "rle_short_rows": bytes.fromhex("0300000002000000080000000500000005070b"),
    "rle_zero_counts": bytes.fromhex("0300000001000000040000000009"),
    "zero_height": bytes.fromhex("0400000000000000"),
}


@pytest.mark.parametrize("name", sorted(ODD_FILES))
def test_files_that_are_not_clean_decode_as_the_cli(name, cli, tmp_path):
    from PIL import Image

    raw = ODD_FILES[name]
    path = tmp_path / f"{name}.raw"
    path.write_bytes(raw)
    greys = pz.decode(raw)
    cli_info = json.loads(run_cli(cli, "info", "--json", path).stdout)
    del cli_info["file"]
    assert pz.info(raw) == cli_info
    if greys.size == 0:
        assert greys.shape == (max(cli_info["height"], 0), max(cli_info["width"], 0))
        assert "no pixels" in cli_error(cli, "decode", path, tmp_path / "out.png")
        return
    run_cli(cli, "decode", path, tmp_path / "out.png", "-q")
    with Image.open(tmp_path / "out.png") as image:
        np.testing.assert_array_equal(greys, np.asarray(image.convert("L")))
    assert 0xFF in greys
    indexes = pz.decode(raw, indexes=True)
    np.testing.assert_array_equal(indexes == 255, greys == 0xFF)


def test_failures_carry_the_cli_texts(cli, tmp_path):
    many = save_png(np.arange(30, dtype=np.uint8).reshape(5, 6), tmp_path / "many.png")
    not_grey = np.zeros((4, 9, 3), np.uint8)
    not_grey[2, 5] = (1, 2, 3)
    not_grey_png = save_png(not_grey, tmp_path / "not_grey.png")
    refused = tmp_path / "refused.raw"
    refused.write_bytes(bytes.fromhex("010000000500000014000000"))
    short = tmp_path / "short.raw"
    short.write_bytes(b"\x01\x00")
    missing = tmp_path / "missing.png"
    out = tmp_path / "out.png"
    raw_out = tmp_path / "out.raw"

    cases = [
        (lambda: pz.encode(many), pz.TOO_MANY_COLORS, ("encode", many, raw_out)),
        (lambda: pz.encode(not_grey, palette="levels"), pz.NOT_A_LEVEL,
         ("encode", not_grey_png, raw_out, "--palette", "levels")),
        (lambda: pz.decode(refused.read_bytes()), pz.REFUSED, ("decode", refused, out)),
        (lambda: pz.decode(short), pz.TOO_SHORT, ("decode", short, out)),
        (lambda: pz.info(short.read_bytes()), pz.TOO_SHORT, ("info", short)),
        (lambda: pz.encode(missing), None, ("encode", missing, raw_out)),
    ]
    for call, code, cli_args in cases:
        with pytest.raises(pz.Error) as caught:
            call()
        expected = cli_error(cli, *cli_args).replace("--reduce", "reduce=True")
        assert str(caught.value) in expected, (str(caught.value), expected)
        assert caught.value.code == code
        assert not out.exists() and not raw_out.exists()

    # A file object that was closed, and a PIL image whose file was.
    from PIL import Image

    with open(many, "rb") as f:
        pass
    with pytest.raises(pz.Error, match=r"Stream read error \(.*closed file\)"):
        pz.encode(f)
    with open(refused, "rb") as f:
        pass
    with pytest.raises(pz.Error, match=r"Stream read error \(.*closed file\)"):
        pz.decode(f)
    image = Image.open(many)
    image.close()
    with pytest.raises(pz.Error, match="Cannot read picture"):
        pz.encode(image)


def test_the_status_constants_are_the_c_librarys():
    # The C library itself (ctypes), beside the module built from the same list.
    c = ctypes.CDLL(os.environ["PALLARIZER_C_LIBRARY"])
    c.pz_status_name.restype = c.pz_status_text.restype = ctypes.c_char_p
    from pallarizer import _core

    names = set()
    for name, number, text in _core.statuses:
        assert getattr(pz, name) == number, name
        assert c.pz_status_name(number).decode() == "PZ_" + name
        assert c.pz_status_text(number).decode() == text
        names.add(name)
    assert c.pz_status_name(len(_core.statuses)) is None
    # The old names stand for the same numbers, in Python as in C.
    assert ("REFUSED", "INCOMPLETE_ROW_TABLE") in _core.old_status_names
    for old, name in _core.old_status_names:
        assert getattr(pz, old) == getattr(pz, name), old
        names.add(old)
    assert pz.OUT_OF_MEMORY == pz.NO_WORKING_MEMORY == 4 and pz.LIST_INDEX == 8
    # The package and its stub name every status, and no other.
    assert names == {n for n in pz.__all__ if n.isupper() and n != "GREYS"}
    stub = ast.parse((Path(_core.__file__).parent / "_core.pyi").read_text())
    declared = {
        node.target.id
        for node in stub.body
        if isinstance(node, ast.AnnAssign) and node.target.id.isupper()
    }
    assert names == declared


def test_a_header_that_is_no_picture_is_judged_as_the_cli_judges_it(cli, tmp_path):
    jpeg = tmp_path / "photo.jpg"
    save_png(picture(16, 16, [BLACK, WHITE]), tmp_path / "photo.png")
    from PIL import Image

    with Image.open(tmp_path / "photo.png") as image:
        image.save(jpeg, "JPEG")
    huge = tmp_path / "huge.raw"
    huge.write_bytes(bytes.fromhex("10270000102700000000000000"))
    for path, judgement in [
        (jpeg, "width -520103681, height 1179258880: a negative size"),
        (huge, "width 10000, height 10000: more than 67108864 pixels"),
    ]:
        expected = cli_error(cli, "decode", path, tmp_path / "out.png")
        assert expected == f"Out of system resources ({pz.info(path)['notes'][0]})"
        assert judgement in expected
        with pytest.raises(pz.Error) as caught:
            pz.decode(path)
        assert str(caught.value) == expected
        assert caught.value.code == pz.OUT_OF_RESOURCES


def test_export_c_takes_a_name_that_is_not_utf8_as_the_cli(cli, tmp_path):
    raw = bytes.fromhex("0300000002000000080000000600000008070f")
    name = os.fsencode(tmp_path) + b"/logo\xff\xfe.raw"
    with open(name, "wb") as f:
        f.write(raw)
    header = run_cli(cli, "export-c", os.fsdecode(name)).stdout
    assert "logo_raw" in header
    for given in (os.fsdecode(name), Path(os.fsdecode(name))):
        assert pz.export_c(given) == header
    assert pz.export_c(raw, source_name=name) == header
    assert pz.export_c(raw, source_name=os.fsdecode(name)) == header


def test_wrong_arguments_raise_type_and_value_errors(tmp_path):
    good = np.zeros((4, 4), np.uint8)
    for array, error, text in [
        (good.astype(np.float32), TypeError, "dtype uint8, not float32"),
        (good.astype(np.uint16), TypeError, "dtype uint8, not uint16"),
        (np.zeros((4, 4, 2), np.uint8), ValueError, r"not of shape \(4, 4, 2\)"),
        (np.zeros((4,), np.uint8), ValueError, r"not of shape \(4,\)"),
        (np.zeros((2, 2, 2, 2), np.uint8), ValueError, "H x W"),
    ]:
        with pytest.raises(error, match=text):
            pz.encode(array)
    with pytest.raises(pz.Error, match=r"the picture has no pixels \(0 x 3\)"):
        pz.encode(np.zeros((3, 0, 3), np.uint8))
    with pytest.raises(ValueError, match="layout must be 'rle' or 'packed'"):
        pz.encode(good, layout="zip")
    with pytest.raises(ValueError, match="palette must be 'census' or 'levels'"):
        pz.encode(good, palette="nearest")
    with pytest.raises(TypeError, match="go with reduce=True"):
        pz.encode(good, dither="none")
    with pytest.raises(TypeError, match="image must be"):
        pz.encode(12)
    with pytest.raises(TypeError, match="bytes-like"):
        pz.decode(12)
    with pytest.raises(ValueError, match="name: 'int'"):
        pz.export_c(pz.encode(good), name="int")
    fifo = tmp_path / "fifo.raw"
    os.mkfifo(fifo)
    with pytest.raises(pz.Error, match=r"Cannot open file .*fifo.raw \(not a regular file\)"):
        pz.decode(fifo)  # refused at once: nothing waits for a writer


def test_export_c_names_as_the_cli(cli, tmp_path):
    """The names the CLI refuses are refused with its text (its option spelled "name"), and
    the header of a file named like a keyword, or with what a comment cannot hold, is the
    CLI's."""
    raw = pz.encode(np.zeros((2, 3), np.uint8))
    path = tmp_path / "in.raw"
    path.write_bytes(raw)
    for name in ["int", "default", "register", "class", "_Bool", "char8_t", "__x", "logo_",
                 "2x", "a b", "INT8_MAX", "size", "uint8_t"]:
        refused = run_cli(cli, "export-c", path, "--name", name, check=False)
        assert refused.returncode == 2, name
        text = refused.stderr.splitlines()[0].removeprefix("pallarizer-cli: --")
        with pytest.raises(ValueError) as caught:
            pz.export_c(raw, name=name)
        assert str(caught.value) == text
    for file_name in ["default", "int", "2x.raw", "a */ coding:x\n.raw"]:
        named = tmp_path / file_name
        named.parent.mkdir(exist_ok=True)
        named.write_bytes(raw)
        assert pz.export_c(named) == run_cli(cli, "export-c", named).stdout


def test_a_picture_of_few_colours_warns_as_the_cli(cli, tmp_path):
    two = picture(8, 8, [BLACK, WHITE])
    png = save_png(two, tmp_path / "two.png")
    warning = run_cli(cli, "encode", png, tmp_path / "two.raw").stderr.strip()
    with pytest.warns(pz.FewColorsWarning) as caught:
        pz.encode(two)
    assert warning.endswith(str(caught[0].message))


def test_picture_files_of_every_kind_as_the_cli(cli, tmp_path):
    """Files Pillow opens in other modes than L, RGB and RGBA: 1-bit, palettes with a
    transparent entry, grey with alpha, 16-bit greys (rounded to 8 bits as the CLI
    counts them, values chosen where rounding decides), and other formats."""
    from PIL import Image

    index = np.random.default_rng(5).integers(0, 4, (13, 21))
    rgb = np.array([(1, 2, 3), (200, 100, 0), (0, 0, 255), (255, 255, 255)], np.uint8)[index]
    palette = Image.fromarray(index.astype(np.uint8), "P")
    palette.putpalette([10, 20, 30, 200, 100, 0, 0, 0, 255, 255, 255, 255])
    palette.info["transparency"] = 1
    grey_alpha = np.dstack([np.array([0, 90, 180, 255], np.uint8)[index],
                            (index * 60).astype(np.uint8)])
    files = {
        "one_bit.png": Image.fromarray((index % 2 * 255).astype(np.uint8)).convert("1"),
        "palette.png": palette,
        "palette.gif": palette,
        "grey_alpha.png": Image.fromarray(grey_alpha, "LA"),
        "grey16.png": Image.fromarray(np.array([0, 383, 384, 65535], np.uint16)[index]),
        "grey16_halves.png": Image.fromarray(
            np.array([128, 129, 25828, 25829], np.uint16)[index]),
        # Read by Pillow and by Qt's plugin: narrowed by the same rule.
        "grey16_halves.tif": Image.fromarray(
            np.array([128, 129, 25828, 25829], np.uint16)[index]),
        "rgb.bmp": Image.fromarray(rgb),
        "rgb.ppm": Image.fromarray(rgb),
        "rgb.tif": Image.fromarray(rgb),
        "rgba.webp": Image.fromarray(np.dstack([rgb, (index * 60).astype(np.uint8)])),
    }
    for name, image in files.items():
        path = tmp_path / name
        image.save(path, **({"lossless": True} if name.endswith(".webp") else {}))
        out = tmp_path / "out.raw"
        run_cli(cli, "encode", path, out, "-q")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            assert pz.encode(path) == out.read_bytes(), name


def png_file(samples: np.ndarray, colour_type: int, depth: int, trns: bytes = b"") -> bytes:
    """A PNG of the samples as they are stored (H x W or H x W x C; 16 bits big-endian),
    written by hand: Pillow writes no 16-bit RGB and no tRNS of every kind."""
    height, width = samples.shape[:2]
    dtype = ">u2" if depth == 16 else np.uint8
    rows = samples.astype(dtype).reshape(height, -1).view(np.uint8).reshape(height, -1)
    raw = b"".join(b"\x00" + row.tobytes() for row in rows)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return (len(data).to_bytes(4, "big") + kind + data
                + zlib.crc32(kind + data).to_bytes(4, "big"))

    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes(
        [depth, colour_type, 0, 0, 0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + (chunk(b"tRNS", trns) if trns else b"")
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pnm_file(samples: np.ndarray, maximum: int = 65535) -> bytes:
    """A 16-bit PGM (H x W) or PPM (H x W x 3)."""
    height, width = samples.shape[:2]
    magic = b"P6" if samples.ndim == 3 else b"P5"
    header = f"\n{width} {height}\n{maximum}\n".encode()
    return magic + header + samples.astype(">u2").tobytes()


def test_wide_cmyk_and_transparent_files_as_the_cli(cli, tmp_path):
    """16-bit PNGs and PGMs, a CMYK JPEG and PNGs with a tRNS chunk: the same bytes as
    the CLI from a path and from bytes, for the census (its colour count where it fails)
    and for reduce=True."""
    from PIL import Image

    rng = np.random.default_rng(30)
    index = rng.integers(0, 4, (23, 37))
    # Samples that narrow to 0, 1, 1, 255 by rounding; truncating merges the first three,
    # taking the high byte the first two.
    few16 = np.array([0x0080, 0x00FF, 0x0100, 0xFFFF], np.uint16)
    ramp16 = (np.arange(23 * 37 * 3, dtype=np.int64) * 2731 % 65536).reshape(23, 37, 3)
    edges = np.array([0x0080, 0x0081, 0x00FF, 0x7F7F, 0x7FFF, 0x8000, 0xFF7E, 0xFF7F])
    ramp16[0, :8, 0] = edges
    levels = np.array(pz.GREYS, np.uint8)
    grey_rgb = np.dstack([levels[index]] * 3)
    cmyk = np.dstack([rng.integers(0, 256, (40, 56), dtype=np.uint8) for _ in range(4)])
    cmyk_jpeg = io.BytesIO()
    Image.fromarray(cmyk, "CMYK").save(cmyk_jpeg, "JPEG", quality=90)
    files = {
        "grey16_few.png": png_file(few16[index], 0, 16),
        "grey16_ramp.png": png_file(ramp16[..., 0], 0, 16),
        "rgb16_few.png": png_file(np.dstack([few16[index], few16[3 - index], few16[index]]), 2, 16),
        "rgb16_ramp.png": png_file(ramp16, 2, 16),
        "grey16_few.pgm": pnm_file(few16[index]),
        "grey16_ramp.pgm": pnm_file(ramp16[..., 0]),
        "rgb16_ramp.ppm": pnm_file(ramp16),
        "grey_of_1000.pgm": pnm_file(ramp16[..., 0] % 1001, 1000),
        "cmyk.jpg": cmyk_jpeg.getvalue(),
        # A transparent grey and a transparent colour, over a background that shows them.
        "grey_trns.png": png_file(levels[index], 0, 8, bytes([0, 0x53])),
        "rgb_trns.png": png_file(grey_rgb, 2, 8, bytes([0, 0xA6, 0, 0xA6, 0, 0xA6])),
        "grey16_trns.png": png_file(few16[index], 0, 16, bytes([0, 0xFF])),
    }
    for name, data in files.items():
        path = tmp_path / name
        path.write_bytes(data)
        out = tmp_path / "out.raw"
        census = run_cli(cli, "encode", path, out, "-q", check=False)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for given in (path, data):
                if census.returncode == 0:
                    assert pz.encode(given) == out.read_bytes(), name
                else:
                    with pytest.raises(pz.Error) as caught:
                        pz.encode(given)
                    counted = census.stderr.strip().splitlines()[-1].split(". ")[0]
                    assert counted.endswith(str(caught.value).split(". ")[0]), (name, counted)
            for args, options in [((), {}), (("--background", "000000", "--dither", "none"),
                                             {"background": "000000", "dither": "none"})]:
                run_cli(cli, "encode", path, out, "--reduce", *args, "-q")
                assert pz.encode(path, reduce=True, **options) == out.read_bytes(), (name, args)
                assert pz.encode(data, reduce=True, **options) == out.read_bytes(), (name, args)
                if name in ("cmyk.jpg", "grey_trns.png", "rgb_trns.png"):
                    # Pillow's pixels, the same here: its CMYK and transparent colour too.
                    with Image.open(path) as image:
                        assert pz.encode(image, reduce=True, **options) == out.read_bytes(), name


def test_the_stored_grey_is_counted_under_a_transparent_entry(cli, tmp_path):
    """A grey PNG of the four greys whose 0x53 is transparent (tRNS): four colours in the
    census, and 0x53 stays grey 1 with the levels palette, in the CLI and in Python."""
    levels = np.array(pz.GREYS, np.uint8)
    greys = levels[np.arange(8 * 5).reshape(5, 8) % 4]
    path = tmp_path / "trns.png"
    path.write_bytes(png_file(greys, 0, 8, bytes([0, 0x53])))
    for palette in ("census", "levels"):
        out = tmp_path / f"{palette}.raw"
        run_cli(cli, "encode", path, out, "--palette", palette, "-q")
        assert pz.decode(out.read_bytes()).tolist() == greys.tolist(), palette
        assert pz.encode(path, palette=palette) == out.read_bytes(), palette
