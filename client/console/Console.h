#pragma once
// CConsole: the script console of one game, without its window. It keeps the
// screen, the typed command line with its history, the keys typed ahead while
// a command runs, the answers to a script's input requests and the pager of
// long output; and it owns the command thread that interprets the typed lines
// (select, show, savelist, getlist, common, screen, help, "+" and "=") and
// runs the user's procedures and the battle simulator's batch functions.
//
// Threads: every public operation except the IConsoleAccess ones runs on the
// user-interface thread (the thread of the UI queue). The UI thread hands the
// command thread a complete request (the typed line, or a batch run with the
// line as it stood); the command thread never waits for the UI thread: what it
// prints, lists and returns is queued to it in order. So closing never waits
// on a busy user-interface thread. The IConsoleAccess operations are called by
// scripts on the command thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/console/ConsoleGame.h"
#include "client/console/ConsoleHandOvers.h"
#include "client/console/ConsoleLists.h"
#include "client/console/ConsoleMarking.h"
#include "client/console/ConsolePager.h"
#include "client/console/ConsoleScreen.h"
#include "client/foundation/CommandIds.h"
#include "client/foundation/SmartPtr.h"
#include "client/foundation/ViewIds.h"
#include "client/script/ConsoleAccess.h"
#include "client/script/ItemsList.h"
#include "client/script/QueryParser.h"
#include "client/script/statements/Macro.h"
#include "platform/Event.h"

class CProfile;
class IUiQueue;
struct S_SCRIPTCONTEXT;
class CTableCatalog;

// The screen's size as the scripts' thread reads it; the screen itself is the window thread's.
struct S_CONSOLESIZE {
    std::atomic<int> width{CConsoleScreen::kDefaultWidth};
    std::atomic<int> height{CConsoleScreen::kDefaultHeight};
};

class CConsole : public IConsoleAccess {
public:
    enum EMode : int { MODE_COMMAND = 0, MODE_BUSY = 1, MODE_INPUT = 2, MODE_LIST = 3 };
    // Commands of the console window and their default keys.
    enum ECommand : int {
        ID_CONSOLE_STOP = CONSOLECMD::Stop,                 // Ctrl+X
        ID_CONSOLE_BREAK = CONSOLECMD::Break,               // Ctrl+Break
        ID_CONSOLE_NEXT = CONSOLECMD::NextHistoryLine,      // Down
        ID_CONSOLE_PREV = CONSOLECMD::PreviousHistoryLine,  // Up
        // and the standard EDITCMD::Copy (Ctrl+C) and EDITCMD::Paste (Ctrl+V)
    };
    // The console's view command id (its frame and its statements' table id).
    static constexpr int32_t kViewId = VIEWID::Console;

    // What the console asks of its window; any of them may be left empty.
    struct S_WINDOWSIDE {
        std::function<void()> beep;
        // Esc on the command line: the frame is asked to close.
        std::function<void()> closeRequested;
        std::function<void(const S_CELLRECT&)> invalidate;
        std::function<void()> scrolled;
        // The screen size changed (the window resizes itself).
        std::function<void()> resized;
        // The cursor moved (the caret follows).
        std::function<void()> cursorMoved;
    };

    // game: the document the console runs against (may be null: queries and
    // variables are then refused); macros: the program's macros the console
    // calls (they outlive it); ui: the user-interface thread's queue;
    // profile: where the screen size is kept (null: the application's);
    // shutdown: the program's shutdown event, which ends the command thread as Stop() does (null: none).
    // macros and tables: the program's macros and table catalog, which outlive the console.
    CConsole(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, IUiQueue& ui, CProfile* profile = nullptr,
             CEvent* shutdown = nullptr);
    ~CConsole() override;
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    void SetWindowSide(S_WINDOWSIDE side);
    // Reads the size, starts the command thread and shows the first prompt.
    void Start();
    // Stops a running script and the command thread and waits for its end.
    void Stop();

    // ---- the window's side (user-interface thread) ----
    const CConsoleScreen& Screen() const { return m_screen; }
    EMode Mode() const { return m_mode; }
    const std::u16string& CommandLine() const { return m_commandLine; }
    const std::list<std::u16string>& History() const { return m_history; }
    size_t TypeAheadCount() const { return m_typeAhead.size(); }
    // A typed character, repeat times.
    void OnChar(char16_t ch, int repeat = 1);
    void OnCommand(int command);
    // Feeds the text as typed characters.
    void Paste(const std::u16string& text);
    // Marking cells with the mouse, and the marked text for the clipboard.
    CConsoleMarking& Marking() { return m_marking; }
    // A batch run of the simulator: the function macro runs with the context
    // as its argument. False (and a beep) unless the console waits for a command.
    bool Run(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, const std::u16string& macroName);
    // Reads the size from the profile (blanking the screen).
    void Reload();
    // Stores a new size in the profile and makes every open console take it.
    static void SetSizeForAll(int width, int height, CProfile* profile);

