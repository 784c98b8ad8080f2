find_package(Qt6 REQUIRED COMPONENTS Gui)
# Text recognition: the pass and its watch, the recognition child and its client, warm-up,
# whole-page recognition with band re-reads and column gutters.
target_sources(TavixPDF PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Threads.cpp ${CMAKE_CURRENT_LIST_DIR}/Threads.h
  ${CMAKE_CURRENT_LIST_DIR}/PageOCRWatch.cpp ${CMAKE_CURRENT_LIST_DIR}/PageOCRWatch.h
  ${CMAKE_CURRENT_LIST_DIR}/PageOCR.cpp ${CMAKE_CURRENT_LIST_DIR}/PageOCR.h
  ${CMAKE_CURRENT_LIST_DIR}/PageOCRBands.cpp ${CMAKE_CURRENT_LIST_DIR}/PageOCRLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageOCRRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayerRecognition.cpp ${CMAKE_CURRENT_LIST_DIR}/TextLayerRecognition.h
  ${CMAKE_CURRENT_LIST_DIR}/OCRWarmup.cpp ${CMAKE_CURRENT_LIST_DIR}/OCRWarmup.h
  ${CMAKE_CURRENT_LIST_DIR}/OCRHelper.cpp ${CMAKE_CURRENT_LIST_DIR}/OCRHelper.h
  ${CMAKE_CURRENT_LIST_DIR}/OCRHelperFrames.cpp ${CMAKE_CURRENT_LIST_DIR}/OCRHelperFrames.h
  ${CMAKE_CURRENT_LIST_DIR}/OCRHelperServe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OCRHelperProcess.cpp ${CMAKE_CURRENT_LIST_DIR}/OCRHelperProcess.h)
target_link_libraries(TavixPDF PUBLIC Ocr Pdf TavixCore Foundation Qt6::Gui)
