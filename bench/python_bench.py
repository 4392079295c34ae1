#!/usr/bin/python3
"""The Python module against whole processes: 2,000 pictures of 64 x 64 encoded in one
process through `pallarizer` and by 2,000 runs of `pallarizer-cli encode`; and the peak
memory of a 16-megapixel decode against the picture's bytes plus the file's. Prints a
Markdown section for build/bench.md.

Usage: PYTHONPATH=BUILD/python python_bench.py CLI WORK_DIR [PICTURES]
"""

import os
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
from PIL import Image

import pallarizer as pz


def pictures(folder: Path, count: int) -> list[Path]:
    rng = np.random.default_rng(1)
    colors = np.array([(0, 0, 0), (200, 30, 40), (10, 20, 90), (255, 255, 255)], np.uint8)
    paths = []
    for n in range(count):
        index = np.repeat(rng.integers(0, 4, 64 * 64 // 8), 8).reshape(64, 64)
        path = folder / f"p{n:04}.png"
        Image.fromarray(colors[index]).save(path)
        paths.append(path)
    return paths


def through_module(paths: list[Path], out: Path) -> float:
    start = time.perf_counter()
    for path in paths:
        (out / (path.stem + ".raw")).write_bytes(pz.encode(path))
    return time.perf_counter() - start


def through_processes(cli: str, paths: list[Path], out: Path) -> float:
    start = time.perf_counter()
    for path in paths:
        subprocess.run([cli, "encode", path, out / (path.stem + ".raw"), "-q"], check=True)
    return time.perf_counter() - start


def rss() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def decode_memory(folder: Path) -> tuple[int, int, int]:
    """(peak growth, picture bytes, file bytes) of decoding a 4096 x 4096 file."""
    side = 4096
    levels = (np.arange(side * side, dtype=np.uint32).reshape(side, side) // 7 % 4).astype(np.uint8)
    path = folder / "big.raw"
    path.write_bytes(pz.encode(np.array(pz.GREYS, np.uint8)[levels], palette="levels"))
    del levels
    # A child of its own measures the decode alone; VmHWM is its own peak (getrusage's
    # would carry this process's over the exec).
    code = (
        "import pallarizer as pz\n"
        "def status(key):\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith(key + ':'): return int(line.split()[1]) * 1024\n"
        f"raw = open({str(path)!r}, 'rb').read()\n"
        "before = status('VmRSS')\n"
        "greys = pz.decode(raw)\n"
        "print(status('VmHWM') - before, greys.nbytes)\n"
    )
    grown, picture = map(int, subprocess.run([sys.executable, "-c", code], check=True,
                                             capture_output=True, text=True).stdout.split())
    return grown, picture, path.stat().st_size


def main() -> None:
    cli, work = sys.argv[1], Path(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    (work / "in").mkdir(parents=True, exist_ok=True)
    for side in ("module", "cli"):
        (work / side).mkdir(exist_ok=True)
    paths = pictures(work / "in", count)
    module = through_module(paths, work / "module")
    processes = through_processes(cli, paths, work / "cli")
    same = all((work / "module" / f"{p.stem}.raw").read_bytes() ==
               (work / "cli" / f"{p.stem}.raw").read_bytes() for p in paths)
    grown, picture, file = decode_memory(work)
    ratio = module / processes
    mib = 1 << 20
    print(f"| {count} pictures of 64 x 64: module, one process (s) | {module:.2f} | | |")
    print(f"| {count} pictures of 64 x 64: `pallarizer-cli encode` processes (s) | "
          f"{processes:.2f} | | |")
    print(f"| module / processes | {ratio:.3f} | ≤ 0.1 | {'yes' if ratio <= 0.1 else '**no**'} |")
    print(f"| the same bytes from both | {'yes' if same else '**no**'} | yes | "
          f"{'yes' if same else '**no**'} |")
    limit = picture + file
    print(f"| 16 Mpx `decode`: peak memory growth (MiB; picture {picture / mib:.1f} + "
          f"file {file / mib:.1f}) | {grown / mib:.1f} | ≤ {limit / mib:.1f} | "
          f"{'yes' if grown <= limit else '**no**'} |")


if __name__ == "__main__":
    main()
