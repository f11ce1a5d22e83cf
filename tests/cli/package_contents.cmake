# package_contents.cmake - checks what an integrator receives: the CPack ZIP
# holds exactly the intended files, a folder per architecture with programs
# and DLLs of that architecture's machine, the runtime component (what a host
# ships) holds no simulator, reference qx.dll, test or build leftovers, and
# every file that the package's README and guide name is in the ZIP.
#
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -DVERSION=<x.y.z>
#         -DARCH=<this build's: x86|x64> -DARCHES=<the package's, e.g. x86,x64>
#         [-DPACKAGE_WITH=<the other architecture's build>]
#         -P package_contents.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR VERSION ARCH ARCHES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" ARCHES "${ARCHES}")

set(expected_runtime
  ${ARCH}/bin/idcard.exe
  ${ARCH}/bin/recogn.dll)
set(arch_files
  bin/idcard.exe
  bin/recogn.dll
  lib/librecogn.dll.a
  lib/recogn.def
  lib/recogn.lib
  reference-qx/qx.dll
  simulator/WltRS.dll
  simulator/trendcote.dll)
set(expected_all
  README.md
  docs/integration.md
  include/recogn.h
  simulator/README.md
  simulator/reader/sim_control.h
  simulator/wlt/sim_wlt_control.h)
