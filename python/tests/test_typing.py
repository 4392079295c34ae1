"""The type stub of encode's keyword arguments against the library's option table, and
mypy --strict over calls that use every option (they pass) and a misspelt one (it fails)."""

import subprocess
import sys
from pathlib import Path

import pallarizer as pz
from pallarizer import _core

FLAG, NUMBER, CHOICE, SIZE, COLOR, COLOR_LIST = range(6)

HEADER = '''"""The keyword arguments of encode(reduce=True): pallarizer-cli's --reduce options with
'_' for '-', each typed by its kind in the library's option table. python/tests/test_typing.py
holds this file to the table; it prints the file as it should be when they differ."""

from typing import Literal, Sequence, TypedDict, Union

Colour = Union[str, tuple[int, int, int]]

class ReduceOptions(TypedDict, total=False):
    # (width, height): the same as resize="WxH"
    size: Union[tuple[int, int], list[int], None]
'''


def reduce_table() -> list[dict]:
    return [o for o in _core.option_table() if o["command"] == "reduce"]


def python_type(option: dict) -> str:
    kind = option["kind"]
    if kind == FLAG:
        return "Union[bool, None]"
    if kind == NUMBER:
        if option["step"] > 0:
            return "Union[int, None]"
        if option["second_max"] > option["second_min"]:
            return "Union[float, str, None]"
        return "Union[float, None]"
    if kind == CHOICE:
        names = ", ".join(f'"{c}"' for c in option["choices"])
        return f"Union[Literal[{names}], None]"
    if kind == COLOR:
        return "Union[Colour, None]"
    if kind == COLOR_LIST:
        return "Union[str, Sequence[Colour], None]"
    return "Union[str, None]"


EXPORT_HEADER = '''
# The keyword arguments of export(): its options but preset and to, which it names.
class ExportOptions(TypedDict, total=False):
'''


def export_table() -> list[dict]:
    return [o for o in _core.option_table() if o["command"] == "export"
            and o["name"] not in ("preset", "to", "list-presets")]


def stub_fields(table: list[dict]) -> list[str]:
    lines = []
    for option in table:
        shown = " ".join(filter(None, ["--" + option["name"], option["value_name"]]))
        lines.append(f"    # {shown}: {option['help']}\n")
        lines.append(f"    {option['name'].replace('-', '_')}: {python_type(option)}\n")
    return lines


def expected_stub() -> str:
    return "".join([HEADER, *stub_fields(reduce_table()), EXPORT_HEADER,
                    *stub_fields(export_table())])


def test_the_stub_is_the_option_table():
    stub = Path(pz.__file__).parent / "_options.pyi"
    expected = expected_stub()
    assert stub.read_text() == expected, "python/pallarizer/_options.pyi should be:\n" + expected


def an_example(option: dict) -> str:
    """A value of the option's kind, as Python code."""
    kind = option["kind"]
    if kind == FLAG:
        return "True"
    if kind == NUMBER:
        return str(int(option["max"])) if option["step"] > 0 else repr(option["max"])
    if kind == CHOICE:
        return repr(option["choices"][-1])
    if kind == SIZE:
        return repr("40x30")
    if kind == COLOR:
        return "(0, 0, 0)"
    if kind == COLOR_LIST:
        return '["000000", "4A4A4A", "9C9C9C", "F0F0F0"]'
    return repr(option["default"])


def mypy(tmp_path: Path, name: str, calls: list[str],
         call: str = "pz.encode(picture, reduce=True, {})") -> subprocess.CompletedProcess:
    script = tmp_path / f"{name}.py"
    script.write_text(
        "import numpy as np\n"
        "import pallarizer as pz\n\n"
        "picture = np.zeros((4, 4, 3), np.uint8)\n"
        + "".join(call.format(c) + "\n" for c in calls)
    )
    # The package's own modules are not this check's: only the calls against its types.
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--follow-imports=silent",
         "--enable-incomplete-feature=Unpack", "--cache-dir", str(tmp_path / "cache"),
         "--python-version", f"{sys.version_info[0]}.{sys.version_info[1]}", str(script)],
        capture_output=True, text=True,
        env={"MYPYPATH": str(Path(pz.__file__).parent.parent), "PATH": "/usr/bin:/bin",
             "HOME": str(tmp_path)},
    )


def test_mypy_takes_every_option_and_refuses_a_misspelt_one(tmp_path):
    every = [f"{o['name'].replace('-', '_')}={an_example(o)}" for o in reduce_table()]
    good = mypy(tmp_path, "every_option", [", ".join(every), "size=(40, 30)"])
    assert good.returncode == 0, good.stdout + good.stderr
    bad = mypy(tmp_path, "misspelt", ['ditehr="none"'])
    assert bad.returncode == 1, bad.stdout + bad.stderr
    assert '"ditehr"' in bad.stdout, bad.stdout


def test_mypy_takes_every_export_option_and_refuses_a_misspelt_one(tmp_path):
    every = [f"{o['name'].replace('-', '_')}={an_example(o)}" for o in export_table()]
    call = 'pz.export(b"", "framebuf-gs2", "bin", {})'
    good = mypy(tmp_path, "every_export_option", [", ".join(every)], call)
    assert good.returncode == 0, good.stdout + good.stderr
    bad = mypy(tmp_path, "misspelt_export", ['pixel_ordr="lsb-first"'], call)
    assert bad.returncode == 1, bad.stdout + bad.stderr
    assert '"pixel_ordr"' in bad.stdout, bad.stdout
