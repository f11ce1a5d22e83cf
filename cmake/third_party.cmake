# Header-only libraries from Debian's packages (tools/setup.sh installs them):
# nlohmann-json3-dev and libstb-dev. A cross build must not
# put the host's /usr/include on its search path (its C library headers would
# shadow MinGW's), so the headers are copied into the build tree and offered
# as interface targets:
#   third_party::json     <nlohmann/json.hpp>
#   third_party::stb      <stb/stb_image_write.h>
set(RECOGN_THIRD_PARTY_ROOT /usr/include CACHE PATH "Where the header-only libraries are installed")
set(_tp_include ${CMAKE_BINARY_DIR}/third_party/include)

function(_recogn_third_party target marker)
  set(sources ${ARGN})
  if(NOT EXISTS ${RECOGN_THIRD_PARTY_ROOT}/${marker})
    message(FATAL_ERROR "${RECOGN_THIRD_PARTY_ROOT}/${marker} is missing: run tools/setup.sh")
  endif()
  foreach(source IN LISTS sources)
    file(COPY ${RECOGN_THIRD_PARTY_ROOT}/${source} DESTINATION ${_tp_include})
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${_tp_include})
endfunction()

if(NOT TARGET third_party_json)
  _recogn_third_party(third_party_json nlohmann/json.hpp nlohmann)
  add_library(third_party::json ALIAS third_party_json)
  _recogn_third_party(third_party_stb stb/stb_image_write.h stb)
  add_library(third_party::stb ALIAS third_party_stb)
endif()
