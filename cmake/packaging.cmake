# packaging.cmake - the version resource's numbers, `cmake --install` rules and
# the CPack ZIP for integrators. Included by the top-level CMakeLists after
# every folder, so all targets exist; each rule is guarded, so a tree whose
# parts are still being written configures anyway.
#
# Layout of the install tree and of the ZIP (one component each):
#   bin/           recogn.dll, idcard.exe                              runtime
#   include/       recogn.h                                            devel
#   lib/           librecogn.dll.a, recogn.def, MSVC-import-library.txt devel
#   ./             README.md (docs/package/README.md); docs/integration.md  docs
#   examples/      browser/ (the web page), python/, java/, csharp/        examples
#   reference-qx/  qx.dll                                              reference
#   simulator/     trendcote.dll, WltRS.dll, cards/*.ini, README.md,
#                  reader/sim_control.h, wlt/sim_wlt_control.h         simulator
# The reference qx.dll and the simulated reader sit in folders and components
# of their own: a host provides its own qx.dll and the maker's reader
# libraries, so copying bin/ must never overwrite or ship them by mistake.
# `cmake --install <build> --component runtime` installs only what goes to a
# host's machine.

# recogn/version.rc takes its numbers from the project version.
if(TARGET recogn)
  target_compile_definitions(recogn PRIVATE
    RECOGN_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    RECOGN_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    RECOGN_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endif()

# ---- runtime: what a host ships
if(TARGET recogn)
  install(FILES $<TARGET_FILE:recogn> DESTINATION bin COMPONENT runtime)
  # MinGW import library (librecogn.dll.a); with MSVC, recogn.lib.
  install(FILES $<TARGET_LINKER_FILE:recogn> DESTINATION lib COMPONENT devel)
endif()
if(TARGET idcard)
  install(FILES $<TARGET_FILE:idcard> DESTINATION bin COMPONENT runtime)
endif()

# ---- reference: the reference host library, for trying things
if(TARGET qx)
  install(FILES $<TARGET_FILE:qx> DESTINATION reference-qx COMPONENT reference)
endif()

# ---- devel: header, import library, .def for other toolchains
install(FILES ${PROJECT_SOURCE_DIR}/include/recogn.h DESTINATION include COMPONENT devel)
install(FILES ${PROJECT_SOURCE_DIR}/recogn/recogn.def DESTINATION lib COMPONENT devel)
set(RECOGN_MSVC_NOTE ${CMAKE_BINARY_DIR}/packaging/MSVC-import-library.txt)
file(WRITE ${RECOGN_MSVC_NOTE}
  "librecogn.dll.a is the import library for MinGW. For Visual C++, make recogn.lib\r\n"
  "from recogn.def with this one command in a Visual Studio (x86) command prompt:\r\n"
  "\r\n"
  "    lib /def:recogn.def /machine:x86 /out:recogn.lib\r\n")
install(FILES ${RECOGN_MSVC_NOTE} DESTINATION lib COMPONENT devel)

# ---- docs: the package's own README (the source tree's speaks of building)
# and the guide
install(FILES ${PROJECT_SOURCE_DIR}/docs/package/README.md DESTINATION . COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md DESTINATION docs COMPONENT docs)

# ---- examples: the web page and the per-language programs that call
# "idcard serve" (the guide shows them); their sources only, never what a
# run or a build of them left in the tree
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples COMPONENT examples
  FILES_MATCHING PATTERN "*.md" PATTERN "*.html" PATTERN "*.js" PATTERN "*.mjs" PATTERN "*.py" PATTERN "*.java"
  PATTERN "*.cs")

# ---- simulator: the simulated reader, for trying things without hardware
foreach(sim_target sim_trendcote sim_wltrs)
  if(TARGET ${sim_target})
    install(FILES $<TARGET_FILE:${sim_target}> DESTINATION simulator COMPONENT simulator)
  endif()
endforeach()
file(GLOB RECOGN_SIM_CARDS ${PROJECT_SOURCE_DIR}/sim/cards/*.ini)
if(RECOGN_SIM_CARDS)
  install(FILES ${RECOGN_SIM_CARDS} DESTINATION simulator/cards COMPONENT simulator)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION simulator COMPONENT simulator)
# The scripting headers, where sim/README.md names them.
install(FILES ${PROJECT_SOURCE_DIR}/sim/reader/sim_control.h DESTINATION simulator/reader COMPONENT simulator)
install(FILES ${PROJECT_SOURCE_DIR}/sim/wlt/sim_wlt_control.h DESTINATION simulator/wlt COMPONENT simulator)

# ---- the ZIP
set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME recogn)
set(CPACK_PACKAGE_VENDOR recogn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Identity card reader library")
set(CPACK_PACKAGE_FILE_NAME recogn-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only this project's components: a subproject's own install rules (a test
# framework's headers, say) never reach the ZIP.
set(CPACK_COMPONENTS_ALL runtime devel docs examples reference simulator)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
