# Installs the host SDK so third parties can build tools against it: the three lower libraries, the
# headers a plug-in includes, the CMake package SurfelStudio with the targets SurfelStudio::Core,
# SurfelStudio::Utilities and SurfelStudio::DataTypes, and the function
# surfel_studio_add_tool_plugin.
include(CMakePackageConfigHelpers)

set(SURFEL_STUDIO_SDK_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/SurfelStudio)

install(TARGETS DataTypes Utilities Core
        EXPORT SurfelStudioTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${SURFEL_STUDIO_SDK_INCLUDEDIR})

# Every header of the three folders is public except those only the host itself uses: a header a
# plug-in comes to need is then in the SDK without anyone having to remember it.
set(hostOnlyHeaders ChunkCells.h KnnIndex.h PluginFolders.h)
foreach(folder DataTypes Utilities Core)
  file(GLOB headers ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  foreach(header IN LISTS headers)
    cmake_path(GET header FILENAME name)
    if(NOT name IN_LIST hostOnlyHeaders)
      install(FILES ${header} DESTINATION ${SURFEL_STUDIO_SDK_INCLUDEDIR})
    endif()
  endforeach()
endforeach()

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/SurfelStudio)
install(EXPORT SurfelStudioTargets NAMESPACE SurfelStudio:: DESTINATION ${packageDir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SurfelStudioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/SurfelStudioConfig.cmake
  INSTALL_DESTINATION ${packageDir})
# Plug-ins are binary-compatible only with the host version they were built against.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/SurfelStudioConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/SurfelStudioConfig.cmake
              ${CMAKE_BINARY_DIR}/SurfelStudioConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/SurfelStudioToolPlugin.cmake
        DESTINATION ${packageDir})
