"""Threads converting at once give the bytes they give one after the other, and 10,000
calls, failing ones included, leave no memory behind."""

import gc
import os
import threading
import tracemalloc
import warnings

import numpy as np
import pytest
from conftest import picture

import pallarizer as pz

COLORS = [(0, 0, 0), (200, 30, 40), (10, 20, 90), (255, 255, 255)]


def jobs():
    """Pictures large enough that two threads overlap, in every path of the module."""
    out = []
    for n in range(6):
        array = picture(700 + n, 500 - n, COLORS, seed=n, channels=4 if n % 2 else 3)
        layout = "rle" if n % 3 else "packed"
        out.append(("encode", array, layout))
    for n in range(2):
        out.append(("decode", pz.encode(picture(900, 600, COLORS, seed=10 + n)), None))
    return out


def run(job):
    kind, data, layout = job
    if kind == "encode":
        return pz.encode(data, layout=layout)
    return pz.decode(data).tobytes() + pz.decode(data, indexes=True).tobytes()


def test_two_threads_at_once_give_the_same_bytes():
    work = jobs()
    alone = [run(job) for job in work]
    results = [[None] * len(work) for _ in range(2)]
    start = threading.Barrier(2)

    def worker(k):
        start.wait()
        order = range(len(work)) if k == 0 else reversed(range(len(work)))
        for _ in range(3):
            for i in order:
                got = run(work[i])
                assert results[k][i] in (None, got)
                results[k][i] = got

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results[0] == alone
    assert results[1] == alone


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_leak_over_ten_thousand_calls(tmp_path):
    small = picture(128, 96, COLORS, seed=3)
    rgba = picture(128, 96, COLORS, seed=4, channels=4)[:, ::-1]  # copied by the module
    raw = pz.encode(small)
    refused = bytes.fromhex("010000000500000014000000")
    many = np.arange(64, dtype=np.uint8).reshape(8, 8)
    png = tmp_path / "small.png"
    from PIL import Image

    Image.fromarray(small).save(png)

    def calls(n):
        for i in range(n):
            pz.encode(small, layout="packed" if i % 2 else "rle")
            pz.encode(rgba)
            pz.decode(raw)
            pz.decode(raw, indexes=True)
            pz.info(raw)
            if i % 10 == 0:
                pz.decode_image(raw)
                pz.export_c(raw, name="logo")
                pz.encode(png)
            for call in (lambda: pz.encode(many), lambda: pz.decode(refused),
                         lambda: pz.encode(small.astype(np.int16))):
                with pytest.raises((pz.Error, TypeError)):
                    call()

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        calls(1_000)  # warm-up: caches, the allocator's pools
        gc.collect()
        before_rss = rss_bytes()
        tracemalloc.start()
        before = tracemalloc.take_snapshot()
        calls(10_000)
        gc.collect()
        after = tracemalloc.take_snapshot()
        tracemalloc.stop()
        after_rss = rss_bytes()
    grown = sum(s.size_diff for s in after.compare_to(before, "filename"))
    # Each round makes about 40 kB of objects; a leak of any of them would show as
    # hundreds of megabytes over 10,000 rounds.
    assert grown < 256 * 1024, f"Python objects grew by {grown} bytes"
    assert after_rss - before_rss < 8 * 1024 * 1024, f"RSS grew by {after_rss - before_rss}"
