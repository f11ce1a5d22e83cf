# pure_sources.cmake - the command-line host's pure sources (no Windows
# header): idcard_core (arguments, card entries, the whole-card record,
# output formats, BMP bytes, browser policies, the PE reader, the vendor check,
# the service's security texts), idcard_serve_core (request
# policy and its live form, JSON answers, the event hub, the library and timer
# threads, the connection registry and the live connections, the peer-user
# decision and the host's TCP tables, the request log, the settings file, the
# allowed origins' sources, the choice of port, the settings page, the bridge
# page's files) and idcard_admin_core (idcard doctor's findings and reports).
# cli/CMakeLists.txt builds them from these lists, cmake/native_pure.cmake the
# same libraries natively; each adds the bridge page's generated data file.
set(IDCARD_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_policies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_card_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pe_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_data_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vendor_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/token_text.cpp
)
set(IDCARD_SERVE_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/serve/allowed_origins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/answer_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/bridge_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/connection_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/event_hub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/library_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/live_connections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/live_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/peer_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/port_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/proc_net_tcp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/request_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/serve_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/settings_access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/settings_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/settings_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/settings_page_assets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve/timer_thread.cpp
)
set(IDCARD_ADMIN_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/doctor_report.cpp
)
