# cmake --install: the programs with the folders they read beside them (catalogue, skin) in
# lib/vidorra, links to them in bin, and the desktop entry with the icon where freedesktop.org
# menus look for them.
include(GNUInstallDirs)
set(VIDORRA_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/vidorra)

install(TARGETS vidorra vidorra-cli RUNTIME DESTINATION ${VIDORRA_INSTALL_DIR})
install(DIRECTORY ${VIDORRA_BIN_DIR}/dir-ozudizazi-duredezo ${VIDORRA_BIN_DIR}/skin-orange
        DESTINATION ${VIDORRA_INSTALL_DIR})
foreach(program vidorra vidorra-cli)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"../${VIDORRA_INSTALL_DIR}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
    message(STATUS \"Link: \${bin}/${program}\")")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/vidorra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VIDORRA_BIN_DIR}/skin-orange/vidorra.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${VIDORRA_BIN_DIR}/skin-orange/vidorra-48.png RENAME vidorra.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
