# surfel_studio_add_tool_plugin(NAME SOURCES file... [OUTPUT_DIRECTORY folder] [NO_INSTALL])
#
# Builds a tool plug-in for Surfel Studio: the shared library NAME (libNAME.so), whose sources
# export getToolName and createTool with C linkage. It links the host's SDK (SurfelStudio::Core,
# SurfelStudio::Utilities, SurfelStudio::DataTypes) and Qt 6 Widgets, and moc runs on its sources.
# It is built into OUTPUT_DIRECTORY (inside the editor's own build: the build's plug-in folder) and
# installed into lib/surfel-studio/plugins of the install prefix unless NO_INSTALL is given.
# To try a plug-in without installing it, start the editor with SURFEL_STUDIO_PLUGIN_PATH naming
# the folder it was built into.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR)
  include(GNUInstallDirs)
endif()
if(NOT DEFINED SURFEL_STUDIO_INSTALL_PLUGINDIR)
  set(SURFEL_STUDIO_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/surfel-studio/plugins)
endif()

function(surfel_studio_add_tool_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "NO_INSTALL" "OUTPUT_DIRECTORY" "SOURCES")
  if(plugin_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "surfel_studio_add_tool_plugin(${name}): unknown arguments ${plugin_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT plugin_SOURCES)
    message(FATAL_ERROR "surfel_studio_add_tool_plugin(${name}): SOURCES is empty")
  endif()

  add_library(${name} SHARED ${plugin_SOURCES})
  target_link_libraries(${name} PRIVATE
    SurfelStudio::Core SurfelStudio::Utilities SurfelStudio::DataTypes Qt6::Widgets)
  # Installed plug-ins sit two folders below the host's libraries.
  set_target_properties(${name} PROPERTIES AUTOMOC ON INSTALL_RPATH "$ORIGIN/../..")

  if(plugin_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${plugin_OUTPUT_DIRECTORY})
  elseif(DEFINED SURFEL_STUDIO_PLUGIN_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${SURFEL_STUDIO_PLUGIN_DIR})
  endif()
  if(NOT plugin_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION ${SURFEL_STUDIO_INSTALL_PLUGINDIR})
  endif()
endfunction()
