# The message pool and the password dialog template: generated at build time
# from their source files by tools/poolgen, which runs on the build host (also
# in the cross builds) and compresses with libdeflate.
set(SFX_POOL_INPUTS
  ${CMAKE_SOURCE_DIR}/src/startup/pool/texts.txt
  ${CMAKE_SOURCE_DIR}/src/ui/main_dialog.dlg
  ${CMAKE_SOURCE_DIR}/src/ui/password_dialog.dlg
  ${CMAKE_SOURCE_DIR}/src/ui/dialog_ids.h)
set(SFX_POOL_SOURCE ${CMAKE_BINARY_DIR}/generated/message_pool_data.cpp)

add_custom_command(
  OUTPUT ${SFX_POOL_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/poolgen/poolgen.py
          --texts ${CMAKE_SOURCE_DIR}/src/startup/pool/texts.txt
          --main-dialog ${CMAKE_SOURCE_DIR}/src/ui/main_dialog.dlg
          --password-dialog ${CMAKE_SOURCE_DIR}/src/ui/password_dialog.dlg
          --ids ${CMAKE_SOURCE_DIR}/src/ui/dialog_ids.h
          --output ${SFX_POOL_SOURCE} --version ${PROJECT_VERSION}
  DEPENDS ${SFX_POOL_INPUTS} ${CMAKE_SOURCE_DIR}/tools/poolgen/poolgen.py
  COMMENT "Generating the message pool"
  VERBATIM)
