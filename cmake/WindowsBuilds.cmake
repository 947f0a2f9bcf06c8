# The two Windows builds, started from the native build as builds of their own (a CMake build
# has one compiler): windows-x86 makes the product, windows-x64 its twin and the Windows tests.
# They use the native build's payload-pack and are rebuilt whenever the native build is.

include(ExternalProject)

foreach(arch IN ITEMS x86 x64)
  if(arch STREQUAL x86)
    set(toolchain "${LEXORIN_SOURCE_DIR}/cmake/toolchain-i686-w64-mingw32.cmake")
  else()
    set(toolchain "${LEXORIN_SOURCE_DIR}/cmake/toolchain-x86_64-w64-mingw32.cmake")
  endif()
  ExternalProject_Add(windows-${arch}
    SOURCE_DIR "${LEXORIN_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/windows-${arch}"
    CMAKE_ARGS
      "-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
      "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
      "-DLEXORIN_PAYLOAD_PACK=$<TARGET_FILE:payload-pack>"
      "-DLEXORIN_DOWNLOAD_SITE=${LEXORIN_DOWNLOAD_SITE}"
      "-DLEXORIN_SIGNING_PKCS12=${LEXORIN_SIGNING_PKCS12}"
      "-DLEXORIN_WINE_TEMPLATE=${CMAKE_BINARY_DIR}/wine/template"
      "-DLEXORIN_TRAP_PRELOAD=${LEXORIN_TRAP_PRELOAD}"
      "-DLEXORIN_XVFB_STATE=${CMAKE_BINARY_DIR}/wine/xvfb.state"
      "-DLEXORIN_BENCH_NO_FLUSH=${LEXORIN_BENCH_NO_FLUSH}"
    DEPENDS payload-pack
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endforeach()

set(LEXORIN_WINDOWS_X86_DIR "${CMAKE_BINARY_DIR}/windows-x86")
set(LEXORIN_WINDOWS_X64_DIR "${CMAKE_BINARY_DIR}/windows-x64")

# The tests of the two Windows builds (run under Wine) are part of this build's test run.
file(WRITE "${CMAKE_BINARY_DIR}/windows-tests.cmake"
     "subdirs(\"${LEXORIN_WINDOWS_X64_DIR}\" \"${LEXORIN_WINDOWS_X86_DIR}\")\n")
set_property(DIRECTORY "${LEXORIN_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES
             "${CMAKE_BINARY_DIR}/windows-tests.cmake")

# The winget manifest set (packaging/winget), written into build/winget with the download site and
# the SHA-256 of the shipped file that this build made.
add_custom_target(winget-manifest ALL
  COMMAND "${CMAKE_COMMAND}" "-DINSTALLER=${LEXORIN_WINDOWS_X86_DIR}/lexorin-setup.exe"
          "-DDOWNLOAD_SITE=${LEXORIN_DOWNLOAD_SITE}" "-DOUTPUT=${CMAKE_BINARY_DIR}/winget"
          -P "${LEXORIN_SOURCE_DIR}/packaging/winget/fill.cmake"
  COMMENT "Writing the winget manifest set into ${CMAKE_BINARY_DIR}/winget")
add_dependencies(winget-manifest windows-x86)