    // The current selection and the saved lists (any thread).
    AUTO::CSmartPtr<CItemsList> Selection() const { return m_lists.Selection(); }
    AUTO::CSmartPtr<CItemsList> SavedList(const std::u16string& name) const { return m_lists.Saved(name); }

    // ---- IConsoleAccess (the command thread) ----
    void GetWidth(S_VARIABLE& result) override;
    void GetHeight(S_VARIABLE& result) override;
    void Print(const std::u16string& text) override;
    void Trace(const std::u16string& text) override {}
    void Cls() override;
    void ClearToEndOfScreen() override;
    void ClearToEndOfLine() override;
    bool Input(S_VARIABLE& result, int32_t maxLength, int32_t seconds) override;
    void GetText(S_VARIABLE& result) override;
    void Prompt(const std::u16string& text) override {}

    // The name of the selection's variable in a run's scope.
    static const std::u16string kSelectionVariable;

private:
    // ---- user-interface thread ----
    void ShowPrompt(int row);
    void PromptOnLastRow();
    void CommandChar(char16_t ch, int repeat);
    void InputChar(char16_t ch);
    void StartInput(int limit);
    void Recall(bool older);
    void RedrawPromptLine();
    void StartListing(std::vector<std::u16string> lines, bool showTotal, int total);
    void ShowPage();
    bool RunQuery(AUTO::CSmartPtr<CItemsList> list, const CQueryParser& parser);
    void RunDone(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, bool restart);
    void Beep();
    void CursorMoved();
    // Runs what the command thread queued, in its order.
    void DrainOutbox();

    // ---- command thread ----
    void ThreadProc();
    void DoLine();
    void DoRequest();
    // Queues work for the user-interface thread (dropped once the console is gone).
    void Post(std::function<void(CConsole&)> fn);
    // The line the user-interface thread handed over with the request in hand.
    std::u16string HandedLine() const;
    void PrintText(const QString& text) { Print((text + QStringLiteral("\r\n")).toStdU16String()); }
    void PrintId(int id, const QStringList& args = {});
    // The run's variables; false when the console is stopping.
    bool BindInto(S_SCRIPTCONTEXT& context);
    void BindVariables(VARIABLE_SCOPE& scope);
    void ShowList(std::vector<std::u16string> lines, bool showTotal, int total);
    void CommandScreenSize(const std::u16string& line);
    void CommandExpression(const std::u16string& line);
    void CommandSelect(const std::u16string& line);
    void CommandShow(const std::u16string& line);
    void CommandCommon(const std::u16string& line);
    void CommandSaveList(const std::u16string& line);
    void CommandGetList(const std::u16string& line);
    void CallProcedure(const std::u16string& word);

    IConsoleGame* m_game;
    MACRO_MAP& m_macros;
    CTableCatalog& m_tables;
    IUiQueue& m_ui;
    CProfile* m_profile;
    S_WINDOWSIDE m_side;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::thread m_thread;

    CEvent m_stop = CEvent::ManualReset();
    CEvent* m_shutdown;
    CEvent m_break = CEvent::ManualReset();
    CEvent m_lineReady = CEvent::AutoReset();
    CEvent m_inputDone = CEvent::AutoReset();
    CEvent m_runRequest = CEvent::AutoReset();

    // User-interface thread only.
    CConsoleScreen m_screen;
    EMode m_mode = MODE_BUSY;
    std::u16string m_commandLine;
    std::list<char16_t> m_typeAhead;
    std::list<std::u16string> m_history;
    std::list<std::u16string>::iterator m_recalled = m_history.end();
    int m_inputLimit = -1;
    CConsoleMarking m_marking{m_screen};
    CConsolePager m_pager;
    // Set by the command thread while it works on one line: a listing draws the prompt itself.
    std::atomic<bool> m_listingStarted{false};

    // Shared with the command thread, each under its own lock.
    mutable std::mutex m_inputLock;
    std::u16string m_input;
    std::u16string m_handedLine;  // under m_inputLock
    S_CONSOLESIZE m_size;
    CConsoleLists m_lists;
    CConsoleOutbox m_outbox;
    CConsoleRunRequest m_request;

    // The query parser of the select command (command thread only).
    CQueryParser m_parser;
};
