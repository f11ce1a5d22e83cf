# pure_sources.cmake - the command-line host's pure sources (no Windows
# header): idcard_core (arguments, card entries, the whole-card record,
# output formats, BMP bytes, the service's security texts) and
# idcard_serve_core (request policy, JSON answers, the event hub, the library
# thread, the connection registry, the peer-user decision). cli/CMakeLists.txt
# builds both from them, cmake/native_pure.cmake the same libraries natively.
set(IDCARD_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_card_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_data_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/token_text.cpp
)
set(IDCARD_SERVE_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/serve/answer_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/connection_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/event_hub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/library_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/peer_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/request_policy.cpp
)
