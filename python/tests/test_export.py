"""export(), presets() and test_pattern() give pallarizer-cli's bytes, warnings and
refusals for the same options."""

import subprocess
import warnings

import numpy as np
import pytest
from conftest import need, picture, run_cli, save_png

import pallarizer as pz

# (preset, to, keyword arguments, the same as the command line's options)
CASES = [
    ("framebuf-gs2", None, {}, []),
    ("framebuf-mono-vlsb", None, {"codes": "0,1,1,1"}, ["--codes", "0,1,1,1"]),
    ("waveshare-pico-4gray", "bin", {}, []),
    ("gxepd2-4g-image", None, {"name": "logo", "attribute": "PROGMEM"},
     ["--name", "logo", "--attribute", "PROGMEM"]),
    ("waveshare-epd7in5v2-ram", None, {"invert": True}, ["--invert"]),
    ("lvgl9-i2", None, {"panel_greys": ["000000", (58, 74, 90), "9C9C9C", "E0F0FF"]},
     ["--panel-greys", "000000,3A4A5A,9C9C9C,E0F0FF"]),
    ("lvgl8-a2", "lvgl8-bin", {}, []),
    ("xbm", None, {}, []),
    ("png2", None, {"scan": "columns"}, ["--scan", "columns"]),
    ("png2-palette", None, {}, []),
    (None, "c", {"pack": "4bpp", "scan": "pages", "stride_align": 4, "origin": "bottom-right"},
     ["--pack", "4bpp", "--scan", "pages", "--stride-align", "4", "--origin", "bottom-right"]),
    (None, "micropython", {"pack": "8bpp", "pixel_order": "lsb-first"},
     ["--pack", "8bpp", "--pixel-order", "lsb-first"]),
]

TEXT = {"c", "micropython", "xbm", "lvgl8-c", "lvgl9-c"}


@pytest.fixture(scope="module")
def raw_file(tmp_path_factory, cli):
    folder = tmp_path_factory.mktemp("export")
    rng = np.random.default_rng(5)
    greys = np.array(pz.GREYS, np.uint8)[rng.integers(0, 4, size=(5, 13))]
    path = folder / "in.raw"
    path.write_bytes(pz.encode(greys, palette="levels"))
    return path


@pytest.mark.parametrize("preset,to,options,args", CASES)
def test_export_gives_the_clis_bytes(raw_file, cli, preset, to, options, args):
    command = ["export", raw_file]
    if preset:
        command += ["--preset", preset]
    if to:
        command += ["--to", to]
    out = subprocess.run([cli, *map(str, command + args)], capture_output=True, timeout=120)
    assert out.returncode == 0, out.stderr
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        made = pz.export(raw_file, preset, to, **options)
    container = to or next(p for p in pz.presets() if p["name"] == preset)["options"].split()[1]
    if container in TEXT:
        assert isinstance(made, str)
        assert made.encode() == out.stdout
    else:
        assert made == out.stdout
    shared = [str(w.message) for w in caught if issubclass(w.category, pz.SharedCodesWarning)]
    assert ["pallarizer-cli: Warning: " + s + "\n" for s in shared] == (
        [out.stderr.decode()] if out.stderr else [])
    # The file's bytes rather than its path give the same, but for the array's name.
    if container not in TEXT:
        assert pz.export(raw_file.read_bytes(), preset, to, **options) == made


