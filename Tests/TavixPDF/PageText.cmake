# The page text tests: extraction, the page content measure and the page tests.
target_sources(TavixPDFTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PageTextSupport.h ${CMAKE_CURRENT_LIST_DIR}/PageTextSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PDFExtractorSegmentsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PDFExtractorReadTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageInkTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayerPagesTests.cpp)
