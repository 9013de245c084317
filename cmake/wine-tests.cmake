# Wine GUI tests: every tests/wine/test_*.sh, label wine. They run the win64
# products under Wine and take turns (one display, one wineserver); run them
# inside one harness session: scripts/wine-suite ctest -L wine.
set(SFX_WIN64_DIR ${CMAKE_SOURCE_DIR}/build/win64 CACHE PATH
    "Build folder of the win64 preset, whose programs the Wine tests run")
file(GLOB SFX_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/test_*.sh)
foreach(script ${SFX_WINE_TESTS})
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME wine.${name} COMMAND bash ${script})
  set_tests_properties(wine.${name} PROPERTIES LABELS wine
    RESOURCE_LOCK wine SKIP_RETURN_CODE 77 TIMEOUT 180
    ENVIRONMENT "SFX_BUILD=${CMAKE_BINARY_DIR};SFX_SOURCE=${CMAKE_SOURCE_DIR};SFX_WIN64=${SFX_WIN64_DIR}")
endforeach()
# Its first run creates a Wine prefix for an unprivileged user (a minute or
# two on a loaded machine).
if(TARGET platform-probe)
  set_tests_properties(wine.test_headless_parity PROPERTIES TIMEOUT 600)
endif()
# The opt-in 3 GiB image writes about 6 GiB, through pieces of 2 KiB: half an
# hour on a busy machine.
set_tests_properties(wine.test_large_image PROPERTIES TIMEOUT 1800)
# LZMA at its strongest preset packs a few megabytes slowly on a busy machine.
set_tests_properties(wine.test_lzma PROPERTIES TIMEOUT 600)