@pytest.mark.parametrize("preset,to,options,args", [
    ("nope", None, {}, []),
    (None, "c", {"codes": "0,1,2,4"}, ["--codes", "0,1,2,4"]),
    (None, "bin", {"pack": "1bpp"}, ["--pack", "1bpp"]),
    ("lvgl8-i2", None, {"pixel_order": "lsb-first"}, ["--pixel-order", "lsb-first"]),
    (None, None, {}, []),
    (None, "c", {"codes": "3,2,1,0", "invert": True}, ["--codes", "3,2,1,0", "--invert"]),
])
def test_refusals_are_the_clis(raw_file, cli, preset, to, options, args):
    command = ["export", raw_file, *(["--preset", preset] if preset else []),
               *(["--to", to] if to else []), *args]
    out = run_cli(cli, *command, check=False)
    assert out.returncode == 2
    with pytest.raises(pz.Error) as raised:
        pz.export(raw_file, preset, to, **options)
    assert raised.value.code == pz.INVALID_ARGUMENT
    assert "pallarizer-cli: " + str(raised.value) == out.stderr.splitlines()[0]


def test_presets_are_the_clis_list(cli):
    listed = run_cli(cli, "export", "--list-presets").stdout
    made = "".join(f"{p['name']}: {p['library']}\n    {p['format']}\n    draw: {p['draw']}\n"
                   f"    options: {p['options']}\n" for p in pz.presets())
    assert made == listed


def test_test_pattern_is_the_clis(cli, tmp_path):
    for layout in ("rle", "packed"):
        run_cli(cli, "test-pattern", "13x7", tmp_path / "p.raw", "--layout", layout)
        assert pz.test_pattern(13, 7, layout) == (tmp_path / "p.raw").read_bytes()
    with pytest.raises(ValueError):
        pz.test_pattern(4, 4, "zigzag")


# (how the picture is given, preset, to, keyword arguments, the command line's options):
# a picture goes through encode as `pallarizer-cli export PICTURE` takes it, in one step.
PICTURE_CASES = [
    ("path", "framebuf-gs2", None, {"reduce": {"size": (29, 13)}},
     ["--reduce", "--resize", "29x13"]),
    ("path", "gxepd2-4g-pixmap", None, {"reduce": {"dither": "atkinson", "rotate": 90}},
     ["--reduce", "--dither", "atkinson", "--rotate", "90"]),
    ("bytes", "lvgl8-i2", "lvgl8-bin",
     {"reduce": True, "panel_greys": ["101010", "505050", "A0A0A0", "F0F0F0"]},
     ["--reduce", "--panel-greys", "101010,505050,A0A0A0,F0F0F0"]),
    ("array", "xbm", None, {"reduce": {"levels": 2}}, ["--reduce", "--levels", "2"]),
    ("grey-path", "waveshare-pico-4gray", None, {"palette": "levels"}, ["--palette", "levels"]),
    ("grey-array", None, "c", {"invert": True}, ["--invert"]),
]


@pytest.mark.parametrize("given,preset,to,options,args", PICTURE_CASES)
def test_a_picture_is_exported_as_the_cli_exports_it(cli, tmp_path, given, preset, to,
                                                      options, args):
    need("PIL")
    photo = picture(37, 23, [(r, g, 255 - r) for r in range(0, 256, 16) for g in (0, 99, 200)],
                    seed=3)
    greys = picture(13, 5, [(g, g, g) for g in pz.GREYS], seed=4)
    pixels = greys if given.startswith("grey") else photo
    path = save_png(pixels, tmp_path / "pic.png")
    command = ["export", path, *(["--preset", preset] if preset else []),
               *(["--to", to] if to else []), *args]
    out = subprocess.run([cli, *map(str, command)], capture_output=True, timeout=120)
    assert out.returncode == 0, out.stderr
    image = {"path": path, "grey-path": path, "bytes": path.read_bytes(), "array": pixels,
             "grey-array": pixels}[given]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        made = pz.export(image, preset, to, source_name=path, **options)
    assert (made.encode() if isinstance(made, str) else made) == out.stdout


def test_a_raw_file_takes_no_picture_options(raw_file):
    for options in ({"reduce": True}, {"palette": "levels"}, {"no_auto_orient": True},
                    {"reduce": {"dither": "none"}}):
        with pytest.raises(TypeError, match="are for a picture"):
            pz.export(raw_file, "framebuf-gs2", **options)
