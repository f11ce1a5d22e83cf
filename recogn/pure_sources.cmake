# pure_sources.cmake - the library's pure sources (no Windows header): text
# records, cuts, joins, masking, the card value, its decoders and its store,
# the whole-card record, the photo's PNG, the reader's presence and state,
# the photo mutex's name, the log's limiter.
# recogn/CMakeLists.txt builds recogn_text from them, cmake/native_pure.cmake
# the same library natively.
set(RECOGN_TEXT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/card_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/card_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/whole_card.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_fingerprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_presence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/photo_mutex_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_limiter.cpp
)
