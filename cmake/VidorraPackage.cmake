# cpack -G DEB (from the build folder): a Debian package of what cmake --install puts in place,
# under /usr. The media libraries and SDL are loaded at run time, so no tool finds them in the
# programs: they are declared here by the package names of Debian 12 (bookworm); what the
# programs link (Qt, libjpeg, libcurl, the C++ library) dpkg-shlibdeps finds.
set(CPACK_PACKAGE_NAME vidorra)
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch video converter with trimming, cropping and a preview")
set(CPACK_PACKAGE_DESCRIPTION
    "Vidorra converts video and audio files into the formats that phones, tablets, game consoles,\n"
    "televisions, discs and the web play: a job list, a catalogue of format presets, trimming,\n"
    "cropping, aspect padding and picture adjustments with a live preview, merged or separate\n"
    "outputs. vidorra-cli converts from the command line with the same catalogue.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Kestrune <support@kestrune.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vidorra_1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.kestrune.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libavcodec59, libavformat59, libavfilter8, libavutil57, libswscale6, libswresample4, libavdevice59, libsdl1.2debian")
include(CPack)
