#!/usr/bin/env python3
"""Turns the results of ./bench.sh into the Markdown table of build/bench.md.

Every library figure is a ratio to a floor measured in the same run, every whole-process
figure a ratio to ImageMagick's run of the same job (or to the process floor)."""
import json
import re
import statistics
import sys
from pathlib import Path

MPX = {1024: "1 Mpx", 4096: "16 Mpx", 8192: "64 Mpx"}


def load(path):
    """Benchmark name -> (fields, real time in ms)."""
    runs = {}
    for b in json.loads(Path(path).read_text())["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name, *args = b["name"].split("/")
        fields = dict(a.split(":") for a in args if ":" in a)
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        runs[(name, tuple(sorted(fields.items())))] = b["cpu_time"] * scale
    return runs


def find(runs, name, **fields):
    key = (name, tuple(sorted((k, str(v)) for k, v in fields.items())))
    return runs.get(key)


def met(ok):
    return "yes" if ok else "**no**"


def codec_table(codec, window):
    sides = [1024, 4096, 8192]
    lines = ["| figure | " + " | ".join(MPX[s] for s in sides) + " | target | met |",
             "| --- |" + " ---: |" * len(sides) + " --- | --- |"]

    def row(label, values, target=None, limit=None):
        cells = ["–" if v is None else f"{v:.2f}" for v in values]
        ok = "" if limit is None else met(all(v is not None and v <= limit for v in values))
        lines.append(f"| {label} | " + " | ".join(cells) + f" | {target or ''} | {ok} |")

    floor = {s: find(codec, "BM_FloorRead", side=s) for s in sides}
    lines.append("| floor: plain read of every pixel (ms) | " +
                 " | ".join(f"{floor[s]:.2f}" for s in sides) + " | | |")
    lines.append("| floor: memcpy of the raster (ms) | " +
                 " | ".join(f"{find(codec, 'BM_FloorMemcpy', side=s):.2f}" for s in sides) +
                 " | | |")

    def ratio(name, **fields):
        return [None if find(codec, name, side=s, **fields) is None
                else find(codec, name, side=s, **fields) / floor[s] for s in sides]

    row("census, 4 colours / read", ratio("BM_Census", kind=1), "≤ 3", 3)
    row("census, 2^20 colours in gradients / read", ratio("BM_Census", kind=2), "≤ 10", 10)
    row("census, 2^20 colours scattered at random / read", ratio("BM_Census", kind=3))
    row("BuildPalette + SaveRaw packed / read", ratio("BM_Save", layout=0), "≤ 3", 3)
    row("BuildPalette + SaveRaw RLE / read", ratio("BM_Save", layout=1), "≤ 3", 3)
    for kind, kname in ((0, "bands"), (1, "noise")):
        for layout, lname in ((0, "packed"), (1, "RLE")):
            row(f"LoadRaw {lname}, {kname} / read", ratio("BM_LoadRaw", kind=kind, layout=layout))
    plain = [find(codec, "BM_FreshRaster", side=s, huge=0) for s in sides]
    huge = [find(codec, "BM_FreshRaster", side=s, huge=1) for s in sides]
    lines.append("| fresh raster filled once, 4 KiB pages (ms) | " +
                 " | ".join(f"{v:.2f}" for v in plain) + " | | |")
    row("fresh raster, huge pages / 4 KiB pages",
        [h / p for h, p in zip(huge, plain)], "gain", None)

    def window_ratio(name):
        return [None if find(window, name, side=s, window=0) is None
                else find(window, name, side=s, window=1) / find(window, name, side=s, window=0)
                for s in sides]

    row("window census / bare census", window_ratio("BM_WindowCensus"), "≤ 1.2", 1.2)
    row("window RLE load / bare RLE load", window_ratio("BM_WindowRleLoad"), "≤ 1.2", 1.2)
    return lines


def whole_table(tsv):
    runs = {}
    for line in Path(tsv).read_text().splitlines():
        figure, side, kind, wall, rss = line.split("\t")
        runs.setdefault((figure, int(side), kind), []).append((float(wall), int(rss)))

    def wall(figure, side, kind):
        if (figure, side, kind) not in runs:
            return float("nan")
        return statistics.median(w for w, _ in runs[(figure, side, kind)])

    def rss_mib(figure, side, kind):
        if (figure, side, kind) not in runs:
            return float("nan")
        return statistics.median(m for _, m in runs[(figure, side, kind)]) / 1024

    lines = ["| figure | picture | ours | ImageMagick or floor | ratio | target | met |",
             "| --- | --- | ---: | ---: | ---: | --- | --- |"]
    sides = sorted({s for _, s, _ in runs})
    for side in sides:
        if ("decode .pgm", side, "noise") not in runs or ("decode .pgm", side, "bands") not in runs:
            lines.append(f"| (no whole-process figures at {MPX[side]}: a run failed) | | | | | | |")
            continue
        pixels = side * side
        lines.append(f"| process floor (4-byte raster filled, copied) | {MPX[side]} | "
                     f"{wall('floor', side, '-'):.2f} s, {rss_mib('floor', side, '-'):.0f} MiB"
                     " | | | | |")
        for kind in ("noise", "bands"):
            pic = f"{MPX[side]} {kind}"
            floor = wall("floor", side, "-")
            d = wall("decode .pgm", side, kind)
            lines.append(f"| decode .pgm / process floor | {pic} | {d:.2f} s | {floor:.2f} s | "
                         f"{d / floor:.2f} | ≤ 1.15 | {met(d / floor <= 1.15)} |")
            limit = 1.5 * pixels / 2**20 + 32
            m = rss_mib("decode .pgm", side, kind)
            lines.append(f"| decode .pgm peak memory | {pic} | {m:.0f} MiB | "
                         f"{rss_mib('decode .pgm (ImageMagick)', side, kind):.0f} MiB | "
                         f"{m / limit:.2f} of the limit | ≤ {limit:.0f} MiB | {met(m <= limit)} |")
            lines.append(f"| decode .pgm time / ImageMagick | {pic} | {d:.2f} s | "
                         f"{wall('decode .pgm (ImageMagick)', side, kind):.2f} s | "
                         f"{d / wall('decode .pgm (ImageMagick)', side, kind):.2f} | | |")
            p = wall("decode .png", side, kind)
            lines.append(f"| decode .png / decode .pgm | {pic} | {p:.2f} s | {d:.2f} s | "
                         f"{p / d:.2f} | ≤ 1.5 | {met(p / d <= 1.5)} |")
            ours = wall("png size", side, kind)
            theirs = wall("png size (ImageMagick)", side, kind)
            lines.append(f"| .png file size / ImageMagick's -depth 2 | {pic} | {ours / 2**20:.2f} MiB"
                         f" | {theirs / 2**20:.2f} MiB | {ours / theirs:.2f} | ≤ 1 | "
                         f"{met(ours <= theirs)} |")
            for source in ("png", "pgm"):
                e = wall(f"encode .{source}", side, kind)
                im = wall(f"encode .{source} (ImageMagick)", side, kind)
                lines.append(f"| encode .{source}: ImageMagick time / ours | {pic} | {e:.2f} s | "
                             f"{im:.2f} s | {im / e:.2f} | ≥ 3 | {met(im / e >= 3)} |")
                em = rss_mib(f"encode .{source}", side, kind)
                imm = rss_mib(f"encode .{source} (ImageMagick)", side, kind)
                lines.append(f"| encode .{source}: our peak memory / ImageMagick's | {pic} | "
                             f"{em:.0f} MiB | {imm:.0f} MiB | {em / imm:.2f} | ≤ 0.5 | "
                             f"{met(em / imm <= 0.5)} |")
    return lines


def reduce_table(tsv):
    """encode --reduce of a photograph against ImageMagick, and the CPU time of a large
    picture reduced with --preview-compare."""
    runs = {}
    for line in Path(tsv).read_text().splitlines():
        figure, side, kind, value, rss = line.split("\t")
        runs.setdefault(figure, []).append((float(value), int(rss)))
    if "reduce photo" not in runs or "reduce photo (ImageMagick)" not in runs:
        return ["| (no --reduce figures: a run failed) | | | | | |"]

    def median(figure, at):
        return statistics.median(r[at] for r in runs[figure])

    ours, theirs = median("reduce photo", 0), median("reduce photo (ImageMagick)", 0)
    ours_m = median("reduce photo", 1) / 1024
    theirs_m = median("reduce photo (ImageMagick)", 1) / 1024
    lines = ["| figure | ours | ImageMagick | ratio | target | met |",
             "| --- | ---: | ---: | ---: | --- | --- |",
             f"| --reduce of a 16 Mpx photo: ImageMagick time / ours | {ours:.2f} s | "
             f"{theirs:.2f} s | {theirs / ours:.1f} | ≥ 10 | {met(theirs / ours >= 10)} |",
             f"| --reduce of a 16 Mpx photo: our peak memory / ImageMagick's | {ours_m:.0f} MiB | "
             f"{theirs_m:.0f} MiB | {ours_m / theirs_m:.2f} | ≤ 0.5 | {met(ours_m <= theirs_m / 2)} |"]
    if "reduce preview-compare cpu" in runs:
        cpu = median("reduce preview-compare cpu", 0)
        mem = median("reduce preview-compare cpu", 1) / 1024
        lines.append(f"| --reduce --preview-compare of a sparse 64 Mpx PNG: CPU time | {cpu:.2f} s, "
                     f"{mem:.0f} MiB | | | ≤ 3 s | {met(cpu <= 3)} |")
    return lines


def clipboard_table(window_json, tsv):
    """The window's Copy and Paste, each against pallarizer-cli doing the same conversion
    (decode .png makes the PNG, encode .png reads one), whole process and all."""
    runs = {}
    for b in json.loads(Path(window_json).read_text())["benchmarks"]:
        name, *args = b["name"].split("/")
        if name not in ("BM_WindowCopy", "BM_WindowPaste") or b.get("run_type") == "aggregate":
            continue
        fields = dict(a.split(":") for a in args if ":" in a)
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        runs[(name, int(fields["side"]), int(fields["kind"]))] = (
            b["real_time"] * scale, b.get("longest_gap_ms", float("nan")))
    cli = {}
    if Path(tsv).exists():
        for line in Path(tsv).read_text().splitlines():
            figure, side, kind, wall, _ = line.split("\t")
            cli.setdefault((figure, int(side), kind), []).append(float(wall))
    kinds = {0: "bands", 1: "noise", 2: "2^20 colours, gradients"}
    lines = ["| figure | picture | window | pallarizer-cli | ratio | longest stretch without events "
             "| target | met |",
             "| --- | --- | ---: | ---: | ---: | ---: | --- | --- |"]
    for (name, side, kind), (seconds, gap) in sorted(runs.items()):
        command, figure = (("Copy", "decode .png") if name == "BM_WindowCopy"
                           else ("Paste", "encode .png"))
        theirs = cli.get((figure, side, kinds[kind]))
        label = f"{command} (CLI: {figure})" if theirs else command
        if theirs:
            t = statistics.median(theirs)
            cells = (f"{t:.2f} s | {seconds / t:.2f} | {gap:.0f} ms | ≤ 2 | "
                     f"{met(seconds / t <= 2)}")
        else:
            cells = f"– | – | {gap:.0f} ms | | "
        lines.append(f"| {label} | {MPX[side]} {kinds[kind]} | "
                     f"{seconds:.2f} s | {cells} |")
    return lines


def main():
    out = Path(sys.argv[1])
    codec = load(out / "codec.json")
    window = load(out / "window.json")
    context = json.loads((out / "codec.json").read_text())["context"]
    print("# Pallarizer benchmarks\n")
    print(f"Run {context.get('date', '')} on {context.get('num_cpus', '?')} CPUs "
          f"at {context.get('mhz_per_cpu', '?')} MHz; load average "
          f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}.\n")
    print("## Codec and window (Google Benchmark CPU time, one run; ratios to floors of the same run)\n")
    print("\n".join(codec_table(codec, window)))
    print("\n## The window's clipboard (Google Benchmark wall time; the CLI's whole-process median)\n")
    print("\n".join(clipboard_table(out / "window.json", out / "whole.tsv")))
    print("\n## Whole process (median of the repetitions; peak memory from /usr/bin/time -v)\n")
    print("\n".join(whole_table(out / "whole.tsv")))
    print("\n## --reduce (median of the repetitions)\n")
    print("\n".join(reduce_table(out / "whole.tsv")))
    python = out / "python.md"
    if python.exists():
        print("\n## The Python module (wall time, one run)\n")
        print("| figure | value | target | met |\n| --- | ---: | --- | --- |")
        print(python.read_text(), end="")


if __name__ == "__main__":
    main()
