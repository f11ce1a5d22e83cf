# Header-only libraries from Debian's packages (tools/setup.sh installs them):
# nlohmann-json3-dev, libstb-dev and libboost-dev. A cross build must not
# put the host's /usr/include on its search path (its C library headers would
# shadow MinGW's), so the headers are copied into the build tree and offered
# as interface targets:
#   third_party::json     <nlohmann/json.hpp>
#   third_party::stb      <stb/stb_image_write.h>
#   third_party::boost    <boost/beast.hpp>, <boost/asio.hpp> (Beast and Asio
#                         for idcard serve; Boost is too large to copy, so its
#                         folder is linked into a folder of its own instead)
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

if(NOT TARGET third_party_boost)
  if(NOT EXISTS ${RECOGN_THIRD_PARTY_ROOT}/boost/beast.hpp)
    message(FATAL_ERROR "${RECOGN_THIRD_PARTY_ROOT}/boost/beast.hpp is missing: run tools/setup.sh")
  endif()
  set(_tp_boost_include ${CMAKE_BINARY_DIR}/third_party/boost_include)
  if(NOT EXISTS ${_tp_boost_include}/boost)
    file(MAKE_DIRECTORY ${_tp_boost_include})
    file(CREATE_LINK ${RECOGN_THIRD_PARTY_ROOT}/boost ${_tp_boost_include}/boost SYMBOLIC)
  endif()
  add_library(third_party_boost INTERFACE)
  target_include_directories(third_party_boost SYSTEM INTERFACE ${_tp_boost_include})
  # Header-only use: no automatic linking of Boost's compiled libraries.
  target_compile_definitions(third_party_boost INTERFACE BOOST_ALL_NO_LIB)
  if(WIN32)
    target_link_libraries(third_party_boost INTERFACE ws2_32 mswsock)
  endif()
  add_library(third_party::boost ALIAS third_party_boost)
endif()
