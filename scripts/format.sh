#!/usr/bin/env bash
# Formats the suite's C++ files with the root .clang-format, or with --check
# lists the files that are not formatted and fails.
#   scripts/format.sh [--check] [path...]   (default: every tracked C++ file)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi
if (($#)); then
  mapfile -t files < <(git ls-files -- "$@" | grep -E '\.(cpp|h|hpp|cc)$' || true)
else
  mapfile -t files < <(git ls-files | grep -E '\.(cpp|h|hpp|cc)$' || true)
fi
((${#files[@]})) || exit 0
if ((check)); then
  bad=()
  for f in "${files[@]}"; do
    [[ -f "$f" ]] || continue
    if ! clang-format --style=file --dry-run --Werror "$f" > /dev/null 2>&1; then bad+=("$f"); fi
  done
  if ((${#bad[@]})); then
    printf 'not formatted: %s\n' "${bad[@]}"
    echo "run scripts/format.sh to format them"
    exit 1
  fi
  echo "all ${#files[@]} files are formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 clang-format --style=file -i
fi
