# What `cmake --install` puts under the prefix. The program and its modules share a folder of their
# own, since the modules are looked for beside the executable; bin/lorewick links to it. The
# desktop entry, the AppStream description and the icon let the desktop open PDFs with it.
include(GNUInstallDirs)
set(lw_program_dir ${CMAKE_INSTALL_LIBDIR}/lorewick)
install(TARGETS lorewick lorewickWindow lorewickPictures lorewickWeb OcrTesseract TavixMpeg4 DESTINATION ${lw_program_dir})

file(RELATIVE_PATH lw_program_link /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${lw_program_dir}/lorewick)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  message(STATUS \"Installing: \${bin}/lorewick -> ${lw_program_link}\")
  file(CREATE_LINK \"${lw_program_link}\" \"\${bin}/lorewick\" SYMBOLIC)
")

set(lw_desktop ${CMAKE_SOURCE_DIR}/Resources/desktop)
install(FILES ${lw_desktop}/org.lorewick.Lorewick.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${lw_desktop}/org.lorewick.Lorewick.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${lw_desktop}/org.lorewick.Lorewick.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
