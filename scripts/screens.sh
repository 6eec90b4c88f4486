#!/usr/bin/env bash
# Renders the client's main windows offscreen with the local game open (the
# game the first start makes on the personal server: the main frame with its
# planets, groups, ship types and races tables), and every window a game's
# commands open, and the star map with each tool panel open, into PNG files
# under build/screens/, then the races frame with its graph. The tests that
# draw them fail on a blank picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
rm -f "$build"/e2e/program/program_local_game*.png "$build"/e2e/program/program_view_*.png
"$build/e2e/program/e2e_program" --gtest_filter='LocalGameTest.TheFirstStartMakesALocalGameAndShowsItsTurnInEveryTable'
# Every window of a game, opened by its command over an imported turn.
"$build/e2e/program/e2e_program" --gtest_filter='ProgramCommandsTest.EveryViewCommandOpensItsWindowByMenuAndByHotKey'
mkdir -p "$build/screens"
rm -f "$build"/screens/program_*.png
for f in program_local_game program_local_game_tab1 program_local_game_tab2 program_local_game_tab3; do
  cp "$build/e2e/program/$f.png" "$build/screens/"
done
cp "$build"/e2e/program/program_view_*.png "$build/screens/"

# What a newcomer meets on a 1920x1080 screen: the first start with each of
# its tables (captions whole), a turn without broadcasts, the planets
# window's calculator, and the windows tiled.
rm -f "$build"/e2e/firstlook/firstlook_*.png "$build"/screens/firstlook_*.png
"$build/e2e/firstlook/e2e_firstlook"
cp "$build"/e2e/firstlook/firstlook_*.png "$build/screens/"

# The star map with each of its tool panels open (switches, search, bookmarks,
# display rules, grid circles), with a note written on it, and with its side panes.
rm -f "$build"/e2e/program/program_map_*.png
"$build/e2e/program/e2e_program" --gtest_filter='MapPanelsProgramTest.*'
# The map over its tables pane, and beside its tables and planet panes (wide screen).
"$build/e2e/program/e2e_program" --gtest_filter='MapMenuProgramTest.TheMapsSidePanesShowItsTablesAndTheSelectedPlanet'
# The map's first look and its strip buttons; its frame with the tool bar, the war/peace
# picture of the strip, flags and colours of a rule, a script's marks and a background picture.
"$build/e2e/program/e2e_program" --gtest_filter='MapInputProgramTest.*:MapFrameProgramTest.*'
cp "$build"/e2e/program/program_map_*.png "$build/screens/"

# Orders checked while typing, the check dialog with the reasons of the wrong
# lines, the ship calculator reached from the ship types, the rename refusal.
rm -f "$build"/e2e/program/program_orders_checked_while_typing.png "$build"/e2e/program/program_order_check_dialog.png \
  "$build"/e2e/program/program_ship_calculator_from_types.png \
  "$build"/e2e/program/program_rename_refused.png
"$build/e2e/program/e2e_program" --gtest_filter='OrderCheckProgramTest.*'
cp "$build"/e2e/program/program_orders_checked_while_typing.png "$build"/e2e/program/program_order_check_dialog.png \
  "$build"/e2e/program/program_ship_calculator_from_types.png "$build"/e2e/program/program_rename_refused.png \
  "$build/screens/"

# The battle simulator with its groups (the other race's rows coloured), its
# group editor, the ship calculator filled from a group and the calculator's
# design drawn after a template was fitted to a planet.
rm -f "$build"/e2e/simulator/simulator_*.png "$build"/screens/simulator_*.png
"$build/e2e/simulator/e2e_simulator" \
  --gtest_filter='SimulatorGroupsProgramTest.GroupsAreAddedEditedSplitDuplicatedMovedRemovedAndFought:SimulatorGroupsProgramTest.TheShipCalculatorDrawsItsDesignAndFitsTemplatesToThePlanet:SimulatorProgramTest.AGroupDroppedOnTheShipCalculatorFillsItAndItsOrdersAreAccepted'
for f in simulator_groups simulator_group_editor simulator_ship_calculator simulator_ship_calculator_template; do
  cp "$build/e2e/simulator/$f.png" "$build/screens/"
done

# The races frame of a game the server played for ten turns (the races
# table, the history of a marked race, the votes pie) and the planet bars of
# the races graph; the test fails a blank picture.
rm -f "$build"/e2e/racesgraph/racesgraph_*.png "$build"/screens/racesgraph_*.png
"$build/e2e/racesgraph/e2e_racesgraph" --gtest_filter='RacesGraphGame.GraphHistoryAndSelectorFollowEveryTurnOfTheServer'
for f in racesgraph_frame racesgraph_planets; do
  cp "$build/e2e/racesgraph/$f.png" "$build/screens/"
done

# The automated player's growth game: six automated races and one idle race
# over thirty turns; the test writes each turn's figures to a table, drawn
# here as planets and population per race over the turns.
"$build/e2e/teld/e2e_teld" --gtest_filter='TeldGrows.SixPlayersExpandResearchAndFightAndBeatARaceLeftAlone'
"$build/e2e/teld/plot/teld_growth_plot" "$build/e2e/teld/teld_growth.tsv" "$build/screens/teld_growth.png"

# The chat set up through the options dialog's chat page, and the chat window
# with a conversation between two players over the server host's chat service.
rm -f "$build"/e2e/chatsetup/chatsetup_*.png "$build"/screens/chatsetup_*.png
"$build/e2e/chatsetup/e2e_chatsetup" --gtest_filter='ChatSetUpTest.TwoPlayersSetTheChatUpInTheirProgramsAndTalk'
cp "$build"/e2e/chatsetup/chatsetup_*.png "$build/screens/"

ls "$build/screens"
