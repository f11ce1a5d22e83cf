# release_stage.cmake - run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged
# files, before it packs them: every program and DLL is signed
# (tools/release/sign.sh), and every file and folder gets the mode and the
# time that the commit gives, not the clone's or the build's, so that two
# builds of one commit pack the same bytes.
foreach(var CPACK_TEMPORARY_INSTALL_DIRECTORY CPACK_RECOGN_SOURCE_DATE_EPOCH CPACK_RECOGN_SIGN_SCRIPT
            CPACK_RECOGN_TEST_SIGNING_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "release_stage.cmake: ${var} is not set")
  endif()
endforeach()
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

file(GLOB_RECURSE binaries ${stage}/*.dll ${stage}/*.exe)
list(SORT binaries)
if(binaries)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CPACK_RECOGN_SOURCE_DATE_EPOCH}
            RECOGN_TEST_SIGNING_DIR=${CPACK_RECOGN_TEST_SIGNING_DIR}
            bash ${CPACK_RECOGN_SIGN_SCRIPT} ${binaries}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "release_stage.cmake: signing failed")
  endif()
endif()

# Folders and programs rwxr-xr-x, other files rw-r--r--, whatever the umask
# of the clone; then the commit's time on everything.
execute_process(COMMAND chmod -R u=rwX,go=rX ${stage} RESULT_VARIABLE chmod_result)
execute_process(COMMAND find ${stage} -exec touch -h -d @${CPACK_RECOGN_SOURCE_DATE_EPOCH} {} +
  RESULT_VARIABLE touch_result)
if(NOT chmod_result EQUAL 0 OR NOT touch_result EQUAL 0)
  message(FATAL_ERROR "release_stage.cmake: setting the staged files' modes and times failed")
endif()
