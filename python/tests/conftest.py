"""Shared pieces of the module's tests: the real pallarizer-cli in a child process, and
pictures written as real files in the test's own folder."""

import importlib
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest


def need(module: str):
    """Imports a module the tests need. Where CI runs (CI set, or as root) a missing one
    fails the test; elsewhere it skips it."""
    if os.environ.get("CI") or os.geteuid() == 0:
        return importlib.import_module(module)
    return pytest.importorskip(module)


@pytest.fixture(scope="session")
def cli() -> str:
    path = os.environ.get("PALLARIZER_CLI")
    assert path and os.access(path, os.X_OK), "PALLARIZER_CLI must name pallarizer-cli"
    return path


def run_cli(cli: str, *args, check: bool = True) -> subprocess.CompletedProcess:
    result = subprocess.run([cli, *map(str, args)], capture_output=True, text=True, timeout=120)
    if check:
        assert result.returncode == 0, result.stderr
    return result


def cli_error(cli: str, *args) -> str:
    """The one line a failing command prints, without 'pallarizer-cli: ' and the box's
    caption."""
    result = run_cli(cli, *args, check=False)
    assert result.returncode == 1, result.stderr
    line = result.stderr.strip().splitlines()[-1]
    prefix = "pallarizer-cli: "
    assert line.startswith(prefix), line
    line = line[len(prefix):]
    return line.removeprefix("Error: ")


def picture(width: int, height: int, colors, seed: int = 0, channels: int = 3) -> np.ndarray:
    """A picture of the given colours in runs of random length, so that both layouts see
    long and short runs."""
    rng = np.random.default_rng(seed)
    palette = np.array(colors, dtype=np.uint8).reshape(len(colors), -1)
    flat = np.repeat(rng.integers(0, len(colors), size=width * height // 5 + 1),
                     rng.integers(1, 90, size=width * height // 5 + 1))
    index = np.resize(flat, width * height).reshape(height, width)
    pixels = palette[index]
    if channels == 1:
        return pixels[..., 0].copy()
    if channels == 4 and pixels.shape[-1] == 3:
        alpha = rng.integers(0, 256, size=(height, width, 1), dtype=np.uint8)
        return np.concatenate([pixels, alpha], axis=2)
    return pixels


def save_png(array: np.ndarray, path: Path) -> Path:
    from PIL import Image

    Image.fromarray(array).save(path)
    return path