# The guide's pictures.
file(GLOB images RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/images/*.png)
list(APPEND expected_all ${images})
# Every example source the tree holds reaches the package.
file(GLOB_RECURSE examples RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
  ${SOURCE_DIR}/examples/*.md ${SOURCE_DIR}/examples/*.html ${SOURCE_DIR}/examples/*.js ${SOURCE_DIR}/examples/*.mjs
  ${SOURCE_DIR}/examples/*.py ${SOURCE_DIR}/examples/*.java ${SOURCE_DIR}/examples/*.cs)
list(APPEND expected_all ${examples})
# The guide's pictures beside it.
file(GLOB guide_images RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/docs/images/*.png)
list(APPEND expected_all ${guide_images})
foreach(arch IN LISTS ARCHES)
  foreach(file IN LISTS arch_files)
    list(APPEND expected_all ${arch}/${file})
  endforeach()
endforeach()
# Every sample card the tree holds reaches the package.
file(GLOB cards RELATIVE ${SOURCE_DIR}/sim/cards ${SOURCE_DIR}/sim/cards/*.ini)
foreach(card IN LISTS cards)
  list(APPEND expected_all simulator/cards/${card})
endforeach()
# The desk program, in a tree that builds it.
if(EXISTS ${BUILD_DIR}/bin/idcard-tray.exe)
  list(APPEND expected_runtime ${ARCH}/bin/idcard-tray.exe)
  list(SORT expected_runtime)
  foreach(arch IN LISTS ARCHES)
    list(APPEND expected_all ${arch}/bin/idcard-tray.exe)
  endforeach()
endif()
list(REMOVE_DUPLICATES expected_all)
list(SORT expected_all)

function(expect_files what actual expected)
  list(SORT actual)
  if(NOT actual STREQUAL expected)
    set(missing ${expected})
    set(extra ${actual})
    if(actual)
      list(REMOVE_ITEM missing ${actual})
    endif()
    if(expected)
      list(REMOVE_ITEM extra ${expected})
    endif()
    message(FATAL_ERROR "${what}: file list differs\n  missing: ${missing}\n  unexpected: ${extra}")
  endif()
  list(LENGTH actual count)
  message(STATUS "${what}: ${count} files as expected")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

# The package takes the other architecture's files from its build: without
# that build there is no package to check.
if(PACKAGE_WITH AND NOT EXISTS ${PACKAGE_WITH}/bin/recogn.dll)
  message(STATUS "package_contents skipped: the other architecture's build, ${PACKAGE_WITH}, is not built")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# What a host ships: the runtime component alone.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/runtime --component runtime)
file(GLOB_RECURSE runtime_files RELATIVE ${WORK_DIR}/runtime ${WORK_DIR}/runtime/*)
expect_files("runtime component" "${runtime_files}" "${expected_runtime}")

# The integrators' ZIP, listed without unpacking; its entries sit under one
# top-level folder named after the package.
get_filename_component(cpack ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK_EXECUTABLE cpack HINTS ${cpack} NO_DEFAULT_PATH)
if(NOT CPACK_EXECUTABLE)
  find_program(CPACK_EXECUTABLE cpack REQUIRED)
endif()
run(${CPACK_EXECUTABLE} --config ${BUILD_DIR}/CPackConfig.cmake -G ZIP -B ${WORK_DIR}/zip)
file(GLOB zips ${WORK_DIR}/zip/*.zip)
list(LENGTH zips zip_count)
if(NOT zip_count EQUAL 1)
  message(FATAL_ERROR "expected one ZIP in ${WORK_DIR}/zip, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} RESULT_VARIABLE result OUTPUT_VARIABLE listing)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list ${zips}")
endif()
get_filename_component(top ${zips} NAME_WLE)
string(REGEX REPLACE "\r?\n" ";" entries "${listing}")
set(zip_files)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "" OR entry MATCHES "/$")
    continue()  # directories
  endif()
  string(FIND "${entry}" "${top}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "ZIP entry outside the folder ${top}/: ${entry}")
  endif()
  string(LENGTH "${top}/" skip)
  string(SUBSTRING "${entry}" ${skip} -1 relative)
  list(APPEND zip_files ${relative})
endforeach()
expect_files("ZIP ${top}" "${zip_files}" "${expected_all}")

# Each architecture's folder holds programs and DLLs of its machine only: a
# 64-bit host cannot load a 32-bit DLL, nor the other way round. (The PE
# header's offset is at byte 60; the machine follows the "PE\0\0" there.)
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zips}")
endif()
function(pe_machine path out)
  file(READ ${path} lfanew OFFSET 60 LIMIT 4 HEX)
  string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" lfanew "${lfanew}")
  math(EXPR at "0x${lfanew} + 4")
  file(READ ${path} machine OFFSET ${at} LIMIT 2 HEX)
  set(${out} ${machine} PARENT_SCOPE)
endfunction()
set(machine_x86 4c01)
set(machine_x64 6486)
foreach(file IN LISTS zip_files)
  if(file MATCHES "^(x86|x64)/.*\\.(dll|exe)$")
    set(arch ${CMAKE_MATCH_1})
    pe_machine(${unpacked}/${top}/${file} machine)
    if(NOT machine STREQUAL machine_${arch})
      message(FATAL_ERROR "${file}: PE machine ${machine}, expected ${machine_${arch}} for ${arch}")
    endif()
  endif()
endforeach()
message(STATUS "ZIP ${top}: every program and DLL matches its folder's architecture (${ARCHES})")

# The package's README and guide name only files the ZIP holds (by path from
# the package's top, by a path's tail such as cards/resident.ini, or by file
# name; a path in an architecture's folder, written with the README's
# variable as $arch/bin/... or %arch%\bin\..., in each such folder), or
# files made at run time: the card library's and the host's own (plugin.ini,
# photo files, log), and copies in try/, the folder the README's commands
# fill. The simulator's README is for the source tree too; from it only the
# headers are checked.
set(made_at_run_time plugin.ini photo.bmp zp.wlt zp.bmp qx.ini recogn.log simcard.ini serve-origins.txt
  idcard-serve.token card.ini ReadCard.exe idcard-tray.log idcard-serve.log settings.ini)
# The framework's assemblies that the C# example references, and its compiler.
list(APPEND made_at_run_time System.Net.Http.dll System.Runtime.Serialization.dll csc.exe)
# Names that look like files in the guide's code examples but are code, the
# system's (headers, DLLs) or the user's own (the example host's source and
# program).
list(APPEND made_at_run_time console.log stdio.h windows.h gdi32.dll gdi32.lib host.c host.exe)
# The browsers and the registry tool the browser policies are for.
list(APPEND made_at_run_time reg.exe firefox.exe)
# The release's other files (beside the ZIP), and what the installer and
# the service make on a desk.
list(APPEND made_at_run_time SHA256SUMS recogn-1.0.0-setup.exe settings.ini uninstall.exe recogn-setup.log)
set(zip_names)
foreach(file IN LISTS zip_files)
  get_filename_component(name ${file} NAME)
  list(APPEND zip_names ${name})
endforeach()
function(check_named_files doc_path only_pattern)
  file(READ ${doc_path} text)
  # A release file named with its version's placeholder; files in the user's
  # profile and temporary folder, which the service and the installer make.
  string(REPLACE "<version>" "${VERSION}" text "${text}")
  string(REGEX REPLACE "%(LOCALAPPDATA|TEMP)%[^ `)\"]*" "" text "${text}")
  # Windows paths as Unix ones, before a backslash can escape a list's ";".
  string(REPLACE "\\" "/" text "${text}")
  string(REGEX MATCHALL "[A-Za-z0-9_./-]+" words "${text}")
  set(unknown)
  foreach(word IN LISTS words)
    string(REGEX REPLACE "[.-]+$" "" word "${word}")
    if(NOT word MATCHES "^[^.].*\\.(dll|exe|h|ini|md|def|a|lib|txt|bmp|wlt|log|cpp|c)$" OR
       NOT word MATCHES "${only_pattern}")
      continue()
    endif()
    # Windows' own files, such as the .NET Framework's compiler.
    if(word MATCHES "^/Microsoft\\.NET/")
      continue()
    endif()
    string(REGEX REPLACE "^(\\./)?try/" "" path "${word}")
    get_filename_component(name "${path}" NAME)
    if(path IN_LIST zip_files OR (path STREQUAL name AND (name IN_LIST zip_names OR name IN_LIST made_at_run_time)))
      continue()
    endif()
    # $arch/... leaves arch/..., %arch%\... leaves /...
    if(path MATCHES "^(arch)?/(.+)$")
      set(in_arch ${CMAKE_MATCH_2})
      set(in_every_arch TRUE)
      foreach(arch IN LISTS ARCHES)
        if(NOT "${arch}/${in_arch}" IN_LIST zip_files)
          set(in_every_arch FALSE)
        endif()
      endforeach()
      if(in_every_arch)
        continue()
      endif()
    endif()
    set(tail_found FALSE)
    foreach(file IN LISTS zip_files)
      string(LENGTH "/${path}" tail_length)
      string(LENGTH "${file}" file_length)
      if(file_length GREATER tail_length)
        math(EXPR from "${file_length} - ${tail_length}")
        string(SUBSTRING "${file}" ${from} -1 tail)
        if(tail STREQUAL "/${path}")
          set(tail_found TRUE)
        endif()
      endif()
    endforeach()
    if(NOT tail_found)
      list(APPEND unknown ${word})
    endif()
  endforeach()
  if(unknown)
    list(REMOVE_DUPLICATES unknown)
    message(FATAL_ERROR "${doc_path} names files the ZIP lacks: ${unknown}")
  endif()
  message(STATUS "${doc_path}: every file it names is in the ZIP")
endfunction()
check_named_files(${SOURCE_DIR}/docs/package/README.md ".")
check_named_files(${SOURCE_DIR}/docs/integration.md ".")
check_named_files(${SOURCE_DIR}/sim/README.md "\\.h$")
check_named_files(${SOURCE_DIR}/examples/browser/README.md ".")

# recogn.dll carries its version resource: description and dotted version.
# (Filtered by a pattern each: the DLL's other byte runs hold brackets and
# semicolons that a CMake list cannot carry.)
string(REPLACE "." "\\." version_pattern "${VERSION}")
foreach(pattern "Identity card reader library" "${version_pattern}" "recogn\\.dll")
  file(STRINGS ${WORK_DIR}/runtime/${ARCH}/bin/recogn.dll found ENCODING UTF-16LE REGEX "^${pattern}$")
  if(NOT found)
    message(FATAL_ERROR "recogn.dll has no version resource text matching '${pattern}'")
  endif()
endforeach()
message(STATUS "recogn.dll version resource: ${VERSION}")
