# Read mode's book making: figure pictures, the book builder and its notices.
target_sources(TavixPDFTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FigureRendererTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BookBuilderTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadNoticeTests.cpp)
