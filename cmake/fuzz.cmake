# Fuzz targets. Each folder under fuzz/ holds one target with its corpus.
# The inflate target links the codec on its own (with a memory-mode byte
# source), so it does not depend on the rest of the system.
#   - fuzz_inflate: libFuzzer binary, built with the `fuzz` preset (clang,
#     -fsanitize=fuzzer,address,undefined)
#   - fuzz_inflate_replay: the same target driven by a plain main() over the
#     saved corpus, built in every native build and run as a CTest (label fuzz)

file(GLOB SFX_CODEC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/codec/*.cpp)
set(SFX_FUZZ_INFLATE_SOURCES
  ${CMAKE_SOURCE_DIR}/fuzz/inflate/fuzz_inflate.cpp
  ${CMAKE_SOURCE_DIR}/fuzz/inflate/memory_source.cpp
  ${SFX_CODEC_SOURCES})

add_executable(fuzz_inflate_replay ${SFX_FUZZ_INFLATE_SOURCES}
  ${CMAKE_SOURCE_DIR}/fuzz/inflate/replay_main.cpp)
target_include_directories(fuzz_inflate_replay PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fuzz_inflate_replay PRIVATE ZLIB::ZLIB)
if(COMMAND add_test)
  add_test(NAME fuzz.inflate_replay
           COMMAND fuzz_inflate_replay ${CMAKE_SOURCE_DIR}/fuzz/inflate/corpus)
  set_tests_properties(fuzz.inflate_replay PROPERTIES LABELS fuzz)
endif()

if(SFX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SFX_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_executable(fuzz_inflate ${SFX_FUZZ_INFLATE_SOURCES})
  target_include_directories(fuzz_inflate PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(fuzz_inflate PRIVATE -fsanitize=fuzzer,address,undefined
                         -fno-sanitize-recover=undefined)
  target_link_options(fuzz_inflate PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_inflate PRIVATE ZLIB::ZLIB)
endif()
