# The Windows packages, made by cpack in the windows build: vexmora-1.0-win64.zip
# to unpack anywhere, and vexmora-1.0-win64-setup.exe, an NSIS installer for the
# current user (cmake/nsis/NSIS.template.in). Both hold vexmora.exe, LICENSE and
# 说明.txt (GBK, CRLF: how to run it, what --bank does); with Tesseract linked,
# also the model it reads with, chi_sim.traineddata, which the program finds
# beside itself, and THIRD-PARTY-NOTICES.txt (GBK, CRLF: the licences of
# Tesseract and Leptonica). The uninstaller removes what was installed.
install(TARGETS vexmora RUNTIME DESTINATION .)
install(FILES LICENSE data/windows/说明.txt DESTINATION .)
if(VEX_TESSERACT)
  install(FILES ${VEX_CHI_SIM_MODEL} ${VEX_OCR_LICENSES}/THIRD-PARTY-NOTICES.txt DESTINATION .)
endif()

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
