#!/usr/bin/env bash
# Fails, naming the places, when a C++ source of the repository is not as the
# repository's .clang-format writes it. `clang-format -i FILE` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'; }
else
  list() { find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0; }
fi

if ! list | xargs -0 -r -n 32 -P "$(nproc)" clang-format --style=file --dry-run --Werror --ferror-limit=3; then
  echo "check-format: the files above are not formatted by .clang-format (clang-format -i FILE)" >&2
  exit 1
fi
