# The Windows packages, made by cpack in the windows build: vexmora-1.0-win64.zip
# to unpack anywhere, and vexmora-1.0-win64-setup.exe, an NSIS installer for the
# current user (cmake/nsis/NSIS.template.in). Both hold vexmora.exe, the reading
# engine's model beside it (where the program looks for it), LICENSE, 说明.txt
# (GBK, CRLF: how to run it, what --bank does) and THIRD-PARTY-NOTICES.txt (GBK,
# CRLF: the licences of the model and of Eigen, compiled into the program). The
# uninstaller removes what was installed.
install(TARGETS vexmora RUNTIME DESTINATION .)
install(FILES ${VEX_OCR_MODEL_FILE} LICENSE data/windows/说明.txt DESTINATION .)

# THIRD-PARTY-NOTICES.txt: what data/third-party-licenses says, then the whole
# texts of the Apache License 2.0 and the MPL 2.0 as Debian ships them, in GBK
# with CRLF lines as 说明.txt.
set(vex_notices_inputs data/third-party-licenses /usr/share/common-licenses/Apache-2.0
    /usr/share/common-licenses/MPL-2.0)
get_filename_component(vex_model_name ${VEX_OCR_MODEL_FILE} NAME)
file(READ data/third-party-licenses vex_notices_licenses)
file(READ /usr/share/common-licenses/Apache-2.0 vex_notices_apache)
file(READ /usr/share/common-licenses/MPL-2.0 vex_notices_mpl)
set(vex_notices_text "vexmora.exe 识题用的是 PaddleOCR 的 PP-OCRv4 文字识别模型（转换成 ${vex_model_name}，\
须与 vexmora.exe 放在同一文件夹），计算用的 Eigen 程序库编译在 vexmora.exe 内。\
它们按各自的许可证发布：
${vex_notices_licenses}
=== Apache License 2.0 ===

${vex_notices_apache}
=== Mozilla Public License 2.0 ===

${vex_notices_mpl}")
string(REPLACE "\r\n" "\n" vex_notices_text "${vex_notices_text}")
string(REPLACE "\n" "\r\n" vex_notices_text "${vex_notices_text}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/notices.utf8 "${vex_notices_text}")
execute_process(COMMAND iconv -f UTF-8 -t GBK
                INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/notices.utf8
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt
                RESULT_VARIABLE vex_notices_failed)
if(vex_notices_failed)
  message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt: a character GBK does not have")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vex_notices_inputs})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME vexmora)
set(CPACK_PACKAGE_VENDOR "The Vexmora developers")
set(CPACK_PACKAGE_FILE_NAME vexmora-${PROJECT_VERSION}-win64)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES OFF)  # vexmora.exe is linked stripped
# The installer script is our own: per user, without the stock one's admin,
# PATH and component pages.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
set(CPACK_VEX_ICON ${CMAKE_CURRENT_SOURCE_DIR}/data/icons/vexmora.ico)
set(CPACK_VEX_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
include(${CMAKE_CURRENT_LIST_DIR}/reproducible-packages.cmake)
include(CPack)
