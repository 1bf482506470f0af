# The reading engine's model: PaddleOCR's PP-OCRv4 recogniser and its
# dictionary, fetched by tools/fetch-ocr-models at every configure (at once when
# its cache holds them) into a cache shared by every build tree of the checkout
# (build/ocr-models, or VEX_OCR_MODELS_DIR in the environment), then written by
# tools/gen_ocr_model.py as the one file the engine loads, beside the program in
# the build tree (VEX_OCR_MODEL_FILE, target vex_ocr_model).
if(DEFINED ENV{VEX_OCR_MODELS_DIR})
  set(vex_ocr_models_default $ENV{VEX_OCR_MODELS_DIR})
else()
  set(vex_ocr_models_default ${PROJECT_SOURCE_DIR}/build/ocr-models)
endif()
set(VEX_OCR_MODELS_DIR ${vex_ocr_models_default}
    CACHE PATH "Where tools/fetch-ocr-models unpacks PaddleOCR's models")

execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-ocr-models ${VEX_OCR_MODELS_DIR}
                RESULT_VARIABLE vex_ocr_models_failed)
if(vex_ocr_models_failed)
  message(FATAL_ERROR "tools/fetch-ocr-models failed (${vex_ocr_models_failed})")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/tools/fetch-ocr-models ${PROJECT_SOURCE_DIR}/read/ocr_network.h)

# The file's name is the engine's (read/ocr_network.h), written once there.
file(STRINGS ${PROJECT_SOURCE_DIR}/read/ocr_network.h vex_ocr_model_line
     REGEX "kRecognitionModelName = \"[^\"]+\"")
string(REGEX MATCH "\"([^\"]+)\"" vex_ocr_model_name "${vex_ocr_model_line}")
set(VEX_OCR_MODEL_FILE ${CMAKE_BINARY_DIR}/${CMAKE_MATCH_1})
set(VEX_OCR_MODEL_DIR ${CMAKE_BINARY_DIR})

# Debian's Python, which has python3-onnx and python3-numpy.
set(vex_rec_onnx ${VEX_OCR_MODELS_DIR}/assets/ch_PP-OCRv4_rec_infer.onnx)
set(vex_rec_keys ${VEX_OCR_MODELS_DIR}/assets/ppocr_keys_v1.txt)
add_custom_command(OUTPUT ${VEX_OCR_MODEL_FILE}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/gen_ocr_model.py ${vex_rec_onnx}
          ${vex_rec_keys} ${VEX_OCR_MODEL_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_ocr_model.py ${vex_rec_onnx} ${vex_rec_keys}
  COMMENT "Writing the reading engine's model" VERBATIM)
add_custom_target(vex_ocr_model ALL DEPENDS ${VEX_OCR_MODEL_FILE})
