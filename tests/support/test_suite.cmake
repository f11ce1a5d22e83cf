# test_suite.cmake - recogn_add_test_suite, the one way a GoogleTest suite
# joins the build (see tests/CMakeLists.txt for its arguments). A suite whose
# source file or library is missing fails the configure with its name.
function(recogn_add_test_suite)
  cmake_parse_arguments(SUITE "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT SUITE_NAME OR NOT SUITE_SOURCES)
    message(FATAL_ERROR "recogn_add_test_suite: NAME and SOURCES are required")
  endif()
  foreach(source IN LISTS SUITE_SOURCES)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      message(FATAL_ERROR "Test suite ${SUITE_NAME}: source ${source} is not there")
    endif()
  endforeach()
  foreach(lib IN LISTS SUITE_LIBS)
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "Test suite ${SUITE_NAME}: library ${lib} is not defined")
    endif()
  endforeach()

  add_executable(${SUITE_NAME} ${SUITE_SOURCES})
  target_link_libraries(${SUITE_NAME} PRIVATE recogn_test_support ${SUITE_LIBS})
  foreach(dll IN LISTS RECOGN_SCENARIO_DLLS)
    if(TARGET ${dll})
      add_dependencies(${SUITE_NAME} ${dll})
    endif()
  endforeach()
  if(RECOGN_TEST_EMULATOR)
    set_target_properties(${SUITE_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${RECOGN_TEST_EMULATOR})
  endif()

  set(properties TIMEOUT 120)
  if(RECOGN_TEST_FIXTURE)
    list(APPEND properties FIXTURES_REQUIRED ${RECOGN_TEST_FIXTURE})
  endif()
  # NO_PRETTY_*: a parameterised test's name stays its name, without the
  # printed bytes of its parameter, so ctest's lines stay short.
  gtest_discover_tests(${SUITE_NAME}
    NO_PRETTY_TYPES NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    TEST_PREFIX ${SUITE_NAME}.
    TEST_LIST ${SUITE_NAME}_TESTS
    PROPERTIES ${properties})
  # The environment is a list, which does not survive the PROPERTIES above;
  # it is set on the discovered tests by a file ctest reads after discovery.
  if(RECOGN_TEST_ENVIRONMENT)
    set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${SUITE_NAME}_environment.cmake)
    file(WRITE ${env_file}
      "if(${SUITE_NAME}_TESTS)\n"
      "  set_tests_properties(\${${SUITE_NAME}_TESTS} PROPERTIES ENVIRONMENT \"${RECOGN_TEST_ENVIRONMENT}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  endif()
endfunction()
