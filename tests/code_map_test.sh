#!/usr/bin/env bash
# Keeps ARCHITECTURE.md's code map true to the tree: the folders its headings name ("### `jobs/`",
# under "## Code map") must be the repository's top-level folders (those git tracks, hidden ones
# aside; without git, every folder but the build trees), and every path the page writes in
# backticks under one of those folders (`Src/FFLoadEntryPoints.h`, `tests/cli/`, `app/MainForm`
# for its header and source) must exist. The README's links to files must lead to files too.
# Prints what differs and fails.
#   tests/code_map_test.sh [SOURCE_DIR]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
page="$root/ARCHITECTURE.md"
readme="$root/README.md"
problems=()

[ -f "$page" ] || { echo "FAIL: $page does not exist"; exit 1; }

# The folders the code map names, one per "### `NAME/`" heading of its section.
mapfile -t mapped < <(awk '/^## /{inmap = ($0 == "## Code map")} inmap && /^### `[^`]+\/`$/' "$page" |
                        sed -E 's/^### `([^`]+)\/`$/\1/' | sort)
[ ${#mapped[@]} -gt 0 ] || problems+=("the code map names no folder (headings \"### \`NAME/\`\" under \"## Code map\")")

# The repository's top-level folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t tree < <(git -C "$root" ls-files | grep / | cut -d/ -f1 | grep -v '^\.' | sort -u)
else
  mapfile -t tree < <(find "$root" -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f\n' | sort)
fi

while read -r name; do problems+=("folder $name/ is not in the code map"); done \
  < <(comm -13 <(printf '%s\n' "${mapped[@]}") <(printf '%s\n' "${tree[@]}"))
while read -r name; do problems+=("the code map names $name/, which is not a folder of the repository"); done \
  < <(comm -23 <(printf '%s\n' "${mapped[@]}") <(printf '%s\n' "${tree[@]}"))

# Paths in backticks under a mapped folder: a file, a folder, a glob, or a unit named without its
# extension (its header and sources).
is_mapped() { local f; for f in "${mapped[@]}"; do [ "$1" = "$f" ] && return 0; done; return 1; }
paths=0
while read -r path; do
  is_mapped "${path%%/*}" || continue
  paths=$((paths + 1))
  found=
  for match in "$root"/$path "$root"/$path.*; do [ -e "$match" ] && found=1 && break; done
  [ -n "$found" ] || problems+=("ARCHITECTURE.md names $path, which does not exist")
done < <(grep -o '`[A-Za-z][A-Za-z0-9_.-]*/[^` ]*`' "$page" | tr -d '`' | sort -u)

# The README's links to files of the repository.
if [ -f "$readme" ]; then
  while read -r target; do
    [ -e "$root/$target" ] || problems+=("README.md links to $target, which does not exist")
  done < <(grep -o '](\([^)#:]*\))' "$readme" | sed -E 's/^\]\((.*)\)$/\1/' | sort -u)
fi

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${problems[@]}"
  exit 1
fi
echo "code map: ${#mapped[@]} folders, the same as the tree's; ${paths} paths named, all there"
