# MuPDF 1.21 as Debian ships it: static libmupdf and libmupdf-third, plus the libraries they use.
include_guard(GLOBAL)
find_package(Threads REQUIRED)
if(NOT TARGET MuPDF::MuPDF)
  find_library(MUPDF_LIBRARY NAMES libmupdf.a mupdf REQUIRED)
  find_library(MUPDF_THIRD_LIBRARY NAMES libmupdf-third.a mupdf-third REQUIRED)
  pkg_check_modules(MUPDF_DEPS REQUIRED IMPORTED_TARGET harfbuzz freetype2 libopenjp2 gumbo mujs zlib libjpeg)
  find_library(JBIG2DEC_LIBRARY jbig2dec REQUIRED)
  find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
  add_library(MuPDF::MuPDF INTERFACE IMPORTED GLOBAL)
  target_include_directories(MuPDF::MuPDF INTERFACE ${MUPDF_INCLUDE_DIR})
  target_link_libraries(MuPDF::MuPDF INTERFACE
    ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY} PkgConfig::MUPDF_DEPS ${JBIG2DEC_LIBRARY} m Threads::Threads)
endif()
