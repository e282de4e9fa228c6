# cmake --install: the programs with the folders they read beside them (catalogue, skin) in
# lib/vidorra, links to them in bin, the desktop entry with the icon in the icon theme's sizes
# where freedesktop.org menus look for them, the AppStream description for software centres and
# the manual pages.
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
install(FILES ${CMAKE_SOURCE_DIR}/data/com.kestrune.Vidorra.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The skin painter draws the icon at each size (skin/SkinPainter.cpp, AppIcons); 256 is vidorra.png.
foreach(size 16 22 24 32 48 64 128 256 512)
  if(size EQUAL 256)
    set(icon vidorra.png)
  else()
    set(icon vidorra-${size}.png)
  endif()
  install(FILES ${VIDORRA_BIN_DIR}/skin-orange/${icon} RENAME vidorra.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${VIDORRA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# An example systemd user unit for vidorra-cli watch.
install(FILES ${CMAKE_SOURCE_DIR}/data/vidorra-watch.service DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vidorra/examples)
