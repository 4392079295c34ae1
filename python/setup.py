"""Builds the pallarizer package for pip: the compiled part from the core library's own
sources (beside this folder, in ../core) and the package's Python files.

    /usr/bin/python3 -m pip install --no-build-isolation --no-deps --target DIR ./python
"""

import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

here = Path(__file__).resolve().parent
core = here.parent / "core"
project = (here.parent / "CMakeLists.txt").read_text()
version = re.search(r"project\(Pallarizer VERSION ([0-9.]+)", project).group(1)


class BuildWithVersion(build_ext):
    """Writes the header CMake would make from core/version.h.in, then builds."""

    def build_extensions(self):
        generated = Path(self.build_temp).resolve() / "generated"
        (generated / "core").mkdir(parents=True, exist_ok=True)
        template = (core / "version.h.in").read_text()
        (generated / "core" / "version.h").write_text(
            template.replace("@PROJECT_VERSION@", version)
        )
        for extension in self.extensions:
            extension.include_dirs.append(str(generated))
        super().build_extensions()


core_sources = sorted(str(p) for p in (core / "src").glob("*.cpp"))
# The reader of the picture files pallarizer-cli reads without Qt (libpng's PNG, PGM, PPM,
# libjpeg's JPEG reduced as it is read),
# so that a file gives the module the CLI's pixels, and the PNG writer export's PNGs take.
reader_sources = [str(here.parent / "pictures" / name)
                  for name in ("own_reader.cpp", "own_png.cpp", "own_pnm.cpp",
                               "few_colours.cpp", "png_codec.cpp", "png_writer.cpp",
                               "jpeg_rows.cpp", "readers.cpp")]
reader_sources += [str(here.parent / "platform" / name)
                   for name in ("errors.cpp", "file_stream.cpp")]
macros = [("PALLARIZER_HAVE_REDUCE", "1")] if (core / "src" / "reduce.cpp").exists() else []

ParallelCompile("PALLARIZER_BUILD_JOBS", default=2).install()
setup(
    name="pallarizer",
    version=version,
    description="Visual RAW pictures of four grey levels: the same bytes as pallarizer-cli",
    packages=["pallarizer"],
    package_data={"pallarizer": ["_core.pyi", "_options.pyi", "py.typed"]},
    ext_modules=[
        Pybind11Extension(
            "pallarizer._core",
            [str(here / "src" / "module.cpp")] + core_sources + reader_sources,
            include_dirs=[str(core / "include"), str(here.parent / "pictures" / "include"),
                          str(here.parent / "platform" / "include")],
            libraries=["png", "jpeg", "z"],
            define_macros=macros,
            cxx_std=20,
            # -ffp-contract=off: the same numbers as the core library built by CMake.
            extra_compile_args=["-O3", "-ffp-contract=off"],
        )
    ],
    cmdclass={"build_ext": BuildWithVersion},
    python_requires=">=3.9",
    install_requires=["numpy"],
    zip_safe=False,
)
