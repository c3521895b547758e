# A Windows program's build: its resources (icon, the UTF-8 manifest,
# version information) and a static C++ runtime, so the .exe needs no
# MinGW DLLs beside it.
#   vx_windows_program(target GUI|CONSOLE)
function(vx_windows_program target kind)
  set(VX_RC_ICON ${CMAKE_SOURCE_DIR}/data/icons/vexilon64.ico)
  set(VX_RC_MANIFEST ${CMAKE_SOURCE_DIR}/data/windows/vexilon64.manifest)
  set(VX_RC_NAME ${target})
  string(REPLACE "." "," VX_RC_VERSION_COMMAS "${PROJECT_VERSION},0")
  if(target STREQUAL "vexilon64")
    set(VX_RC_DESCRIPTION "Vexilon64 graphical serial terminal")
  else()
    set(VX_RC_DESCRIPTION "Vexilon64 replay: draws a byte stream into a PNG")
  endif()
  set(rc ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/data/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(kind STREQUAL "GUI")
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  target_link_options(${target} PRIVATE -static)
  # Pictures are PNG, which Qt reads without a plugin.
  qt_import_plugins(${target} EXCLUDE_BY_TYPE imageformats)
endfunction()
