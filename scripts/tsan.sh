#!/usr/bin/env bash
# ThreadSanitizer run of the test programs whose code crosses threads: the
# scripts (runs on script threads beside the windows' thread), the game
# document (load thread, workers, UI dispatch), the tables, the orders (the
# checker), the simulator (its battle worker) and the running program end to
# end. Builds only those programs with the "tsan" preset and runs their tests;
# any ThreadSanitizer report fails the test that shows it (scripts/tsan.supp
# lists the reports left out, and why).
# Kept out of the main test run: it takes long.
#   scripts/tsan.sh [test program ...]   e.g. scripts/tsan.sh zelk_orders_tests
#   ZELK_TSAN_BUILD_DIR  the build folder (default build-tsan)
#   ZELK_JOBS            build and test jobs (default 3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELK_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${ZELK_JOBS:-3}"

programs=("$@")
if ((${#programs[@]} == 0)); then
  programs=(zelk_script_tests zelk_statements_tests zelk_document_tests zelk_document_windows_tests
            zelk_tables_tests zelk_orders_tests zelk_orders_windows_tests zelk_simulator_tests e2e_program)
fi

cd "$root"
cmake --preset tsan -B "$build" >/dev/null
# Tools the build runs (the image generator) are built with ThreadSanitizer too;
# their reports are not what this run checks.
TSAN_OPTIONS=report_bugs=0 cmake --build "$build" -j "$jobs" --target "${programs[@]}"

# Each test of a program carries the program's name as its label.
label="^($(IFS='|'; echo "${programs[*]}"))\$"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest -L "$label" --output-on-failure --parallel "$jobs" --timeout 1800
