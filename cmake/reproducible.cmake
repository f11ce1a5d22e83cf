# reproducible.cmake - the same sources give the same bytes: two builds of
# one commit, in two folders, make identical DLLs and programs. Included by
# the top-level CMakeLists before any target.
#
# - The PE time stamp is the commit's time (SOURCE_DATE_EPOCH, which the
#   binutils linker writes instead of the clock's), not the build's:
#   RECOGN_SOURCE_DATE_EPOCH is the environment's SOURCE_DATE_EPOCH when set,
#   else the time of the checked-out commit, else 0 (a tree without git).
#   Every configure takes it anew, and a commit or a checkout makes the next
#   build configure again (the files git changes then are configure
#   dependencies), so a build never carries an earlier commit's time.
# - No build path in a binary: __FILE__ in assertions and in the headers the
#   build copies (Boost, JSON) names paths relative to the source and build
#   folders.
# - A fixed image base, not one made up from the output's name.
# The release steps (tools/package.sh) take the same time for the files'
# times in the ZIP and the installer and for the signatures.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(RECOGN_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(RECOGN_SOURCE_DATE_EPOCH 0)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE _commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git_result)
    if(_git_result EQUAL 0 AND _commit_time MATCHES "^[0-9]+$")
      set(RECOGN_SOURCE_DATE_EPOCH ${_commit_time})
      # HEAD changes at a checkout; the branch's ref (a loose file, else
      # packed-refs) and HEAD's log at a commit.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute
                              --git-path HEAD --git-path logs/HEAD --git-path packed-refs
        OUTPUT_VARIABLE _git_files OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} symbolic-ref -q HEAD
        OUTPUT_VARIABLE _branch_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_branch_ref)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute
                                --git-path ${_branch_ref}
          OUTPUT_VARIABLE _branch_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        string(APPEND _git_files "\n${_branch_file}")
      endif()
      string(REPLACE "\n" ";" _git_files "${_git_files}")
      foreach(_git_file IN LISTS _git_files)
        if(EXISTS "${_git_file}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_git_file}")
        endif()
      endforeach()
    endif()
  endif()
endif()
if(NOT RECOGN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${RECOGN_SOURCE_DATE_EPOCH}': it must be seconds since 1970")
endif()

if(MINGW)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  add_link_options(-Wl,--disable-auto-image-base)
  set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${RECOGN_SOURCE_DATE_EPOCH})
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})
endif()
