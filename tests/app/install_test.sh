#!/usr/bin/env bash
# cmake --install into a fresh prefix: the programs with their catalogue and skin, the links in
# bin, the desktop entry (validated) that opens media files, the icons in the icon theme's sizes,
# the AppStream description (validated) and the manual pages.
set -euo pipefail
cmake_command=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake_command" --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" > /dev/null || fail "$1 is not installed (Debian package $2; ./run installs it)"; }
need desktop-file-validate desktop-file-utils
need appstreamcli appstream

lib=$(ls -d "$prefix"/lib*/vidorra)
for program in vidorra vidorra-cli; do
  [ -x "$lib/$program" ] || fail "$lib/$program is not installed"
  [ -L "$prefix/bin/$program" ] || fail "$prefix/bin/$program is not a link"
  [ "$(readlink -f "$prefix/bin/$program")" = "$(readlink -f "$lib/$program")" ] || fail "bin/$program points elsewhere"
done
[ -f "$lib/dir-ozudizazi-duredezo/Formats.dat" ] || fail "the catalogue is not beside the programs"
[ -f "$lib/skin-orange/skin.ini" ] && [ -f "$lib/skin-orange/open.png" ] || fail "the skin is not beside the programs"
[ -f "$lib/skin-orange/open@2x.png" ] || fail "the skin has no pictures for high-resolution screens"
# The installed command line finds its catalogue through the link.
"$prefix/bin/vidorra-cli" list | grep -q "^0\.0	" || fail "the installed vidorra-cli does not read its catalogue"

desktop="$prefix/share/applications/vidorra.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
[ "$(head -n1 "$desktop")" = "[Desktop Entry]" ] || fail "the desktop entry does not start with its group"
for key in "Type=Application" "Name=Vidorra" "Exec=vidorra %F" "Icon=vidorra" "Terminal=false"; do
  grep -qx "$key" "$desktop" || fail "the desktop entry lacks $key"
done
grep -q "^Categories=.*AudioVideo;" "$desktop" || fail "the desktop entry has no AudioVideo category"
# "Open with Vidorra" for the video and audio types it reads.
for type in video/mp4 video/x-matroska video/x-msvideo video/quicktime video/mpeg audio/mpeg audio/flac audio/x-wav; do
  grep -q "^MimeType=\(.*;\)\?$type;" "$desktop" || fail "the desktop entry does not open $type"
done
desktop-file-validate "$desktop" || fail "desktop-file-validate"

metainfo="$prefix/share/metainfo/com.kestrune.Vidorra.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo"
grep -q "<launchable type=\"desktop-id\">vidorra.desktop</launchable>" "$metainfo" || fail "the metainfo names another desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"

for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/vidorra.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # Width and height from the PNG header (big-endian, bytes 16 to 23).
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$icon")
  width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 )) height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

for page in vidorra vidorra-cli; do
  man="$prefix/share/man/man1/$page.1.gz"
  [ -f "$man" ] || fail "no manual page for $page"
  gzip -t "$man" || fail "the manual page of $page is not compressed whole"
  zgrep -q "^\.TH ${page^^} 1 " "$man" || fail "the manual page of $page has no title line"
  if command -v man > /dev/null; then
    warnings=$(man --warnings -l "$man" 2>&1 > /dev/null) || fail "man cannot show the page of $page"
    [ -z "$warnings" ] || fail "the manual page of $page: $warnings"
  fi
done
zgrep -q 'B \\-\\-merge' "$prefix/share/man/man1/vidorra-cli.1.gz" || fail "the manual page lacks the options"
echo "installed and checked in $prefix"
