# The tests of "idcard serve" run in Node.js (tools/setup.sh installs it):
# the service runs under Wine through wine_run.sh, the test talks to it over
# 127.0.0.1 as any other program on the machine would. Every service of the
# build's prefix has that user's one temp folder, where two processes reading
# cards at once rightly refuse each other's photo: the tests take turns
# (RESOURCE_LOCK wine_user_temp).
find_program(RECOGN_NODE node REQUIRED)
if(TARGET idcard AND RECOGN_TEST_EMULATOR)
  set(_serve_env
    "WINE_RUN=${RECOGN_TEST_EMULATOR}"
    "IDCARD_EXE=$<TARGET_FILE:idcard>"
    "SAMPLE_CARDS=${PROJECT_SOURCE_DIR}/sim/cards")
  add_test(NAME serve_api_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/serve/serve_api_test.mjs)
  set_tests_properties(serve_api_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/serve_api_test"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 180 RESOURCE_LOCK wine_user_temp)
  # serve_node_test(<name> <timeout>): tests/serve/<name>.mjs, in turn with
  # the others; exit 77 reports it skipped.
  function(serve_node_test name timeout)
    add_test(NAME ${name} COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/serve/${name}.mjs)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}"
      FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT ${timeout} RESOURCE_LOCK wine_user_temp SKIP_RETURN_CODE 77)
  endfunction()
  # A hostile local program: floods, half-open connections, reads in a row.
  serve_node_test(serve_hostile_test 300)
  # A client of another user (run with setpriv, so the suite must run as
  # root; skipped otherwise).
  serve_node_test(serve_other_user_test 180)
  # 15,000 TIME_WAIT rows in the connection table the peer-user check reads.
  serve_node_test(serve_busy_table_test 180)
  # Its port taken, a reader call that never returns.
  add_test(NAME serve_failures_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/serve/serve_failures_test.mjs)
  set_tests_properties(serve_failures_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/serve_failures_test"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 180 RESOURCE_LOCK wine_user_temp)
  # Two users (two Wine prefixes of the test's own) on one loopback: the
  # port range, the port file, settings.ini at start and changed.
  add_test(NAME serve_users_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/serve/serve_users_test.mjs)
  set_tests_properties(serve_users_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/serve_users_test;WINE_LOADER=${RECOGN_WINE};WINE_PREFIX_SCRIPT=${RECOGN_WINE_PREFIX_SCRIPT}"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 300)
  # The admin kit: idcard browsers' files, reg.exe's import of them, and
  # idcard doctor, as one user in a Wine prefix of the test's own.
  add_test(NAME admin_kit_e2e_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/serve/admin_kit_e2e_test.mjs)
  set_tests_properties(admin_kit_e2e_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/admin_kit_e2e_test;WINE_LOADER=${RECOGN_WINE};WINE_PREFIX_SCRIPT=${RECOGN_WINE_PREFIX_SCRIPT}"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 300)
  # The per-language examples of examples/, as written, one test each; a
  # language whose tools are missing is reported as skipped (exit 77).
  foreach(language python java csharp)
    add_test(NAME serve_example_${language}
      COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/serve/examples_test.mjs ${language})
    set_tests_properties(serve_example_${language} PROPERTIES
      ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/serve_example_${language};WINEPREFIX=${RECOGN_WINEPREFIX}"
      FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 180 RESOURCE_LOCK wine_user_temp SKIP_RETURN_CODE 77)
  endforeach()
endif()

# The example page in Debian's headless Chromium, driven by playwright-core
# as tests/browser/package-lock.json pins it, which tools/setup.sh installs
# into RECOGN_NODE_DIR (nothing is fetched during the test); its screenshots
# land in the test's folder.
set(RECOGN_NODE_DIR ${PROJECT_SOURCE_DIR}/build/node CACHE PATH
  "Folder whose node_modules holds the tests' Node.js packages (tools/setup.sh fills it)")
if(TARGET idcard AND RECOGN_TEST_EMULATOR)
  add_test(NAME serve_browser_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/browser_test.mjs)
  set_tests_properties(serve_browser_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/serve_browser_test;NODE_DIR=${RECOGN_NODE_DIR}"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 240 RESOURCE_LOCK wine_user_temp SKIP_RETURN_CODE 77)
  # idcard.js on every kind of page, permission and service in Chromium
  # (matrix), the service's bridge window (bridge), Firefox ESR (firefox),
  # two users' services in two Wine prefixes (two_users).
  foreach(browser_test matrix bridge firefox two_users)
    add_test(NAME serve_browser_${browser_test}
      COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/${browser_test}_test.mjs)
    set_tests_properties(serve_browser_${browser_test} PROPERTIES
      ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/serve_browser_${browser_test};NODE_DIR=${RECOGN_NODE_DIR};WINE_LOADER=${RECOGN_WINE};WINE_PREFIX_SCRIPT=${RECOGN_WINE_PREFIX_SCRIPT}"
      FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 600 RESOURCE_LOCK wine_user_temp SKIP_RETURN_CODE 77)
  endforeach()
endif()

# The desk program (idcard-tray.exe) in a Wine desktop under Xvfb, its
# service run from the build's bin folder; it uses the user's recogn folder
# of the build's prefix (settings.ini, logs), hence the same lock.
if(TARGET idcard-tray AND RECOGN_TEST_EMULATOR)
  add_test(NAME tray_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tray/tray_test.mjs)
  set_tests_properties(tray_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/tray_test;WINEPREFIX=${RECOGN_WINEPREFIX};TRAY_EXE=$<TARGET_FILE:idcard-tray>;PROBE_EXE=$<TARGET_FILE:tray_probe>"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 600 RESOURCE_LOCK wine_user_temp)
endif()

# A desk's first day end to end: the release's installer (silent, the
# simulated reader) in a new user's prefix, the log-on start run in a Wine
# desktop under Xvfb, the tray's card state, the example page in Chromium.
# In the 32-bit build only (its release holds both architectures, as the
# 64-bit build's does); its prefix is removed when it passes.
if(TARGET idcard-tray AND RECOGN_TEST_EMULATOR AND MINGW AND RECOGN_ARCH STREQUAL "x86")
  add_test(NAME desk_walkthrough COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tray/desk_walkthrough_test.mjs)
  set_tests_properties(desk_walkthrough PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/desk_walkthrough;NODE_DIR=${RECOGN_NODE_DIR};PROBE_EXE=$<TARGET_FILE:tray_probe>;SOURCE_DIR=${PROJECT_SOURCE_DIR};BUILD_DIR=${CMAKE_BINARY_DIR};VERSION=${PROJECT_VERSION};PACKAGE_WITH=${RECOGN_PACKAGE_WITH};WINE_LOADER=${RECOGN_WINE};WINE_PREFIX_SCRIPT=${RECOGN_WINE_PREFIX_SCRIPT}"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 600 RESOURCE_LOCK package SKIP_RETURN_CODE 77)
endif()

# The status and settings page in Chromium, opened with a key as the tray
# opens it; it writes the build prefix's settings.ini, hence the lock.
if(TARGET idcard AND RECOGN_TEST_EMULATOR)
  add_test(NAME settings_page_browser_test COMMAND ${RECOGN_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/settings_page_test.mjs)
  set_tests_properties(settings_page_browser_test PROPERTIES
    ENVIRONMENT "${_serve_env};WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/settings_page_browser_test;NODE_DIR=${RECOGN_NODE_DIR};WINEPREFIX=${RECOGN_WINEPREFIX}"
    FIXTURES_REQUIRED "${RECOGN_TEST_FIXTURE}" TIMEOUT 240 RESOURCE_LOCK wine_user_temp SKIP_RETURN_CODE 77)
endif()
