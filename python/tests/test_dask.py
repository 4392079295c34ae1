"""The Dask recipe of docs/python.md, taken from the page, on a LocalCluster of two worker
processes over a few hundred pictures: every file as pallarizer-cli writes it."""

import re
import types
from pathlib import Path

import numpy as np
import pytest
from conftest import need, picture, run_cli, save_png

# Tornado, under distributed, still calls a deprecated asyncio function.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

DOCS = Path(__file__).resolve().parents[2] / "docs" / "python.md"


def recipe() -> types.ModuleType:
    """The page's first Python block under its Dask heading, as a module of its own."""
    text = DOCS.read_text()
    section = text[text.index("## Many pictures with Dask"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert "def convert_one" in code and "def convert_all" in code
    module = types.ModuleType("dask_recipe")
    exec(compile(code, str(DOCS), "exec"), module.__dict__)
    return module


def test_the_recipe_on_a_local_cluster_gives_the_cli_bytes(tmp_path, cli):
    need("dask")
    distributed = need("dask.distributed")
    colors = [(0, 0, 0), (90, 90, 200), (200, 90, 90), (255, 255, 255)]
    pictures = tmp_path / "pictures"
    pictures.mkdir()
    paths = []
    for n in range(300):
        # Sizes from 1 x 1 up, odd and even, one to four colours.
        array = picture(1 + n % 37, 1 + (n * 7) % 29, colors[: 1 + n % 4], seed=n)
        paths.append(str(save_png(array, pictures / f"p{n:03}.png")))
    broken = pictures / "broken.png"
    broken.write_bytes(b"\x89PNG\r\n\x1a\n cut short")
    many = save_png(np.arange(25, dtype=np.uint8).reshape(5, 5), pictures / "many.png")

    # The workers get the recipe's functions by value (their module is nowhere to be
    # imported) and import pallarizer from PYTHONPATH, as workers on other machines would
    # from their installation.
    module = recipe()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        failed = module.convert_all(client, paths + [str(broken), str(many)],
                                    str(tmp_path / "out"))

    assert sorted(failed) == [str(broken), str(many)]
    assert "unique colors" in failed[str(many)]
    assert failed[str(broken)].startswith("Cannot read picture")

    expected = tmp_path / "expected"
    run_cli(cli, "encode", *paths, "-o", expected, "-q")
    outputs = sorted(p.name for p in (tmp_path / "out").iterdir())
    assert outputs == sorted(Path(p).stem + ".raw" for p in paths)  # no temporary left
    for path in paths:
        name = Path(path).stem
        assert (tmp_path / "out" / f"{name}.raw").read_bytes() == \
            (expected / f"{name}.RAW").read_bytes(), name
