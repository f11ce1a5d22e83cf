# packaging.cmake - the version resource's numbers, `cmake --install` rules and
# the CPack ZIP for integrators. Included by the top-level CMakeLists after
# every folder, so all targets exist; each rule is guarded, so a tree whose
# parts are still being written configures anyway.
#
# Layout of the install tree and of the ZIP (<arch> is x86 or x64, the
# build's RECOGN_ARCH; one component each):
#   <arch>/bin/           recogn.dll, idcard.exe, idcard-tray.exe           runtime
#   <arch>/lib/           librecogn.dll.a (MinGW), recogn.lib (Visual C++), devel
#                         recogn.def
#   include/              recogn.h                                          devel
#   ./                    README.md (docs/package/README.md)                docs
#   docs/                 integration.md, images/*.png                      docs
#   examples/             browser/ (the web page), python/, java/, csharp/  examples
#   <arch>/reference-qx/  qx.dll                                            reference
#   <arch>/simulator/     trendcote.dll, WltRS.dll                          simulator
#   simulator/            cards/*.ini, README.md, reader/sim_control.h,     simulator
#                         wlt/sim_wlt_control.h
# The reference qx.dll and the simulated reader sit in folders and components
# of their own: a host provides its own qx.dll and the maker's reader
# libraries, so copying <arch>/bin/ must never overwrite or ship them by
# mistake. `cmake --install <build> --component runtime` installs only what
# goes to a host's machine.
#
# The release holds both architectures: RECOGN_PACKAGE_WITH names the build
# folder of the other one (the mingw and mingw-x64 presets name each other's),
# whose install rules put its <arch> folders into the same ZIP beside this
# build's; the files outside the <arch> folders come from the same sources in
# both. That build must be built first; cpack says so when it is not.

# Every file of the release carries a version resource (what it is, the
# project version); the installer carries the same texts.
foreach(entry
    "recogn|Identity card reader library"
    "idcard|Identity card reader: command-line host and local service"
    "qx|Reference host library (log and images), for trying recogn.dll"
    "sim_trendcote|Simulated card reader, for trying recogn.dll without a reader"
    "sim_wltrs|Simulated photo decoder, for trying recogn.dll without a reader"
    "idcard-tray|Identity card reader: desk program (tray)")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 description)
  if(TARGET ${target})
    recogn_version_resource(${target} "${description}")
  endif()
endforeach()

# ---- runtime: what a host ships
if(TARGET recogn)
  install(FILES $<TARGET_FILE:recogn> DESTINATION ${RECOGN_ARCH}/bin COMPONENT runtime)
  # The linker's import library: librecogn.dll.a with MinGW, recogn.lib with MSVC.
  install(FILES $<TARGET_LINKER_FILE:recogn> DESTINATION ${RECOGN_ARCH}/lib COMPONENT devel)
endif()
if(TARGET idcard)
  install(FILES $<TARGET_FILE:idcard> DESTINATION ${RECOGN_ARCH}/bin COMPONENT runtime)
endif()
# The desk program, where the tree has it; the installer puts the x86 one at
# the top of the installation folder.
if(TARGET idcard-tray)
  install(FILES $<TARGET_FILE:idcard-tray> DESTINATION ${RECOGN_ARCH}/bin COMPONENT runtime)
endif()

# ---- reference: the reference host library, for trying things
if(TARGET qx)
  install(FILES $<TARGET_FILE:qx> DESTINATION ${RECOGN_ARCH}/reference-qx COMPONENT reference)
endif()

# ---- devel: header, import libraries, .def for other toolchains
install(FILES ${PROJECT_SOURCE_DIR}/include/recogn.h DESTINATION include COMPONENT devel)
install(FILES ${PROJECT_SOURCE_DIR}/recogn/recogn.def DESTINATION ${RECOGN_ARCH}/lib COMPONENT devel)
# A MinGW build's recogn.lib for Visual C++, made by llvm-dlltool (recogn/).
if(TARGET recogn_msvc_import_lib)
  install(FILES ${RECOGN_MSVC_IMPORT_LIB} DESTINATION ${RECOGN_ARCH}/lib COMPONENT devel)
