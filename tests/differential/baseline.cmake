# baseline.cmake - recogn.dll as the commit before the card became one value
# built it, for the differential test: that commit's tree from git, built
# with this build's toolchain (only the DLL and what it needs). Where the
# source tree has no git history, RECOGN_BASELINE_DLL names a file that is
# not there and the test skips itself.
set(RECOGN_BASELINE_COMMIT a5418ffa738bb01798e3a40a77c93470913fe978)
set(_base ${CMAKE_BINARY_DIR}/baseline)
set(RECOGN_BASELINE_DLL ${_base}/build/bin/recogn.dll)

find_package(Git QUIET)
set(_have_commit 1)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} cat-file -e ${RECOGN_BASELINE_COMMIT}^{commit}
                  RESULT_VARIABLE _have_commit OUTPUT_QUIET ERROR_QUIET)
endif()
if(_have_commit EQUAL 0)
  add_custom_command(OUTPUT ${RECOGN_BASELINE_DLL}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_base}/src
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_base}/src
    COMMAND sh -c "'${GIT_EXECUTABLE}' -C '${PROJECT_SOURCE_DIR}' archive ${RECOGN_BASELINE_COMMIT} | tar -x -C '${_base}/src'"
    COMMAND ${CMAKE_COMMAND} -S ${_base}/src -B ${_base}/build -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
            -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DRECOGN_WARNINGS_AS_ERRORS=OFF
            -DRECOGN_THIRD_PARTY_ROOT=${RECOGN_THIRD_PARTY_ROOT}
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL ${CMAKE_COMMAND} --build ${_base}/build --target recogn -j 4
    COMMENT "Building the baseline recogn.dll for the differential test"
    VERBATIM)
  add_custom_target(recogn_baseline ALL DEPENDS ${RECOGN_BASELINE_DLL})
endif()
