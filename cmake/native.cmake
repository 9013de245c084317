# Native (Linux) products: the system on the headless platform, the tools,
# the tests, the fuzz targets and the benchmarks.

if(SFX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz preset instruments everything for the fuzzer and the sanitizers;
# only the fuzz targets link the fuzzer's own main.
if(SFX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# liblzma: the builder's LZMA encoder, and the control for the LZMA decoder's tests,
# fuzz target and benchmark.
pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)

file(GLOB SFX_HEADLESS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/platform/headless/*.cpp)

# The whole system on the headless platform.
add_library(sfxcore STATIC ${SFX_CORE_SOURCES} ${SFX_HEADLESS_SOURCES} ${SFX_POOL_SOURCE})
target_include_directories(sfxcore PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(sfxcore PRIVATE ${SFX_STUB_FLAGS})

# Tools: one folder each under tools/, built when it holds sources.
function(sfx_tool name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/${folder}/*.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${ARGN})
  endif()
endfunction()

sfx_tool(sfxrun sfxrun sfxcore)
sfx_tool(sfx-inflate sfx-inflate sfxcore)
sfx_tool(kelvor-sfx builder sfxcore PkgConfig::LIBDEFLATE ZLIB::ZLIB PkgConfig::LIBLZMA)

include(cmake/tests.cmake OPTIONAL)
include(cmake/wine-tests.cmake OPTIONAL)
include(cmake/bench.cmake OPTIONAL)
include(cmake/fuzz.cmake OPTIONAL)
