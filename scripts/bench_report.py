#!/usr/bin/env python3
"""Turns the results of ./bench.sh into the Markdown table of build/bench.md.

Every library figure is a ratio to a floor measured in the same run, every whole-process
figure a ratio to ImageMagick's run of the same job or to the fair floor."""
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
    row("census, two-bit indexes / read", ratio("BM_IndexedCensus"))
    for layout, lname in ((0, "packed"), (1, "RLE")):
        for size, sname in ((0, "two-bit"), (1, "one-byte")):
            row(f"SaveRaw {lname}, {sname} indexes / read",
                ratio("BM_IndexedSave", layout=layout, bytes=size))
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


def read_whole(tsv):
    """(figure, side, kind) -> list of (wall s, CPU s, peak KiB)."""
    runs = {}
    if Path(tsv).exists():
        for line in Path(tsv).read_text().splitlines():
            figure, side, kind, wall, cpu, kib = line.split("\t")
            runs.setdefault((figure, int(side), kind), []).append(
                (float(wall), float(cpu), int(kib)))
    return runs


def median(runs, key, field):
    if key not in runs:
        return None
    return statistics.median(r[field] for r in runs[key])


def picture_name(side, kind):
    size = MPX.get(side, f"{side} x {side}")
    return f"{size} {kind}"


