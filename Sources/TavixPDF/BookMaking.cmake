# Read mode's book making: figure pictures, the book builder and its notices.
find_package(Qt6 REQUIRED COMPONENTS Gui)
target_sources(TavixPDF PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FigureRenderer.cpp ${CMAKE_CURRENT_LIST_DIR}/FigureRenderer.h
  ${CMAKE_CURRENT_LIST_DIR}/PNGWriters.cpp ${CMAKE_CURRENT_LIST_DIR}/PNGWriters.h
  ${CMAKE_CURRENT_LIST_DIR}/BookBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/BookBuilder.h
  ${CMAKE_CURRENT_LIST_DIR}/ReadNotice.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadNotice.h)
target_link_libraries(TavixPDF PUBLIC Pdf TavixCore Foundation Qt6::Gui)
