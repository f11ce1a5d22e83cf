# version_resource.cmake - gives a released program or DLL its version
# resource (VERSIONINFO): the project version, the file's name and what it
# is, from one template (cmake/version.rc.in). Included by the top-level
# CMakeLists before the folders; a folder calls
#
#   recogn_version_resource(<target> "<what it is>")
#
# once for each target that goes into the release. The company and copyright
# texts are RECOGN_COMPANY and RECOGN_COPYRIGHT (the installer shows the same).
set(RECOGN_COMPANY "recogn" CACHE STRING "Publisher named in the version resources and the installer")
set(RECOGN_COPYRIGHT "Copyright (C) the recogn authors" CACHE STRING "Copyright text of the version resources")

function(recogn_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(RECOGN_VR_TYPE VFT_APP)
    set(RECOGN_VR_FILE ${name}.exe)
  else()
    set(RECOGN_VR_TYPE VFT_DLL)
    set(RECOGN_VR_FILE ${name}.dll)
  endif()
  set(RECOGN_VR_DESCRIPTION "${description}")
  set(RECOGN_VR_INTERNAL ${name})
  set(RECOGN_VR_COMPANY "${RECOGN_COMPANY}")
  set(RECOGN_VR_COPYRIGHT "${RECOGN_COPYRIGHT}")
  set(rc ${CMAKE_BINARY_DIR}/version_resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