def whole_table(tsv):
    runs = read_whole(tsv)
    lines = ["| job | picture | ours: wall, CPU, peak | against | theirs: wall, CPU, peak "
             "| ratio | target | met |",
             "| --- | --- | ---: | --- | ---: | ---: | --- | --- |"]

    def cost(key):
        wall, cpu, kib = (median(runs, key, i) for i in range(3))
        if wall is None:
            return "–"
        return f"{wall:.3f} s, {cpu:.3f} s, {kib / 1024:.0f} MiB"

    def row(figure, side, kind, against, other, ratio_label, ratio, target="", ok=None):
        ours = (figure, side, kind)
        cell = "–" if ratio is None else f"{ratio:.2f}"
        lines.append(f"| {figure} | {picture_name(side, kind)} | {cost(ours)} | {against} | "
                     f"{cost(other) if other else ''} | {ratio_label} {cell} | {target} | "
                     f"{'' if ok is None or ratio is None else met(ok(ratio))} |")

    def div(a, b):
        return None if a is None or b is None or b == 0 else a / b

    keys = sorted({(s, k) for f, s, k in runs if f.startswith("decode .pgm") and s > 64})
    for side, kind in keys:
        for fmt in ("pgm", "png"):
            f = f"decode .{fmt}"
            w = median(runs, (f, side, kind), 0)
            fl = median(runs, (f + " (floor)", side, kind), 0)
            at_floor = fmt == "pgm" and side == 4096
            row(f, side, kind, "fair floor", (f + " (floor)", side, kind), "wall", div(w, fl),
                "≤ 2" if at_floor else "", (lambda r: r <= 2) if at_floor else None)
            im = (f + " (ImageMagick)", side, kind)
            row(f, side, kind, "ImageMagick", im, "CPU ImageMagick / ours",
                div(median(runs, im, 1), median(runs, (f, side, kind), 1)))
            if fmt == "pgm" and side == 8192:
                row(f, side, kind, "fair floor", (f + " (floor)", side, kind), "CPU",
                    div(median(runs, (f, side, kind), 1), median(runs, (f + " (floor)", side, kind), 1)),
                    "≤ 2", lambda r: r <= 2)
        zlib = ("decode .png (zlib alone)", side, kind)
        if median(runs, zlib, 1) is not None:
            at_64 = side == 8192
            row("decode .png", side, kind, "zlib alone, level 6", zlib, "CPU",
                div(median(runs, ("decode .png", side, kind), 1), median(runs, zlib, 1)),
                "≤ 1.2" if at_64 else "", (lambda r: r <= 1.2) if at_64 else None)
        p = median(runs, ("decode .png", side, kind), 0)
        d = median(runs, ("decode .pgm", side, kind), 0)
        row("decode .png", side, kind, "decode .pgm", ("decode .pgm", side, kind), "wall",
            div(p, d), "≤ 1.5", lambda r: r <= 1.5)
        ours = median(runs, ("decode .png size", side, kind), 2)
        theirs = median(runs, ("png size (ImageMagick)", side, kind), 2)
        if ours is not None and theirs:
            lines.append(f"| .png file size | {picture_name(side, kind)} | {ours / 2**20:.2f} MiB"
                         f" | ImageMagick -depth 2 | {theirs / 2**20:.2f} MiB | "
                         f"{ours / theirs:.2f} | ≤ 1 | {met(ours <= theirs)} |")
    keys = sorted({(f, s, k) for f, s, k in runs
                   if f.startswith("encode .") and s > 64 and "(" not in f and "size" not in f})
    for f, side, kind in keys:
        key = (f, side, kind)
        row(f, side, kind, "fair floor", (f + " (floor)", side, kind), "wall",
            div(median(runs, key, 0), median(runs, (f + " (floor)", side, kind), 0)))
        im = (f + " (ImageMagick)", side, kind)
        grey = f == "encode .grey.png"
        row(f, side, kind, "ImageMagick", im, "CPU ImageMagick / ours",
            div(median(runs, im, 1), median(runs, key, 1)), "≥ 8" if grey else "",
            (lambda r: r >= 8) if grey else None)
        row(f, side, kind, "ImageMagick", im, "peak ours / ImageMagick",
            div(median(runs, key, 2), median(runs, im, 2)))
        # Pictures of four colours, grey or not, are held in one byte a pixel.
        if f in ("encode .grey.png", "encode .rgb.png"):
            limit = 1.5 * side * side / 2**20 + 32
            m = median(runs, key, 2)
            lines.append(f"| {f} peak memory | {picture_name(side, kind)} | "
                         f"{m / 1024:.0f} MiB | 1.5 bytes a pixel + 32 MiB | {limit:.0f} MiB | "
                         f"{m / 1024 / limit:.2f} | ≤ 1 | {met(m / 1024 <= limit)} |")
        small, large = (f, 4096, kind), (f, 8192, kind)
        if side == 8192 and small in runs:
            for field, name in ((1, "CPU"), (2, "peak")):
                r = div(median(runs, large, field), median(runs, small, field))
                lines.append(f"| {f}: 64 Mpx / 16 Mpx {name} | {kind} | | | | {r:.2f} | "
                             f"≤ 4.6 (linear) | {met(r <= 4.6)} |")
    for f, side, kind in sorted(k for k in runs if k[1] == 64 and "(" not in k[0]
                                and "size" not in k[0] and not k[0].startswith("batch")):
        key = (f, side, kind)
        im = (f + " (ImageMagick)", side, kind)
        cpu = median(runs, key, 1)
        lines.append(f"| {f}, start-up | {picture_name(side, kind)} | {cost(key)} | ImageMagick | "
                     f"{cost(im)} | CPU {cpu * 1000:.1f} ms | ≤ 20 ms | {met(cpu <= 0.020)} |")
    batch = ("batch encode of 400 .png", 64, "bands")
    if batch in runs:
        im = (batch[0] + " (ImageMagick)", 64, "bands")
        row(batch[0], 64, "bands", "mogrify", im, "wall mogrify / ours",
            div(median(runs, im, 0), median(runs, batch, 0)), "≥ 3", lambda r: r >= 3)
        row(batch[0], 64, "bands", "mogrify", im, "CPU ours / mogrify",
            div(median(runs, batch, 1), median(runs, im, 1)), "≤ 0.5", lambda r: r <= 0.5)
    every = ("batch encode of four .png, all cores", 4096, "noise")
    one = ("batch encode of four .png, one core", 4096, "noise")
    if every in runs and one in runs:
        row(every[0], 4096, "noise", "one core", one, "wall",
            div(median(runs, every, 0), median(runs, one, 0)), "≤ 0.6", lambda r: r <= 0.6)
    return lines


