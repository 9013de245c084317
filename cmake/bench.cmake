# Benchmarks (Google Benchmark): the decoder and the CRC-32 against zlib and
# libdeflate. Not part of the test suite; run build/<dir>/sfx_bench.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(sfx_bench ${CMAKE_SOURCE_DIR}/bench/inflate_bench.cpp
                           ${CMAKE_SOURCE_DIR}/bench/bench_files.cpp)
  target_link_libraries(sfx_bench PRIVATE sfxcore benchmark::benchmark ZLIB::ZLIB
                        PkgConfig::LIBDEFLATE)
else()
  message(STATUS "Google Benchmark not found: sfx_bench is not built")
endif()

# The crypto for AES entries against OpenSSL: SHA-1, PBKDF2, AES counter
# mode. Run build/<dir>/sfx_crypto_bench.
find_package(OpenSSL QUIET COMPONENTS Crypto)
if(benchmark_FOUND AND OpenSSL_FOUND)
  add_executable(sfx_crypto_bench ${CMAKE_SOURCE_DIR}/bench/crypto_bench.cpp)
  target_link_libraries(sfx_crypto_bench PRIVATE sfxcore benchmark::benchmark OpenSSL::Crypto)
endif()

# The LZMA decoder against liblzma: build/<dir>/sfx_lzma_bench.
if(benchmark_FOUND)
  add_executable(sfx_lzma_bench ${CMAKE_SOURCE_DIR}/bench/lzma_bench.cpp
                                ${CMAKE_SOURCE_DIR}/bench/bench_files.cpp)
  target_link_libraries(sfx_lzma_bench PRIVATE sfxcore benchmark::benchmark PkgConfig::LIBLZMA)
endif()
