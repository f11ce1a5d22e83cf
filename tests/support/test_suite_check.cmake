# test_suite_check.cmake - a suite whose source file or library is missing
# must stop the configure, naming what is missing: configures two small
# projects that use recogn_add_test_suite and expects each to fail.
#
#   cmake -DSOURCE_DIR=<tests folder> -DWORK_DIR=<scratch> -P test_suite_check.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(expect_configure_failure name call expected)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.20)\n"
    "project(${name} NONE)\n"
    "include(${SOURCE_DIR}/support/test_suite.cmake)\n"
    "${call}\n")
  file(WRITE ${dir}/present.cpp "")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(FATAL_ERROR "${name}: the configure succeeded:\n${out}${err}")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the error does not say \"${expected}\":\n${err}")
  endif()
endfunction()

expect_configure_failure(missing_source
  "recogn_add_test_suite(NAME some_test SOURCES present.cpp renamed.cpp)"
  "source renamed.cpp is not there")
expect_configure_failure(missing_library
  "recogn_add_test_suite(NAME some_test SOURCES present.cpp LIBS no_such_library)"
  "library no_such_library is not defined")
