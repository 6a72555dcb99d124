#!/usr/bin/env bash
# Lays out every C++ file of the tree as the root's .clang-format says, or,
# with --check, changes nothing and names each file laid out otherwise (and
# fails). `cmake --build build --target format` runs the first; the tests and
# CI the second. A folder given after the options is taken instead of the
# tree (its files are found below it; its .clang-format, or the nearest one
# above it, holds).
#
# One version of clang-format lays out one way: the check runs with the one
# Debian's packages give (14), and says so and passes over the check where
# only another is installed, rather than fail a tree laid out by the 14.
set -euo pipefail
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

tool=""
for t in clang-format-14 clang-format; do
  if command -v "$t" >/dev/null 2>&1; then tool="$t"; break; fi
done
if [ -z "$tool" ]; then
  echo "format: clang-format is not installed (bash scripts/deps.sh installs it)" >&2
  exit 2
fi
version="$("$tool" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')"
if [ "$version" != "14" ]; then
  echo "format: $tool is version ${version:-?}; the tree is laid out by version 14: not checked" >&2
  exit 77
fi

# The files git keeps (and new ones it does not ignore); outside a checkout,
# every C++ file below the folder but the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'; }
else
  list() { find . \( -name 'build*' -prune \) -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi

jobs="$(nproc 2>/dev/null || echo 4)"
if [ "$check" = 1 ]; then
  # One file to a run: a file clang-format would change (or cannot read)
  # is named on a line of its own.
  bad="$(list | xargs -0 -r -P "$jobs" -n 16 sh -c \
           'for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' "$tool" | sort)"
  if [ -n "$bad" ]; then
    echo "format: these files are not laid out as .clang-format says (run: cmake --build build --target format):" >&2
    printf '%s\n' "$bad" | sed 's/^/  /' >&2
    exit 1
  fi
  echo "format: every file is laid out as .clang-format says"
else
  list | xargs -0 -r -P "$jobs" -n 16 "$tool" -i
fi
