# Win64 helpers of the Wine GUI tests: the test driver, a small program that
# checks the harness itself, the drive changer of the spanned-set test,
# the stand-in archiver of "Run Kelvor", the stand-in setup of a
# temporary-folder image and the platform probe, whose
# native build runs the same steps on the headless platform. Test tools, so the usual run time is
# fine. Built here, so that the tests need no compiler where they run.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_executable(sfxdriver ${CMAKE_SOURCE_DIR}/tests/wine/driver.c)
  target_compile_options(sfxdriver PRIVATE -O2)
  target_link_libraries(sfxdriver PRIVATE user32 gdi32 kernel32)
  target_link_options(sfxdriver PRIVATE -static)

  add_executable(wine-harness-check WIN32
    ${CMAKE_SOURCE_DIR}/tests/wine/harness_check.c
    ${CMAKE_SOURCE_DIR}/tests/wine/harness_check.rc)
  target_compile_options(wine-harness-check PRIVATE -O2)
  target_link_libraries(wine-harness-check PRIVATE user32 kernel32)
  target_link_options(wine-harness-check PRIVATE -static)

  add_executable(span-insert ${CMAKE_SOURCE_DIR}/tests/wine/span_insert.c)
  target_compile_options(span-insert PRIVATE -O1)
  target_link_options(span-insert PRIVATE -static)

  add_executable(fake-archiver WIN32 ${CMAKE_SOURCE_DIR}/tests/wine/fake_archiver.c)
  target_compile_options(fake-archiver PRIVATE -O1)
  target_link_options(fake-archiver PRIVATE -static)

  add_executable(fake-setup WIN32 ${CMAKE_SOURCE_DIR}/tests/wine/fake_setup.c)
  target_compile_options(fake-setup PRIVATE -O1)
  target_link_options(fake-setup PRIVATE -static)

  add_executable(platform-probe ${CMAKE_SOURCE_DIR}/tests/probe/platform_probe.cpp)
  target_include_directories(platform-probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(platform-probe PRIVATE -O2)
  target_link_libraries(platform-probe PRIVATE kernel32)
  target_link_options(platform-probe PRIVATE -static)
endif()
