# Seconds per page of text recognition beside the tesseract command on the same rendered pages.
# Run: build/dev/bench/ocr-bench [pdf …] (defaults to the scan fixture).
add_executable(ocr-bench ${CMAKE_CURRENT_LIST_DIR}/OcrBench.cpp)
target_link_libraries(ocr-bench PRIVATE TavixPDF)
target_compile_definitions(ocr-bench PRIVATE
  LW_LOREWICK="$<TARGET_FILE:lorewick>"
  LW_FIXTURES="${CMAKE_SOURCE_DIR}/Tests/Fixtures")
add_dependencies(ocr-bench lorewick)
