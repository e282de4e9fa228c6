#!/usr/bin/env bash
# cpack -G DEB from the build: a Debian package named vidorra_VERSION_ARCH.deb that declares the
# libraries the programs load at run time (FFmpeg 5.1, SDL 1.2) and those they link, holds what
# cmake --install puts in place under /usr, and whose programs run from its files.
set -euo pipefail
cpack_command=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v dpkg-deb > /dev/null && command -v dpkg-shlibdeps > /dev/null || fail "dpkg-dev is not installed"

"$cpack_command" -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/vidorra_*_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = vidorra ] || fail "the package is not named vidorra"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libavcodec59 libavformat59 libavfilter8 libavutil57 libswscale6 libswresample4 libavdevice59 \
               libsdl1.2debian libqt6widgets6 libqt6dbus6 libqt6network6 libjpeg62-turbo libcurl4 libc6; do
  [[ ", $depends," == *", $package"[,\ ]* ]] || fail "the package does not depend on $package"
done
dpkg-deb -c "$deb" > "$work/contents"
# No library of the system comes inside it.
! grep -E '\.so(\.[0-9]+)*$' "$work/contents" || fail "the package bundles libraries"
for file in ./usr/lib/vidorra/vidorra ./usr/lib/vidorra/vidorra-cli ./usr/bin/vidorra ./usr/bin/vidorra-cli \
            ./usr/lib/vidorra/dir-ozudizazi-duredezo/Formats.dat ./usr/lib/vidorra/skin-orange/skin.ini \
            ./usr/share/applications/vidorra.desktop ./usr/share/metainfo/com.kestrune.Vidorra.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/vidorra.png ./usr/share/man/man1/vidorra-cli.1.gz; do
  grep -q " $file\( -> .*\)\?$" "$work/contents" || fail "the package lacks $file"
done
# Its programs run from its own files: the command line finds the catalogue beside it.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/vidorra-cli" list | grep -q "^0\.0	" || fail "the packaged vidorra-cli does not read its catalogue"
desktop-file-validate "$work/root/usr/share/applications/vidorra.desktop" || fail "desktop-file-validate"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
