# Tests. Every tests/unit/test_*.cpp is its own GoogleTest program linked with
# the system on the headless platform; zlib and libdeflate serve as oracles.
# Every tests/e2e/test_*.sh runs against the built tools (label e2e).
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB SFX_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
file(GLOB SFX_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/test_*.cpp)
foreach(source ${SFX_UNIT_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source} ${SFX_TEST_SUPPORT})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE sfxcore GTest::gtest_main ZLIB::ZLIB
                        PkgConfig::LIBDEFLATE)
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endforeach()

# liblzma encodes the LZMA decoder's test streams.
target_link_libraries(test_lzma PRIVATE PkgConfig::LIBLZMA)
target_link_libraries(test_archive_lzma PRIVATE PkgConfig::LIBLZMA)
target_compile_definitions(test_lzma PRIVATE SFX_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")

# The decoder's tests once more with the codec built around a 32-bit bit
# buffer, as on i686, where the stub's decoder runs but this host cannot run
# 32-bit code. The codec's own objects come first, so the library's are not
# linked.
add_executable(test_inflate_narrow ${CMAKE_SOURCE_DIR}/tests/unit/test_inflate.cpp
               ${CMAKE_SOURCE_DIR}/src/codec/inflate.cpp ${CMAKE_SOURCE_DIR}/src/codec/huffman.cpp
               ${SFX_TEST_SUPPORT})
target_compile_definitions(test_inflate_narrow PRIVATE SFX_INFLATE_WORD=uint32_t)
target_include_directories(test_inflate_narrow PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_inflate_narrow PRIVATE sfxcore GTest::gtest_main ZLIB::ZLIB
                      PkgConfig::LIBDEFLATE)
gtest_discover_tests(test_inflate_narrow TEST_PREFIX narrow. PROPERTIES LABELS unit
                     DISCOVERY_TIMEOUT 60)

# The platform probe on the headless platform; the Wine tests run its Win64
# build with the same steps and compare.
add_executable(platform-probe ${CMAKE_SOURCE_DIR}/tests/probe/platform_probe.cpp)
target_link_libraries(platform-probe PRIVATE sfxcore)

file(GLOB SFX_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.sh)
foreach(script ${SFX_E2E_TESTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME e2e.${name} COMMAND bash ${script})
  set_tests_properties(e2e.${name} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77
    ENVIRONMENT "SFX_BUILD=${CMAKE_BINARY_DIR};SFX_SOURCE=${CMAKE_SOURCE_DIR}")
endforeach()

# The includes of src/ run one way through its layers (tools/layers).
add_test(NAME layers.check_layers
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/layers/test_check_layers.py)
set_tests_properties(layers.check_layers PROPERTIES LABELS unit)

# No test or script decides on a pipe whose reader may stop early
# (tools/shell): under pipefail its status would depend on timing.
add_test(NAME shell.check_pipes
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/shell/test_check_pipes.py)
set_tests_properties(shell.check_pipes PROPERTIES LABELS unit)

# The pool generator's check of formatted texts against their buffers.
add_test(NAME poolgen.format_check
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/poolgen/test_poolgen.py)
set_tests_properties(poolgen.format_check PROPERTIES LABELS unit)

# Every tracked C and C++ file is laid out as .clang-format says.
add_test(NAME format.clang_format
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/format/check_format.py ${CMAKE_SOURCE_DIR})
set_tests_properties(format.clang_format PROPERTIES LABELS unit)

# The crypto tests compare with OpenSSL's primitives.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
foreach(name test_sha1 test_hmac_sha1 test_aes test_aes_entry)
  target_link_libraries(${name} PRIVATE OpenSSL::Crypto)
endforeach()
