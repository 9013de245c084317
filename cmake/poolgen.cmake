# The message pool and the password dialog template: generated at build time
# from their source files by tools/poolgen, which runs on the build host (also
# in the cross builds) and compresses with libdeflate. It takes the sizes it
# checks from the stub's header (src/base/texts.h) and checks every text the
# sources format into a fixed buffer, so it runs again when a source changes.
set(SFX_TEXTS ${CMAKE_SOURCE_DIR}/src/startup/pool/texts.txt)
set(SFX_POOL_CONSTANTS ${CMAKE_SOURCE_DIR}/src/base/texts.h)
set(SFX_POOL_INPUTS
  ${SFX_TEXTS}
  ${SFX_POOL_CONSTANTS}
  ${CMAKE_SOURCE_DIR}/src/ui/main_dialog.dlg
  ${CMAKE_SOURCE_DIR}/src/ui/password_dialog.dlg
  ${CMAKE_SOURCE_DIR}/src/ui/dialog_ids.h)
set(SFX_POOL_SOURCE ${CMAKE_BINARY_DIR}/generated/message_pool_data.cpp)
file(GLOB SFX_FORMATTING_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/base/*.cpp ${CMAKE_SOURCE_DIR}/src/startup/*.cpp
  ${CMAKE_SOURCE_DIR}/src/archive/*.cpp ${CMAKE_SOURCE_DIR}/src/codec/*.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/*.cpp
  ${CMAKE_SOURCE_DIR}/src/base/*.h ${CMAKE_SOURCE_DIR}/src/startup/*.h
  ${CMAKE_SOURCE_DIR}/src/archive/*.h ${CMAKE_SOURCE_DIR}/src/codec/*.h
  ${CMAKE_SOURCE_DIR}/src/ui/*.h)

# The texts' ids (generated/text_ids.h) are made when the build is configured,
# so that every target finds them before it compiles; a change to the texts
# configures the build again.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/poolgen/poolgen.py
          --texts ${SFX_TEXTS} --constants ${SFX_POOL_CONSTANTS} --version ${PROJECT_VERSION}
          --ids-header ${CMAKE_BINARY_DIR}/generated/text_ids.h
  RESULT_VARIABLE SFX_TEXT_IDS_RESULT)
if(NOT SFX_TEXT_IDS_RESULT EQUAL 0)
  message(FATAL_ERROR "poolgen could not write the text ids")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${SFX_TEXTS} ${SFX_POOL_CONSTANTS} ${CMAKE_SOURCE_DIR}/tools/poolgen/poolgen.py)
include_directories(${CMAKE_BINARY_DIR}/generated)

add_custom_command(
  OUTPUT ${SFX_POOL_SOURCE}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/poolgen/poolgen.py
          --texts ${SFX_TEXTS} --constants ${SFX_POOL_CONSTANTS}
          --main-dialog ${CMAKE_SOURCE_DIR}/src/ui/main_dialog.dlg
          --password-dialog ${CMAKE_SOURCE_DIR}/src/ui/password_dialog.dlg
          --ids ${CMAKE_SOURCE_DIR}/src/ui/dialog_ids.h
          --output ${SFX_POOL_SOURCE} --version ${PROJECT_VERSION}
          --sources ${SFX_FORMATTING_SOURCES}
  DEPENDS ${SFX_POOL_INPUTS} ${SFX_FORMATTING_SOURCES} ${CMAKE_SOURCE_DIR}/tools/poolgen/poolgen.py
  COMMENT "Generating the message pool"
  VERBATIM)
