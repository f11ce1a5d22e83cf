# native_pure.cmake - the pure libraries (no Windows header) for a native
# build with clang and sanitizers: the suites in tests/native and the fuzz
# targets in fuzz/ include this file. The targets have the names and sources
# of the cross build's targets (recogn/, host/qx/, cli/; sim/ is added as it
# is, its Windows DLLs being behind if(WIN32)), so a test links the same way
# in both builds. A source added to one of those targets belongs here too;
# a missing one shows as a link error in the native build.
get_filename_component(RECOGN_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)


add_library(recogn_text STATIC
  ${RECOGN_ROOT}/recogn/card_text.cpp
  ${RECOGN_ROOT}/recogn/code_tables.cpp
  ${RECOGN_ROOT}/recogn/card.cpp
  ${RECOGN_ROOT}/recogn/card_decode.cpp
  ${RECOGN_ROOT}/recogn/card_record.cpp
  ${RECOGN_ROOT}/recogn/whole_card.cpp
  ${RECOGN_ROOT}/recogn/photo_fingerprint.cpp
  ${RECOGN_ROOT}/recogn/photo_png.cpp
  ${RECOGN_ROOT}/recogn/reader_presence.cpp
  ${RECOGN_ROOT}/recogn/reader_state_json.cpp
  ${RECOGN_ROOT}/recogn/photo_mutex_name.cpp
  ${RECOGN_ROOT}/recogn/log_limiter.cpp
)
target_include_directories(recogn_text PUBLIC ${RECOGN_ROOT}/recogn)
target_link_libraries(recogn_text PUBLIC bmp_decode)
# nlohmann/json.hpp: a native build finds it in the system's include folder.

add_library(bmp_decode STATIC ${RECOGN_ROOT}/common/bmp_decode.cpp)
target_include_directories(bmp_decode PUBLIC ${RECOGN_ROOT}/common)

add_library(idcard_core STATIC
  ${RECOGN_ROOT}/cli/args.cpp
  ${RECOGN_ROOT}/cli/bmp_file.cpp
  ${RECOGN_ROOT}/cli/browser_policies.cpp
  ${RECOGN_ROOT}/cli/whole_card_view.cpp
  ${RECOGN_ROOT}/cli/card_view.cpp
  ${RECOGN_ROOT}/cli/format.cpp
  ${RECOGN_ROOT}/cli/pe_file.cpp
  ${RECOGN_ROOT}/cli/photo_data_url.cpp
  ${RECOGN_ROOT}/cli/reader_view.cpp
  ${RECOGN_ROOT}/cli/vendor_check.cpp
  ${RECOGN_ROOT}/cli/serve/security.cpp
  ${RECOGN_ROOT}/cli/serve/token_text.cpp
)
target_include_directories(idcard_core PUBLIC ${RECOGN_ROOT}/cli)
target_link_libraries(idcard_core PUBLIC recogn_text)

include(${RECOGN_ROOT}/cmake/embed_files.cmake)
embed_folder(${RECOGN_ROOT}/cli/serve/bridge ${CMAKE_BINARY_DIR}/bridge_files_data.cpp serve/bridge_files.h)
add_library(idcard_serve_core STATIC
  ${RECOGN_ROOT}/cli/serve/allowed_origins.cpp
  ${RECOGN_ROOT}/cli/serve/answer_json.cpp
  ${RECOGN_ROOT}/cli/serve/bridge_files.cpp
  ${CMAKE_BINARY_DIR}/bridge_files_data.cpp
  ${RECOGN_ROOT}/cli/serve/connection_registry.cpp
  ${RECOGN_ROOT}/cli/serve/event_hub.cpp
  ${RECOGN_ROOT}/cli/serve/library_thread.cpp
  ${RECOGN_ROOT}/cli/serve/live_policy.cpp
  ${RECOGN_ROOT}/cli/serve/peer_gate.cpp
  ${RECOGN_ROOT}/cli/serve/port_choice.cpp
  ${RECOGN_ROOT}/cli/serve/request_policy.cpp
  ${RECOGN_ROOT}/cli/serve/settings_access.cpp
  ${RECOGN_ROOT}/cli/serve/settings_file.cpp
  ${RECOGN_ROOT}/cli/serve/settings_page.cpp
  ${RECOGN_ROOT}/cli/serve/settings_page_assets.cpp
)
target_link_libraries(idcard_serve_core PUBLIC idcard_core)
find_package(Threads REQUIRED)
target_link_libraries(idcard_serve_core PUBLIC Threads::Threads)

add_library(idcard_admin_core STATIC ${RECOGN_ROOT}/cli/doctor_report.cpp)
target_link_libraries(idcard_admin_core PUBLIC idcard_serve_core)

# sim_photo_format, sim_call_log, sim_card_file
add_subdirectory(${RECOGN_ROOT}/sim ${CMAKE_BINARY_DIR}/sim)

add_library(tray_core STATIC
  ${RECOGN_ROOT}/tray/desk_state.cpp
  ${RECOGN_ROOT}/tray/restart_backoff.cpp
  ${RECOGN_ROOT}/tray/service_choice.cpp
  ${RECOGN_ROOT}/tray/service_output.cpp
)
target_include_directories(tray_core PUBLIC ${RECOGN_ROOT}/tray ${RECOGN_ROOT}/cli)

