# Exports the host SDK so third parties can build tools against it:
# headers of the three lower libraries and the CMake package SurfelStudio.
include(CMakePackageConfigHelpers)

install(TARGETS DataTypes Utilities Core
        EXPORT SurfelStudioTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SurfelStudio)

foreach(folder DataTypes Utilities Core)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SurfelStudio
          FILES_MATCHING PATTERN "*.h")
endforeach()

install(EXPORT SurfelStudioTargets
        NAMESPACE SurfelStudio::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/SurfelStudio)

file(WRITE ${CMAKE_BINARY_DIR}/SurfelStudioConfig.cmake.in [=[
@PACKAGE_INIT@
include(CMakeFindDependencyMacro)
find_dependency(Qt6 COMPONENTS Core Gui Widgets)
include("${CMAKE_CURRENT_LIST_DIR}/SurfelStudioTargets.cmake")
]=])
configure_package_config_file(${CMAKE_BINARY_DIR}/SurfelStudioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/SurfelStudioConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/SurfelStudio)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/SurfelStudioConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/SurfelStudioConfig.cmake
              ${CMAKE_BINARY_DIR}/SurfelStudioConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/SurfelStudio)
