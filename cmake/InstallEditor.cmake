# Installs the editor: the program, the libraries it and the plug-ins load, its resources (the
# plug-ins' images), a desktop entry and an icon. The deformer installs itself as a plug-in.
set(editorLibraries Renderers Tools Geometry IO App)
foreach(library IN LISTS editorLibraries)
  if(NOT TARGET ${library})
    list(REMOVE_ITEM editorLibraries ${library})
  endif()
endforeach()
install(TARGETS surfel-studio ${editorLibraries}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Plug-ins read their images from Resources/ in the editor's working directory; the editor enters
# its data folder at start. The build tree gets a copy beside its bin folder, as installed.
file(GLOB resourceFiles CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Resources/*)
foreach(file IN LISTS resourceFiles)
  cmake_path(GET file FILENAME name)
  configure_file(${file} ${SURFEL_STUDIO_BUILD_DATA_DIR}/Resources/${name} COPYONLY)
endforeach()
install(FILES ${resourceFiles} DESTINATION ${SURFEL_STUDIO_INSTALL_DATADIR}/Resources)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/surfel-studio.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The MIME types of its files that the system lacks; the name is the vendor's and the program's.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/surfel-studio-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME surfel-studio.xml)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/surfel-studio.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

# Redraws packaging/surfel-studio.png; built only when asked for (ninja SurfelStudioIcon).
add_subdirectory(packaging/icon EXCLUDE_FROM_ALL)
