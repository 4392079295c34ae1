# The Debian package (scripts/package.sh): cpack -G DEB over what cmake --install puts
# under /usr, its dependencies read by dpkg-shlibdeps from the libraries really linked.
# Debian's own files go in only for the package build (PALLARIZER_DEB).
if(PALLARIZER_DEB)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "PALLARIZER_DEB installs under /usr (-DCMAKE_INSTALL_PREFIX=/usr)")
  endif()
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pallarizer)
  # Debian keeps changelogs compressed, without a time stamp, so that builds match.
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/packaging/changelog)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
    DESTINATION ${doc_dir})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pallarizer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pallarizer developers <maintainers@pallarizer.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of pictures to and from Visual RAW files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Visual RAW files are the screen images of a display with four grey levels.
This package has the window (pallarizer), the command-line tool
(pallarizer-cli), the C library libpallarizer with its header and
pkg-config file, and the Python 3 module pallarizer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The shared library: ldconfig runs once, however many packages bring libraries.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_STRIP_FILES ON)
# What no library names: the Python module's own side and the interpreter it was built for,
# and the Qt plug-ins through which the programs read more picture formats.
if(PALLARIZER_PYTHON_VERSION)
  string(REPLACE "." ";" python_parts ${PALLARIZER_PYTHON_VERSION})
  list(GET python_parts 0 python_major)
  list(GET python_parts 1 python_minor)
  math(EXPR python_after "${python_minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${PALLARIZER_PYTHON_VERSION}~), \
python3 (<< ${python_major}.${python_after}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-image-formats-plugins, libqt6svg6, python3-pil")
# A cross build names its architecture (dpkg --print-architecture tells the machine's own).
if(PALLARIZER_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PALLARIZER_DEB_ARCHITECTURE})
endif()
include(CPack)
