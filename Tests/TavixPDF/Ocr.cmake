# The recognition tests: the client against a scripted stand-in child and against the real
# child (the lorewick executable), the pass, its watch, and whole-page recognition.
add_executable(ocr-test-child ${CMAKE_CURRENT_LIST_DIR}/OcrTestChild.cpp)
target_link_libraries(ocr-test-child PRIVATE TavixPDF)

target_sources(TavixPDFTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.h ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OCRChildTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OCRHelperTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedRecognizer.h ${CMAKE_CURRENT_LIST_DIR}/ScriptedRecognizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageOCRTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageOCRColumnsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageOCRBandsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealRecognitionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OCRWarmupTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayerRecognitionTest.cpp)
target_compile_definitions(TavixPDFTests PRIVATE
  LW_LOREWICK="$<TARGET_FILE:lorewick>"
  LW_OCR_TEST_CHILD="$<TARGET_FILE:ocr-test-child>")
add_dependencies(TavixPDFTests lorewick ocr-test-child)
