#!/usr/bin/env bash
# Builds the fuzz targets with the "fuzz" preset (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) and runs each for a few seconds over
# its seed corpus; a crash, leak or sanitizer report fails the script.
#   fuzz/run.sh [seconds per target, default 10] [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-10}"
build="${2:-$root/build-fuzz}"
jobs="${ZELK_JOBS:-4}"

cmake --preset fuzz -S "$root" -B "$build" > /dev/null
targets=(report orders turndb expression macro gamefile scenario archive)
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=()
for t in "${targets[@]}"; do
  # New inputs go to a scratch copy: the seeds in the tree stay as they are.
  mkdir -p "$work/$t"
  cp -r "$here/corpus/$t/." "$work/$t/" 2> /dev/null || true
  echo "== fuzz_$t (${seconds}s)"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$work/$t-" "$work/$t" > "$work/$t.log" 2>&1); then
    tail -n 40 "$work/$t.log"
    failed+=("$t")
    mkdir -p "$root/fuzz/artifacts"
    cp "$work/$t-"* "$root/fuzz/artifacts/" 2> /dev/null || true
  else
    grep -E "^(#[0-9]+ *DONE|Done)" "$work/$t.log" | tail -n 1 || true
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets that failed: ${failed[*]} (inputs in fuzz/artifacts/)"
  exit 1
fi
echo "every fuzz target ran clean"
