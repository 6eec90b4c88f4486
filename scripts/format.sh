#!/usr/bin/env bash
# Formats the suite's C++ files with the root .clang-format, or with --check
# lists the files that are not formatted and fails. Both run clang-format on
# batches of files, one batch per core at a time.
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
  mapfile -t listed < <(git ls-files -- "$@" | grep -E '\.(cpp|h|hpp|cc)$' || true)
else
  mapfile -t listed < <(git ls-files | grep -E '\.(cpp|h|hpp|cc)$' || true)
fi
# A tracked file deleted in the working tree is not there to format.
files=()
for f in "${listed[@]}"; do [[ -f "$f" ]] && files+=("$f"); done
((${#files[@]})) || exit 0
jobs="$(nproc)"
if ((check)); then
  out="$(mktemp)"
  trap 'rm -f "$out"' EXIT
  status=0
  printf '%s\0' "${files[@]}" |
    xargs -0 -r -P "$jobs" -n 16 clang-format --style=file --dry-run --Werror > "$out" 2>&1 || status=$?
  # Each violation is reported as "<file>:<line>:<col>: error: code should be clang-formatted".
  mapfile -t bad < <(sed -n -E 's/^(.*):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*/\1/p' "$out" | sort -u)
  if ((${#bad[@]})); then
    printf 'not formatted: %s\n' "${bad[@]}"
    echo "run scripts/format.sh to format them"
    exit 1
  fi
  if ((status)); then
    # clang-format failed for another reason (missing, unreadable style...).
    cat "$out"
    echo "clang-format failed"
    exit 1
  fi
  echo "all ${#files[@]} files are formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -r -P "$jobs" -n 16 clang-format --style=file -i
fi