endif()

# ---- docs: the package's own README (the source tree's speaks of building)
# and the guide
install(FILES ${PROJECT_SOURCE_DIR}/docs/package/README.md DESTINATION . COMPONENT docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md DESTINATION docs COMPONENT docs)
# The guide's pictures (the desk program's icon in each state, its settings page).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images/ DESTINATION docs/images COMPONENT docs FILES_MATCHING PATTERN "*.png")

# ---- examples: the web page and the per-language programs that call
# "idcard serve" (the guide shows them); their sources only, never what a
# run or a build of them left in the tree
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples COMPONENT examples
  FILES_MATCHING PATTERN "*.md" PATTERN "*.html" PATTERN "*.js" PATTERN "*.mjs" PATTERN "*.py" PATTERN "*.java"
  PATTERN "*.cs")

# ---- simulator: the simulated reader, for trying things without hardware
foreach(sim_target sim_trendcote sim_wltrs)
  if(TARGET ${sim_target})
    install(FILES $<TARGET_FILE:${sim_target}> DESTINATION ${RECOGN_ARCH}/simulator COMPONENT simulator)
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
set(RECOGN_PACKAGE_WITH "" CACHE PATH
  "Build folder of the other architecture, whose files join this build's package (empty: this one alone)")
set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME recogn)
set(CPACK_PACKAGE_VENDOR recogn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Identity card reader library")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
if(RECOGN_PACKAGE_WITH)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${RECOGN_PACKAGE_WITH};${PROJECT_NAME};ALL;/")
  set(CPACK_PACKAGE_FILE_NAME recogn-${PROJECT_VERSION}-windows)
  # Read by cpack before it installs anything: the other build must be there.
  set(RECOGN_PACKAGE_CHECK ${CMAKE_BINARY_DIR}/packaging/package_with_check.cmake)
  file(WRITE ${RECOGN_PACKAGE_CHECK}
    "if(NOT EXISTS \"${RECOGN_PACKAGE_WITH}/cmake_install.cmake\" OR\n"
    "   NOT EXISTS \"${RECOGN_PACKAGE_WITH}/bin/recogn.dll\")\n"
    "  message(FATAL_ERROR \"The package holds both architectures, and the other one's build, \"\n"
    "    \"${RECOGN_PACKAGE_WITH}, is not built: build it first (bash tools/package.sh builds both).\")\n"
    "endif()\n")
  set(CPACK_PROJECT_CONFIG_FILE ${RECOGN_PACKAGE_CHECK})
else()
  set(CPACK_PACKAGE_FILE_NAME recogn-${PROJECT_VERSION}-windows-${RECOGN_ARCH})
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only this project's components: a subproject's own install rules (a test
# framework's headers, say) never reach the ZIP.
set(CPACK_COMPONENTS_ALL runtime devel docs examples reference simulator)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Before it packs: the programs and DLLs signed, the commit's time and fixed
# modes on every file (cmake/release_stage.cmake). The test certificate,
# used when RECOGN_SIGN_CERT and RECOGN_SIGN_KEY are not set, is made in
# RECOGN_TEST_SIGNING_DIR at the first packaging.
set(RECOGN_TEST_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing CACHE PATH
  "Where the test code-signing certificate is made and kept (not for release)")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release_stage.cmake)
set(CPACK_RECOGN_SOURCE_DATE_EPOCH ${RECOGN_SOURCE_DATE_EPOCH})
set(CPACK_RECOGN_SIGN_SCRIPT ${PROJECT_SOURCE_DIR}/tools/release/sign.sh)
set(CPACK_RECOGN_TEST_SIGNING_DIR ${RECOGN_TEST_SIGNING_DIR})
include(CPack)
