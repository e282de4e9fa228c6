#!/usr/bin/env bash
# cmake --install into a fresh prefix: the programs with their catalogue and skin, the links in
# bin, the desktop entry and the icons where the desktop's application menu looks for them.
set -euo pipefail
cmake_command=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake_command" --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*"; exit 1; }
lib=$(ls -d "$prefix"/lib*/vidorra)
for program in vidorra vidorra-cli; do
  [ -x "$lib/$program" ] || fail "$lib/$program is not installed"
  [ -L "$prefix/bin/$program" ] || fail "$prefix/bin/$program is not a link"
  [ "$(readlink -f "$prefix/bin/$program")" = "$(readlink -f "$lib/$program")" ] || fail "bin/$program points elsewhere"
done
[ -f "$lib/dir-ozudizazi-duredezo/Formats.dat" ] || fail "the catalogue is not beside the programs"
[ -f "$lib/skin-orange/skin.ini" ] && [ -f "$lib/skin-orange/open.png" ] || fail "the skin is not beside the programs"
# The installed command line finds its catalogue through the link.
"$prefix/bin/vidorra-cli" list | grep -q "^0\.0	" || fail "the installed vidorra-cli does not read its catalogue"

desktop="$prefix/share/applications/vidorra.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
[ "$(head -n1 "$desktop")" = "[Desktop Entry]" ] || fail "the desktop entry does not start with its group"
for key in "Type=Application" "Name=Vidorra" "Exec=vidorra" "Icon=vidorra" "Terminal=false"; do
  grep -qx "$key" "$desktop" || fail "the desktop entry lacks $key"
done
grep -q "^Categories=.*AudioVideo;" "$desktop" || fail "the desktop entry has no AudioVideo category"
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$desktop" || fail "desktop-file-validate"; fi
for size in 256 48; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/vidorra.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # Width and height from the PNG header (big-endian, bytes 16 to 23).
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$icon")
  width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 )) height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done
echo "installed and checked in $prefix"
