# Where the installed editor keeps its parts, and how each part finds the others: always relative
# to itself, so an installed tree can be moved (or unpacked anywhere) and no build or source
# folder is ever written into an installed file.
set(SURFEL_STUDIO_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/surfel-studio/plugins)
set(SURFEL_STUDIO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/surfel-studio)

function(surfel_studio_relative_path variable from to)
  cmake_path(ABSOLUTE_PATH from BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} NORMALIZE)
  cmake_path(ABSOLUTE_PATH to BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} NORMALIZE)
  cmake_path(RELATIVE_PATH to BASE_DIRECTORY ${from} OUTPUT_VARIABLE relative)
  set(${variable} ${relative} PARENT_SCOPE)
endfunction()

surfel_studio_relative_path(SURFEL_STUDIO_BIN_TO_LIB ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
surfel_studio_relative_path(SURFEL_STUDIO_BIN_TO_PLUGINS ${CMAKE_INSTALL_BINDIR} ${SURFEL_STUDIO_INSTALL_PLUGINDIR})
surfel_studio_relative_path(SURFEL_STUDIO_BIN_TO_DATA ${CMAKE_INSTALL_BINDIR} ${SURFEL_STUDIO_INSTALL_DATADIR})

# Executables find the libraries beside them; the build tree keeps CMake's own run paths.
set(CMAKE_INSTALL_RPATH "$ORIGIN/${SURFEL_STUDIO_BIN_TO_LIB}")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)

# The build tree mirrors the installed data folder beside its bin folder, so the editor finds its
# resources the same way built and installed.
cmake_path(ABSOLUTE_PATH SURFEL_STUDIO_BIN_TO_DATA BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
           NORMALIZE OUTPUT_VARIABLE SURFEL_STUDIO_BUILD_DATA_DIR)
cmake_path(RELATIVE_PATH SURFEL_STUDIO_PLUGIN_DIR BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
           OUTPUT_VARIABLE SURFEL_STUDIO_BIN_TO_BUILD_PLUGINS)
cmake_path(RELATIVE_PATH CMAKE_BINARY_DIR BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
           OUTPUT_VARIABLE SURFEL_STUDIO_BIN_TO_BUILD_ROOT)

# A host library: a name of its own in the shared library folder, a version, and its neighbours
# found beside it once installed.
function(surfel_studio_host_library target)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME SurfelStudio${target}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    INSTALL_RPATH "$ORIGIN")
endfunction()
