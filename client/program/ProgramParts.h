#pragma once
// The parts of the program: each adds the kinds of windows a game shows
// (into the games' view registry) and the commands that reach them (into the
// frame's command registry). Each part lives in a file of its own; these two
// functions call them all.
#include "client/shell/frame/MainFrame.h"

class CCommandRegistry;
class CGameWindowHost;
class CGameWindows;
class CFleetsView;
class CGroupsView;
class CShipTypesView;
class CGameParts;
class CZELKMainFrame;
class CZELKView;
class QByteArray;
struct S_HYPERCASTREQUEST;
class QString;

// Every kind of game window; called once per CGameWindows.
void RegisterGameViews(CGameWindows& games);
// Every command of the games' windows; called once when the frame builds its menus.
void RegisterGameCommands(CCommandRegistry& commands, CGameWindows& games);

// The object views and report tables (planets frame, groups, races, sciences,
// ship types, routes, bombings, damages, teams, broadcasts, treaties,
// incomings, the planet calculator) and the document's view commands.
void RegisterObjectWindows(CGameWindows& games);
void RegisterObjectCommands(CCommandRegistry& commands, CGameWindows& games);
// The star map.
void RegisterMapWindows(CGameWindows& games);
void RegisterMapCommands(CCommandRegistry& commands, CGameWindows& games);
// Makes the turn the game's current one; the map carries its selection over to the same planets there.
void SwitchTurnKeepingMapSelection(CGameWindows& games, CGameParts& document, const S_GAMEKEY& key);
// After a report was imported: the game's map opens the broadcasts window when the turn has broadcasts.
void ShowBroadcastsAfterImport(CGameWindowHost& host);
// The order editor, the order dialogs and the fleets view.
void RegisterOrderWindows(CGameWindows& games);
void RegisterOrderCommands(CCommandRegistry& commands, CGameWindows& games);
// The order docking bar of the frame: the order editor of each open game.
void SetUpOrderBar(CZELKMainFrame& frame, CGameWindows& games);
// The group commands of a groups view of the game: their dialogs, questions and hand-overs.
void JoinGroupOrders(CGroupsView& view, CGameWindowHost& host);
// Every groups, races and ship types table in a window of the game (the window itself or
// the tabs and panes it holds) reaches the game's order dialogs, mail window and ship
// calculator; its groups, planets, routes, bombings and damages show their planets on the game's map,
// and its groups dragged onto that map are sent from there.
void JoinGameTables(QWidget* window, CGameWindowHost& host);
// The fleets table's dialogs, questions and number input in the running program (the fleets
// window and the fleets tab beside the map; each joins its own map hand-overs).
void JoinFleetDialogs(CFleetsView& view);
// Mail, templates and notes.
void RegisterMailWindows(CGameWindows& games);
void RegisterMailCommands(CCommandRegistry& commands, CGameWindows& games);
// A message the transport received: stored in its game's mail before
// anything else, sorted by the mail rules; the game's mail windows reload.
void StoreGameMail(CGameWindows& games, CGameParts& doc, const QByteArray& record);
// A received message of a game that is not here (the player did not make it):
// kept in the program's unfiled mail and filed when the game is opened or made.
void KeepGameMail(CGameWindows& games, const QString& game, const QByteArray& record);
// The game's mail changed on disk (a message reported sent): its mail windows reload.
void ReloadGameMail(CGameWindows& games, CGameParts& doc);
// Every open mail window stores the text its editor holds (before mail is checked or sent).
void SaveMailEditors(CGameWindows& games);
// The state of the game's mail box: 0 nothing, 1 a received message, 2 a new one.
int GameMailState(CGameParts& doc);
// Races another window of the game hands to the mail window to write to
// (the owners of planets, joined with ";"): a new private message to the first.
void WriteGameMailTo(CGameWindowHost& host, const QString& races);
// A hypercast picked on the game's map: a new message in its mail window.
void HypercastFromMap(CGameWindowHost& host, const S_HYPERCASTREQUEST& request);
// The battle simulator, the battle viewer and the calculators.
void RegisterSimulatorWindows(CGameWindows& games);
void RegisterSimulatorCommands(CCommandRegistry& commands, CGameWindows& games);
// The docked ship calculator and the desk calculator in the main window's bars.
void SetUpCalculatorBars(CZELKMainFrame& frame, CGameWindows& games);
// A groups window's simulator sides menu, its ship calculator command and its
// drops on the simulator and the calculators reach those windows of its game.
void JoinGroupsWindow(CGroupsView& view, CGameWindowHost& host);
// A fleets table's simulator commands reach the simulator window of its game.
void JoinFleetsToSimulator(CFleetsView& view, CGameWindowHost& host);
// A ship types window's "to the ship calculator" opens the game's calculator,
// where ships are designed, with the marked types (none: an empty design).
void JoinShipTypesToCalculator(CShipTypesView& view, CGameWindowHost& host);
// A simulator batch macro has run in the game's console (restart: the next batch runs).
void SimulatorBatchDone(CGameWindowHost& host, bool restart);
// The star map's battles go to the battle viewer and the simulator, and its
// picked planets' groups through the add-groups dialog into the simulator.
void JoinMapToSimulator(CZELKView& view, CGameWindowHost& host);
// The console.
void RegisterConsoleWindows(CGameWindows& games);
void RegisterConsoleCommands(CCommandRegistry& commands, CGameWindows& games);
// The frame's hooks the console part serves: hot-key scripts run in the active game.
void FillConsoleHooks(CZELKMainFrame::S_HOOKS& hooks, CGameWindows& games);
// The chat window (one for the program) and the games clean-up of its stored histories.
class CProgramTransportSettings;
class QMainWindow;
void RegisterChatCommands(CCommandRegistry& commands, CGameWindows& games);
// Makes the chat window, hidden, as the frame's child; settings: the program's
// transport settings (null: the chat settings are read from the profile); display:
// the program's fonts and colours.
struct S_APPFOLDERS;
class CDisplaySettings;
class CWindowContexts;
void SetUpChatWindow(CZELKMainFrame& frame, CProgramTransportSettings* settings, const S_APPFOLDERS& folders,
                     CWindowContexts& contexts, const CDisplaySettings& display);
// The chat window of the running frame; null before the frame or after it.
QMainWindow* ChatWindow();
// The frame's hooks the chat serves: the games clean-up lists and deletes the
// histories through the chat window (which proposes the old ones and forgets
// a deleted game's chosen identity).
void FillChatHooks(CZELKMainFrame::S_HOOKS& hooks, const S_APPFOLDERS& folders);
// The filter manager, the colour rules and the desk calculator.
void RegisterToolWindows(CGameWindows& games);
void RegisterToolCommands(CCommandRegistry& commands, CGameWindows& games);
// The web join-request checker over the accounts store, once the transport
// runs (GameSearchTransport.cpp): it belongs to the frame and stops before the transport.
class CAccountsStorage;
void StartWebRequestChecker(CZELKMainFrame& frame, CAccountsStorage& accounts);
// The races frame, graph and history.
void RegisterRacesWindows(CGameWindows& games);
void RegisterRacesCommands(CCommandRegistry& commands, CGameWindows& games);
