#!/usr/bin/env bash
# Renders the client's main windows offscreen with a game open (the main
# frame with the game's planets, groups, ship types and races tables, made
# from a report the way a player's first report makes a game) into PNG files
# under build/screens/. The test that draws them fails on a blank picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
"$build/e2e/program/e2e_program" --gtest_filter='GameWindowsTest.AReportMakesItsGameAndTheWindowShowsTheTurnInEveryTable'
mkdir -p "$build/screens"
cp "$build"/e2e/program/program_report_game*.png "$build/screens/"
ls "$build/screens"
