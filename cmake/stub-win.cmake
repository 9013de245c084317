# The Windows stub, sfxstub32.exe (i686) or sfxstub64.exe (x86_64): the
# system's sources with the Win32 backend, linked without any C or C++ run
# time: a custom entry point, only system DLLs imported, nothing but what the
# code reaches. Included by the top CMakeLists.txt when cross-compiling.

enable_language(RC)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SFX_STUB_NAME sfxstub64)
  set(SFX_ENTRY_SYMBOL _Z8SfxEntryv)
else()
  set(SFX_STUB_NAME sfxstub32)
  # 32-bit symbols carry the leading underscore of the C naming scheme.
  set(SFX_ENTRY_SYMBOL __Z8SfxEntryv)
endif()

# Windows' default import libraries are named per target below.
set(CMAKE_C_STANDARD_LIBRARIES "")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

# The icon, rebuilt from its text source.
set(SFX_ICON ${CMAKE_BINARY_DIR}/sfxstub.ico)
add_custom_command(OUTPUT ${SFX_ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-icon.py
          ${CMAKE_SOURCE_DIR}/src/platform/win32/sfxstub_icon.txt ${SFX_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-icon.py
          ${CMAKE_SOURCE_DIR}/src/platform/win32/sfxstub_icon.txt
  COMMENT "Generating the stub icon")
set(SFX_RC ${CMAKE_SOURCE_DIR}/src/platform/win32/sfxstub.rc)
set_source_files_properties(${SFX_RC} PROPERTIES OBJECT_DEPENDS
  "${SFX_ICON};${CMAKE_SOURCE_DIR}/src/platform/win32/sfxstub.manifest;${CMAKE_BINARY_DIR}/generated/sfx_version.h")

file(GLOB SFX_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)

add_executable(sfxstub WIN32
  ${SFX_CORE_SOURCES} ${SFX_WIN32_SOURCES} ${SFX_POOL_SOURCE} ${SFX_RC})
# The 64-bit stub adds to the linker's own layout (stub-discard.ld); the
# 32-bit stub, which must stay small, has its layout of its own (stub-i686.ld).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SFX_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/stub-discard.ld)
else()
  set(SFX_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/stub-i686.ld)
endif()
set_target_properties(sfxstub PROPERTIES OUTPUT_NAME ${SFX_STUB_NAME}
  LINK_DEPENDS ${SFX_LINKER_SCRIPT})
target_include_directories(sfxstub PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR})
# No -fdata-sections: mingw's compiler then puts zero-filled variables into
# .data sections of their own instead of .bss, so every fixed block would be
# stored in the file.
target_compile_options(sfxstub PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:${SFX_STUB_FLAGS} -Os
    -ffunction-sections
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-stack-protector -fno-ident -fomit-frame-pointer>)
# Win32 promises a 4-byte aligned stack only: keep it at that rather than pad
# every frame to 16 bytes (a function that needs more realigns its own).
# The release stub is optimised as one unit, at the link too: about 2 KiB
# smaller than file by file. (The x86-64 linker crashes on it; the Win64
# twin, a test build, is linked file by file.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_options(sfxstub PRIVATE -mpreferred-stack-boundary=2
    $<$<COMPILE_LANGUAGE:CXX>:-flto>)
  target_link_options(sfxstub PRIVATE -Os -flto -mpreferred-stack-boundary=2)
endif()
# The memory routines must not be recognised as calls to themselves, and
# stay outside the link-time optimisation: the compiler calls them on its own
# (for a copy, a fill, a length), always with the standard convention, which
# the optimiser would otherwise change for routines it sees whole.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/win32/crt.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns;-fno-lto")
# Both linker scripts drop the unwind tables and ident strings of libgcc.
target_link_options(sfxstub PRIVATE
  -nostdlib -nostartfiles -static -s -Wl,-T,${SFX_LINKER_SCRIPT}
  -Wl,--entry,${SFX_ENTRY_SYMBOL} -Wl,--require-defined,${SFX_ENTRY_SYMBOL}
  -Wl,--subsystem,windows:4.0 -Wl,--gc-sections -Wl,--no-insert-timestamp
  -Wl,-Map,${CMAKE_BINARY_DIR}/${SFX_STUB_NAME}.map)
# System DLLs only; libgcc supplies 64-bit division on i686 and the stack
# probe of large frames.
target_link_libraries(sfxstub PRIVATE kernel32 user32 gdi32 advapi32 shell32 gcc)

# The checker needs pefile, which Debian installs for its own interpreter.
find_program(SFX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT SFX_SYSTEM_PYTHON)
  set(SFX_SYSTEM_PYTHON ${Python3_EXECUTABLE})
endif()

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_custom_command(TARGET sfxstub POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/seal-stub.py
            $<TARGET_FILE:sfxstub> ${CMAKE_BINARY_DIR}/${SFX_STUB_NAME}.map
    VERBATIM)
endif()

# The bare stub carries its own entry point in its header, so that it passes
# the entry-point check and reports itself as incomplete.
add_custom_command(TARGET sfxstub POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/poolgen/stamp_entry_point.py
          $<TARGET_FILE:sfxstub>
  VERBATIM)

# Last of the steps that change the file: the bare stub's own CRC-32, which
# the builder checks before it builds on a stub.
add_custom_command(TARGET sfxstub POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/poolgen/stamp_stub_checksum.py
          $<TARGET_FILE:sfxstub>
  VERBATIM)

# Every build reports the stub's size and refuses imports from anything but
# the system DLLs, and global constructors (nothing would run them).
add_custom_command(TARGET sfxstub POST_BUILD
  COMMAND ${SFX_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/check-stub.py
          $<TARGET_FILE:sfxstub> ${CMAKE_BINARY_DIR}/${SFX_STUB_NAME}.map
  VERBATIM)

include(${CMAKE_SOURCE_DIR}/cmake/wine-tools.cmake OPTIONAL)

# The decoder once more for i686 at -O2, compiled only: the fast path as a
# speed build of the 32-bit code would have it (this host runs no 32-bit
# code, so no 32-bit benchmark is linked here).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_library(sfx_codec_i686 OBJECT ${CMAKE_SOURCE_DIR}/src/codec/inflate.cpp
              ${CMAKE_SOURCE_DIR}/src/codec/huffman.cpp)
  target_include_directories(sfx_codec_i686 PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(sfx_codec_i686 PRIVATE -O2 -Wall -Wextra -Werror)
endif()
