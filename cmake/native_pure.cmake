# native_pure.cmake - the pure libraries (no Windows header) for a native
# build with clang and sanitizers: the suites in tests/native and the fuzz
# targets in fuzz/ include this file. The targets have the names of the
# cross build's targets and take their sources from the same lists (each
# folder's pure_sources.cmake), so a test links the same way in both builds;
# sim/ is added as it is, its Windows DLLs being behind if(WIN32).
get_filename_component(RECOGN_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
# nlohmann/json.hpp and stb: a native build finds them in the system's include folder.

include(${RECOGN_ROOT}/common/pure_sources.cmake)
add_library(bmp_decode STATIC ${BMP_DECODE_SOURCES})
target_include_directories(bmp_decode PUBLIC ${RECOGN_ROOT}/common)

include(${RECOGN_ROOT}/recogn/pure_sources.cmake)
add_library(recogn_text STATIC ${RECOGN_TEXT_SOURCES})
target_include_directories(recogn_text PUBLIC ${RECOGN_ROOT}/recogn)
target_link_libraries(recogn_text PUBLIC bmp_decode)

include(${RECOGN_ROOT}/cli/pure_sources.cmake)
add_library(idcard_core STATIC ${IDCARD_CORE_SOURCES})
target_include_directories(idcard_core PUBLIC ${RECOGN_ROOT}/cli)
target_link_libraries(idcard_core PUBLIC recogn_text)

include(${RECOGN_ROOT}/cmake/embed_files.cmake)
embed_folder(${RECOGN_ROOT}/cli/serve/bridge ${CMAKE_BINARY_DIR}/bridge_files_data.cpp serve/bridge_files.h)
add_library(idcard_serve_core STATIC ${IDCARD_SERVE_CORE_SOURCES} ${CMAKE_BINARY_DIR}/bridge_files_data.cpp)
target_link_libraries(idcard_serve_core PUBLIC idcard_core)
find_package(Threads REQUIRED)
target_link_libraries(idcard_serve_core PUBLIC Threads::Threads)

add_library(idcard_admin_core STATIC ${IDCARD_ADMIN_CORE_SOURCES})
target_link_libraries(idcard_admin_core PUBLIC idcard_serve_core)

# sim_photo_format, sim_call_log, sim_card_file
add_subdirectory(${RECOGN_ROOT}/sim ${CMAKE_BINARY_DIR}/sim)

# tray/CMakeLists.txt lists these too.
add_library(tray_core STATIC
  ${RECOGN_ROOT}/tray/desk_state.cpp
  ${RECOGN_ROOT}/tray/restart_backoff.cpp
  ${RECOGN_ROOT}/tray/service_choice.cpp
  ${RECOGN_ROOT}/tray/service_output.cpp
)
target_include_directories(tray_core PUBLIC ${RECOGN_ROOT}/tray ${RECOGN_ROOT}/cli)
