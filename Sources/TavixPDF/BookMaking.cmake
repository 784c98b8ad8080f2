# Read mode's book making: figure pictures, the book builder and its notices.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_sources(TavixPDF PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FigureRenderer.cpp ${CMAKE_CURRENT_LIST_DIR}/FigureRenderer.h)
target_link_libraries(TavixPDF PUBLIC Pdf TavixCore Foundation Qt6::Gui)
