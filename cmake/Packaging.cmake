# A Debian package of everything installed: cpack -G DEB in a Release build (see the README).
set(CPACK_PACKAGE_NAME surfel-studio)
set(CPACK_PACKAGE_VENDOR "Surfel Studio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor of point-sampled surfaces")
set(CPACK_PACKAGE_DESCRIPTION
  "Surfel Studio opens scanned point sets and meshes, renders them as overlapping\n"
  "splats and edits them with tools that are plug-ins, among them the deformer,\n"
  "which bends a surface smoothly between a fixed part and a handle. The package\n"
  "also holds the SDK (headers and a CMake package) to build further tools.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Surfel Studio developers <surfel-studio@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the libraries the binaries link (dpkg-shlibdeps); Qt's platform
# plug-ins, loaded at run time, come with libqt6gui6. Building plug-ins with the SDK needs a
# compiler and Qt's headers.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, g++, qt6-base-dev")
# The Python module is built for one version of the system's Python and needs NumPy there; the
# editor runs without either.
if(TARGET surfel_studio)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${SURFEL_STUDIO_PYTHON_DEPENDS}")
endif()

include(CPack)