def reduce_table(tsv):
    """encode --reduce of a photograph against ImageMagick, and the CPU time of a large,
    nearly empty picture reduced with --preview-compare."""
    runs = read_whole(tsv)
    lines = ["| figure | ours | ImageMagick | ratio | target | met |",
             "| --- | ---: | ---: | ---: | --- | --- |"]
    ours, theirs = ("encode --reduce .jpg", 4096, "photo"), (
        "encode --reduce .jpg (ImageMagick)", 4096, "photo")
    if ours in runs and theirs in runs:
        for field, name, unit, scale in ((0, "wall", "s", 1), (1, "CPU", "s", 1),
                                         (2, "peak memory", "MiB", 1 / 1024)):
            a, b = median(runs, ours, field) * scale, median(runs, theirs, field) * scale
            if field == 2:
                lines.append(f"| --reduce of a 16 Mpx photo: our {name} / ImageMagick's | "
                             f"{a:.0f} {unit} | {b:.0f} {unit} | {a / b:.2f} | ≤ 0.5 | "
                             f"{met(a <= b / 2)} |")
            else:
                target = "≥ 10" if field == 0 else ""
                ok = met(b / a >= 10) if field == 0 else ""
                lines.append(f"| --reduce of a 16 Mpx photo: ImageMagick's {name} / ours | "
                             f"{a:.2f} {unit} | {b:.2f} {unit} | {b / a:.1f} | {target} | {ok} |")
    sparse = ("encode --reduce --preview-compare", 8192, "sparse")
    if sparse in runs:
        cpu, kib = median(runs, sparse, 1), median(runs, sparse, 2)
        lines.append(f"| --reduce --preview-compare of a sparse 64 Mpx PNG: CPU time | "
                     f"{cpu:.2f} s, {kib / 1024:.0f} MiB | | | ≤ 3 s | {met(cpu <= 3)} |")
    # Photographs to a panel: ours against Pillow's pipeline and libjpeg's own decode.
    for side, kind, size, peak in ((9248, "photo 9248x6936", "400x300", 48),
                                   (12000, "photo 12000x8400", "400x300", 64),
                                   (4624, "photo 4624x3468", "1600x1200", None)):
        f = f"reduce .jpg to {size}"
        key = (f, side, kind)
        if key not in runs:
            continue
        cpu, kib = median(runs, key, 1), median(runs, key, 2)
        pillow = median(runs, (f + " (Pillow)", side, kind), 1)
        draft = median(runs, (f + " (Pillow draft)", side, kind), 1)
        floor = median(runs, (f + " (libjpeg decode)", side, kind), 1)
        name = f"--reduce --resize {size} of a {kind[6:]} JPEG"
        lines.append(f"| {name}: our CPU / Pillow's at full size | {cpu:.3f} s | "
                     f"{pillow:.3f} s | {cpu / pillow:.2f} | ≤ 0.5 | {met(cpu <= pillow / 2)} |")
        if size == "400x300":
            lines.append(f"| {name}: our CPU / libjpeg's decode at full size | {cpu:.3f} s | "
                         f"{floor:.3f} s | {cpu / floor:.2f} | ≤ 2 | {met(cpu <= 2 * floor)} |")
            lines.append(f"| {name}: CPU of Pillow with draft (gamma space) | | {draft:.3f} s | "
                         f"{cpu / draft:.2f} | | |")
        if peak:
            lines.append(f"| {name}: our peak memory | {kib / 1024:.0f} MiB | | | ≤ {peak} MiB | "
                         f"{met(kib / 1024 <= peak)} |")
    if len(lines) == 2:
        lines.append("| (no --reduce figures: a run failed, or QUICK=1) | | | | | |")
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
    cli = {(f, s, k): [r[0] for r in v] for (f, s, k), v in read_whole(tsv).items()}
    kinds = {0: "bands", 1: "noise", 2: "2^20 colours, gradients"}
    lines = ["| figure | picture | window | pallarizer-cli | ratio | longest stretch without events "
             "| target | met |",
             "| --- | --- | ---: | ---: | ---: | ---: | --- | --- |"]
    for (name, side, kind), (seconds, gap) in sorted(runs.items()):
        command, figure, cli_kind = (("Copy", "decode .png", kinds[kind] + " rle")
                                     if name == "BM_WindowCopy"
                                     else ("Paste", "encode .grey.png", kinds[kind]))
        theirs = cli.get((figure, side, cli_kind))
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
    context = dict(line.split("\t", 1) for line in (out / "context.tsv").read_text().splitlines())
    print("# Pallarizer benchmarks\n")
    print(f"Run {context['date']} on {context['cpus']} CPUs; load average {context['load']} "
          f"at the start; whole-process files on {context['storage']}.\n")
    if (out / "codec.json").exists():
        codec = load(out / "codec.json")
        window = load(out / "window.json")
        print("## Codec and window (Google Benchmark CPU time, one run; ratios to floors of the "
              "same run)\n")
        print("\n".join(codec_table(codec, window)))
        print("\n## The window's clipboard (Google Benchmark wall time; the CLI's whole-process "
              "median)\n")
        print("\n".join(clipboard_table(out / "window.json", out / "whole.tsv")))
    print(f"\n## Whole process (medians of {context['reps']} alternated runs; CPU = user + "
          "system; peak = maximum resident memory)\n")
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
