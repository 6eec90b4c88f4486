#!/usr/bin/env bash
# Builds the fuzz targets with the "fuzz" preset (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) and runs each for a few seconds over
# its seed corpus; a crash, leak or sanitizer report fails the script.
#   fuzz/run.sh [seconds per target, default 10] [build folder]
#   fuzz/run.sh --check   only checks that the list below names every fuzz
#                         target of the tree (no build, no run)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"

# Every fuzz target of the tree, with its seed folder (from the root).
targets=(
  fuzz_report:fuzz/corpus/report
  fuzz_orders:fuzz/corpus/orders
  fuzz_turndb:fuzz/corpus/turndb
  fuzz_expression:fuzz/corpus/expression
  fuzz_macro:fuzz/corpus/macro
  fuzz_gamefile:fuzz/corpus/gamefile
  fuzz_scenario:fuzz/corpus/scenario
  fuzz_archive:fuzz/corpus/archive
  fuzz_chatclient:fuzz/corpus/chatclient
  fuzz_chatserver:fuzz/corpus/chatserver
  transport_index_fuzz:transport/core/fuzz/seeds
  transport_mail_fuzz:transport/core/fuzz/mail-seeds
)

# The targets the build defines over sources with a fuzzer entry point: the
# first word of the add_executable or zelk_add_fuzz call naming the source.
tree_targets() {
  local src name
  grep -rl --include='*.cpp' --include='*.cc' 'LLVMFuzzerTestOneInput' "$root" \
      --exclude-dir='build*' --exclude-dir='.git' | sort | while read -r src; do
    name="$(basename "$src")"
    grep -rh --include=CMakeLists.txt --include='*.cmake' --exclude-dir='build*' --exclude-dir='.git' \
        -E "(add_executable|zelk_add_fuzz)\([A-Za-z0-9_]+ [^)]*${name//./\\.}" "$root" |
      sed -E 's/.*(add_executable|zelk_add_fuzz)\(([A-Za-z0-9_]+).*/\2/' | awk 'NR == 1' |
      grep . || echo "?${src#"$root"/}"
  done
}

# No reader in these pipes quits early (head, grep -q): under pipefail the
# writer's broken pipe would fail the pipe now and then, naming a covered target.
check_list() {
  local missing=() t
  local -A listed=()
  for t in "${targets[@]%%:*}"; do listed[$t]=1; done
  for t in $(tree_targets); do
    if [[ "$t" == \?* ]]; then
      missing+=("${t#\?} (no target builds it)")
    elif [[ -z "${listed[$t]:-}" ]]; then
      missing+=("$t")
    fi
  done
  if ((${#missing[@]})); then
    echo "fuzz targets of the tree that the run does not cover: ${missing[*]}" >&2
    return 1
  fi
}

if [[ "${1:-}" == "--check" ]]; then
  check_list
  echo "the run covers every fuzz target of the tree"
  exit 0
fi
check_list

seconds="${1:-10}"
build="${2:-$root/build-fuzz}"
jobs="${ZELK_JOBS:-4}"

cmake --preset fuzz -S "$root" -B "$build" > /dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]%%:*}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=()
for entry in "${targets[@]}"; do
  t="${entry%%:*}"
  seeds="$root/${entry#*:}"
  binary="$(find "$build" -type f -name "$t" -perm -u+x | awk 'NR == 1')"
  if [[ -z "$binary" ]]; then
    echo "== $t: not built"
    failed+=("$t")
    continue
  fi
  # New inputs go to a scratch copy: the seeds in the tree stay as they are.
  mkdir -p "$work/$t"
  cp -r "$seeds/." "$work/$t/" 2> /dev/null || true
  echo "== $t (${seconds}s)"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        QT_QPA_PLATFORM=offscreen "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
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
