# Fuzz targets. Each folder under fuzz/ holds one target with its corpus and
# is built twice:
#   - fuzz_NAME: the libFuzzer binary, built with the `fuzz` preset (clang,
#     -fsanitize=fuzzer,address,undefined)
#   - fuzz_NAME_replay: the same target driven by a plain main() over the
#     saved corpus, built in every native build and run as a CTest (label fuzz)
# The decoder targets link the codec on their own (with a byte source of
# their own), so they do not depend on the rest of the system.

file(GLOB SFX_CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/codec/*.cpp)

if(SFX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SFX_FUZZ needs clang (use the fuzz preset)")
endif()

# sfx_fuzz_target(NAME SOURCES ... [INCLUDES dir...] [LIBS lib...] [CORPUS target])
# CORPUS: replay the corpus of another target (the same target built otherwise).
function(sfx_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "CORPUS" "SOURCES;INCLUDES;LIBS;COMPILE_OPTIONS;LINK_OPTIONS" ${ARGN})
  if(NOT FUZZ_CORPUS)
    set(FUZZ_CORPUS ${name})
  endif()
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/${FUZZ_CORPUS}/corpus)
  add_executable(fuzz_${name}_replay ${FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(fuzz_${name}_replay PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz ${FUZZ_INCLUDES})
  target_compile_options(fuzz_${name}_replay PRIVATE ${FUZZ_COMPILE_OPTIONS})
  target_link_libraries(fuzz_${name}_replay PRIVATE ${FUZZ_LIBS})
  target_link_options(fuzz_${name}_replay PRIVATE ${FUZZ_LINK_OPTIONS})
  if(COMMAND add_test)
    add_test(NAME fuzz.${name}_replay COMMAND fuzz_${name}_replay ${corpus})
    set_tests_properties(fuzz.${name}_replay PROPERTIES LABELS fuzz)
  endif()
  if(SFX_FUZZ)
    add_executable(fuzz_${name} ${FUZZ_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz ${FUZZ_INCLUDES})
    target_compile_options(fuzz_${name} PRIVATE ${FUZZ_COMPILE_OPTIONS}
                           -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined ${FUZZ_LINK_OPTIONS})
    target_link_libraries(fuzz_${name} PRIVATE ${FUZZ_LIBS})
  endif()
endfunction()

# The decoder in memory mode, against zlib.
sfx_fuzz_target(inflate
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/inflate/fuzz_inflate.cpp
          ${SFX_CODEC_SOURCES}
  LIBS ZLIB::ZLIB)

# The decoder in file mode, refilled in pieces of random sizes, against zlib.
sfx_fuzz_target(inflate_file
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/inflate_file/fuzz_inflate_file.cpp ${SFX_CODEC_SOURCES}
  LIBS ZLIB::ZLIB)

# Both once more with the decoder built around a 32-bit bit buffer, as on
# i686 (the release stub), over the same corpora.
sfx_fuzz_target(inflate_narrow CORPUS inflate
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/inflate/fuzz_inflate.cpp ${SFX_CODEC_SOURCES}
  COMPILE_OPTIONS -DSFX_INFLATE_WORD=uint32_t
  LIBS ZLIB::ZLIB)
sfx_fuzz_target(inflate_file_narrow CORPUS inflate_file
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/inflate_file/fuzz_inflate_file.cpp ${SFX_CODEC_SOURCES}
  COMPILE_OPTIONS -DSFX_INFLATE_WORD=uint32_t
  LIBS ZLIB::ZLIB)

# The LZMA decoder in memory mode and in file mode (input in pieces of
# random sizes), against each other and against liblzma.
sfx_fuzz_target(lzma
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/lzma/fuzz_lzma.cpp ${CMAKE_SOURCE_DIR}/src/codec/lzma.cpp
  LIBS PkgConfig::LIBLZMA)

# The builder's reader of existing archives.
sfx_fuzz_target(builder_zip
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/builder_zip/fuzz_builder_zip.cpp
          ${CMAKE_SOURCE_DIR}/tools/builder/zip_archive.cpp
          ${CMAKE_SOURCE_DIR}/tools/builder/bytes.cpp
          ${CMAKE_SOURCE_DIR}/tools/builder/cp1252.cpp
          ${CMAKE_SOURCE_DIR}/tools/builder/zip_crypt.cpp
          ${CMAKE_SOURCE_DIR}/tools/builder/entry_cipher.cpp
          ${CMAKE_SOURCE_DIR}/tools/builder/zip_lzma.cpp
  INCLUDES ${CMAKE_SOURCE_DIR}/tools/builder
  LIBS sfxcore PkgConfig::LIBDEFLATE ZLIB::ZLIB PkgConfig::LIBLZMA)

# One extraction run of the whole system on the headless platform over an
# archive made from the input. The platform's file observer shows the target
# every move on the archive and every output file.
sfx_fuzz_target(extract
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/extract/fuzz_extract.cpp
  LIBS sfxcore ZLIB::ZLIB)


find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# The reader of AES entries in a whole extraction run, against OpenSSL's
# keys, cipher and code and zlib's inflate.
sfx_fuzz_target(aes_entry
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/aes_entry/fuzz_aes_entry.cpp
  LIBS sfxcore ZLIB::ZLIB OpenSSL::Crypto)
