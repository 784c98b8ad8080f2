# Page text: extraction of positioned text runs, the page content measure and the page tests.
target_sources(TavixPDF PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PageInk.cpp ${CMAKE_CURRENT_LIST_DIR}/PageInk.h
  ${CMAKE_CURRENT_LIST_DIR}/TextLayerPages.cpp ${CMAKE_CURRENT_LIST_DIR}/TextLayerPages.h
  ${CMAKE_CURRENT_LIST_DIR}/PDFExtractor.cpp ${CMAKE_CURRENT_LIST_DIR}/PDFExtractor.h
  ${CMAKE_CURRENT_LIST_DIR}/PDFExtractorSegments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PDFExtractorRecognition.cpp)
target_link_libraries(TavixPDF PUBLIC Pdf TavixCore Foundation)
