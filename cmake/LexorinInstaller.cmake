# Building installers: the product and the test installers are made by the one function below,
# each from its own payload list.
#
# The payload is packed by the host tool payload-pack (payload/pack.cpp). A native build builds
# the tool itself; a Windows build is given its path in LEXORIN_PAYLOAD_PACK by the build that
# starts it, or builds it with the host's compiler while it is configured.

if(NOT CMAKE_CROSSCOMPILING)
  add_executable(payload-pack "${LEXORIN_SOURCE_DIR}/payload/pack.cpp")
  set(LEXORIN_PAYLOAD_PACK "$<TARGET_FILE:payload-pack>")
  set(LEXORIN_PAYLOAD_PACK_DEPENDS payload-pack)
elseif(LEXORIN_PAYLOAD_PACK)
  # The tool is another build's: a new one repacks every payload all the same.
  set(LEXORIN_PAYLOAD_PACK_DEPENDS "${LEXORIN_PAYLOAD_PACK}")
else()
  find_program(LEXORIN_HOST_CXX NAMES c++ g++ REQUIRED)
  set(LEXORIN_PAYLOAD_PACK "${CMAKE_BINARY_DIR}/payload-pack")
  execute_process(
    COMMAND "${LEXORIN_HOST_CXX}" -std=c++17 -O2 -o "${LEXORIN_PAYLOAD_PACK}"
            "${LEXORIN_SOURCE_DIR}/payload/pack.cpp"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Could not build payload-pack with ${LEXORIN_HOST_CXX}")
  endif()
endif()

# Flags of the installer's own code. Windows builds are made small: no exceptions, no RTTI, no
# unwind tables, unused functions dropped (but not -fdata-sections: with it MinGW puts zeroed
# globals such as SetupState into .data, where they take room in the file). They are also made
# reproducible: no time stamp and no build path end up in the executable.
#
# The 32-bit build pushes the arguments of each call instead of storing them into room reserved
# beforehand, which takes some 1.2 KiB off its code. GCC pushes only when it need not probe the
# stack, so no frame may come near the 4 KiB guard page below the stack: -Wframe-larger-than
# makes a larger frame a build error rather than an unprobed one. Without a frame pointer, which
# no debugger of the shipped program needs, each function saves its own set-up and frees a
# register: some 0.4 KiB less. Every Windows build gives its data the alignment that the ABI asks
# for (-malign-data=abi), not the 32 bytes with which GCC otherwise aligns every array of 32 bytes
# or more, each message text among them: some 0.2 KiB less.
set(kLargestFrame 3072)
function(lexorin_code_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(WIN32)
    target_compile_options(${target} PRIVATE
      -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
      -ffunction-sections -malign-data=abi
      "-ffile-prefix-map=${LEXORIN_SOURCE_DIR}=." "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
      target_compile_options(${target} PRIVATE
        -mno-stack-arg-probe -mno-accumulate-outgoing-args -fomit-frame-pointer "-Wframe-larger-than=${kLargestFrame}")
    endif()
  endif()
endfunction()

# The manifest goes into the executable without its comments and indentation (the commented
# source is src/platform/win32/lexorin.manifest): some 1.5 KiB less in every installer.
if(WIN32)
  set(manifest "${LEXORIN_SOURCE_DIR}/src/platform/win32/lexorin.manifest")
  set_property(DIRECTORY "${LEXORIN_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  file(READ "${manifest}" compact)
  string(REGEX REPLACE "<!--[^>]*-->" "" compact "${compact}")
  string(REGEX REPLACE ">[ \t\r\n]+<" "><" compact "${compact}")
  string(REGEX REPLACE "[ \t\r\n]+" " " compact "${compact}")
  string(STRIP "${compact}" compact)
  set(LEXORIN_COMPACT_MANIFEST_DIR "${CMAKE_BINARY_DIR}/manifest")
  file(CONFIGURE OUTPUT "${LEXORIN_COMPACT_MANIFEST_DIR}/lexorin-compact.manifest" CONTENT "${compact}" @ONLY)
endif()

# lexorin_add_installer(<target> LIST <payload list> [SIGNED])
#
# An installer carrying the payload of <payload list>. Its packed payload, with the file
# payload.expect that tells what an installation must produce, lies in
# ${CMAKE_BINARY_DIR}/payloads/<target>.
#
# SIGNED: a Windows build with LEXORIN_SIGNING_PKCS12 set links <target>-unsigned.exe and then
# signs it into <target>.exe (see cmake/sign.sh).
function(lexorin_add_installer target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SIGNED" "LIST" "")
  get_filename_component(list "${ARG_LIST}" ABSOLUTE)
  set(out "${CMAKE_BINARY_DIR}/payloads/${target}")
  add_custom_command(
    OUTPUT "${out}/payload.rc" "${out}/payload_table.cpp" "${out}/payload.expect"
    COMMAND "${LEXORIN_PAYLOAD_PACK}" "${list}" "${out}"
    DEPENDS "${list}" ${LEXORIN_PAYLOAD_PACK_DEPENDS}
    COMMENT "Packing ${ARG_LIST} for ${target}"
    VERBATIM)
  if(WIN32)
    set(payload "${out}/payload.rc")
    add_executable(${target} WIN32 "${payload}"
      "${LEXORIN_SOURCE_DIR}/src/platform/win32/entry.cpp"
      "${LEXORIN_SOURCE_DIR}/src/platform/win32/lexorin.rc")
    target_link_options(${target} PRIVATE
      -static -nostartfiles -s -Wl,--gc-sections -Wl,--no-insert-timestamp)
    target_include_directories(${target} PRIVATE "${LEXORIN_COMPACT_MANIFEST_DIR}")
  else()
    set(payload "${out}/payload_table.cpp")
    add_executable(${target} "${payload}" "${LEXORIN_SOURCE_DIR}/src/platform/posix/entry.cpp")
    # The C++ runtime linked in, as in the Windows builds: a start without relocating libstdc++
    # is 2 to 3 ms shorter, over the thousands of runs of a fault walk. Not under the sanitizers,
    # whose runtime must take the place of the library's operator new.
    if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
  # The resources are read from the packed files, which change together with payload.expect.
  set_source_files_properties("${payload}" PROPERTIES OBJECT_DEPENDS "${out}/payload.expect")
  target_link_libraries(${target} PRIVATE lexorin_core)
  lexorin_code_options(${target})
  if(WIN32 AND ARG_SIGNED AND LEXORIN_SIGNING_PKCS12)
    lexorin_sign(${target})
  endif()
endfunction()

# The program's name and a page of the download site, which Windows shows with the signature
# (in the elevation prompt, for one).
set(LEXORIN_SIGNED_DESCRIPTION "Lexorin Installation")
set(LEXORIN_SIGNED_URL "https://${LEXORIN_DOWNLOAD_SITE}/lexorin/")

function(lexorin_sign target)
  find_program(LEXORIN_OSSLSIGNCODE osslsigncode REQUIRED)
  get_filename_component(pkcs12 "${LEXORIN_SIGNING_PKCS12}" ABSOLUTE)
  if(NOT EXISTS "${pkcs12}")
    message(FATAL_ERROR "LEXORIN_SIGNING_PKCS12 names no file: ${pkcs12}")
  endif()
  # Signing is a step of the link, so that the target stands for the signed file; a new key or
  # a new signing script links again.
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target}-unsigned)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${pkcs12}" "${LEXORIN_SOURCE_DIR}/cmake/sign.sh")
  # Beside the unsigned file (the product has no output folder of its own).
  set(signed "${CMAKE_CURRENT_BINARY_DIR}/${target}.exe")
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND "${LEXORIN_SOURCE_DIR}/cmake/sign.sh" "${LEXORIN_OSSLSIGNCODE}" "${pkcs12}"
            "${LEXORIN_SIGNED_DESCRIPTION}" "${LEXORIN_SIGNED_URL}" "$<TARGET_FILE:${target}>" "${signed}"
    BYPRODUCTS "${signed}"
    COMMENT "Signing ${target}.exe"
    VERBATIM)
endfunction()
