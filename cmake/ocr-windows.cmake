# Tesseract and Leptonica for the Windows build: static libraries made from
# Debian's own sources by tools/build-ocr-windows, which this runs at every
# configure (it returns at once when its prefix holds what it would build).
# The prefix is shared by every build tree of the checkout (build/ocr-windows),
# or taken from VEX_OCR_WINDOWS_PREFIX in the environment, so that another
# checkout can use the same libraries.
if(DEFINED ENV{VEX_OCR_WINDOWS_PREFIX})
  set(vex_ocr_default_prefix $ENV{VEX_OCR_WINDOWS_PREFIX})
else()
  set(vex_ocr_default_prefix ${PROJECT_SOURCE_DIR}/build/ocr-windows/prefix)
endif()
set(VEX_OCR_WINDOWS_PREFIX ${vex_ocr_default_prefix}
    CACHE PATH "Where tools/build-ocr-windows installs Tesseract and Leptonica for Windows")

execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/build-ocr-windows ${VEX_OCR_WINDOWS_PREFIX}
                RESULT_VARIABLE vex_ocr_failed)
if(vex_ocr_failed)
  message(FATAL_ERROR "tools/build-ocr-windows failed (${vex_ocr_failed})")
endif()

# What the build rests on: a change of these makes CMake configure again, and
# so tools/build-ocr-windows look at its stamp.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/tools/build-ocr-windows)

add_library(vex_leptonica STATIC IMPORTED)
set_target_properties(vex_leptonica PROPERTIES
  IMPORTED_LOCATION ${VEX_OCR_WINDOWS_PREFIX}/lib/libleptonica-1.82.0.a
  INTERFACE_INCLUDE_DIRECTORIES ${VEX_OCR_WINDOWS_PREFIX}/include)
add_library(vex_tesseract_engine STATIC IMPORTED)
set_target_properties(vex_tesseract_engine PROPERTIES
  IMPORTED_LOCATION ${VEX_OCR_WINDOWS_PREFIX}/lib/libtesseract53.a
  INTERFACE_INCLUDE_DIRECTORIES ${VEX_OCR_WINDOWS_PREFIX}/include
  INTERFACE_LINK_LIBRARIES "vex_leptonica;ws2_32")
# The one target to link: both libraries, their headers as tesseract/… and
# leptonica/…
add_library(vex_tesseract INTERFACE)
target_link_libraries(vex_tesseract INTERFACE vex_tesseract_engine)

# The model, put beside vexmora.exe in the packages: Debian's own, the one the
# Linux build reads.
find_file(VEX_CHI_SIM_MODEL chi_sim.traineddata PATHS /usr/share/tesseract-ocr/5/tessdata
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# The licences of both, packaged beside vexmora.exe.
set(VEX_OCR_LICENSES ${VEX_OCR_WINDOWS_PREFIX}/share/licenses)
