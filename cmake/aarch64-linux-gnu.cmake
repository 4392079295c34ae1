# Cross build for arm64 (a Raspberry Pi's Debian) on an amd64 Debian machine, with
# crossbuild-essential-arm64 and the :arm64 development packages (scripts/setup.sh arm64).
# Programs built here run under qemu-aarch64, with the arm64 libraries' root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
# The libraries are arm64's (multiarch, beside the machine's own); the tools that run
# during the build (Qt's moc and rcc) are the machine's.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The Python module for arm64's Python 3.
# The headers are libpython3-dev:arm64's, beside the machine's (python3-dev:arm64 would
# replace the machine's Python).
execute_process(COMMAND /usr/bin/python3 -c "import sys; print('%d.%d' % sys.version_info[:2])"
  OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
set(Python3_INCLUDE_DIR /usr/include/python${python_version} CACHE PATH "")
