/*
 * Drives a text console on two threads. The user-interface thread owns the screen, the input mode
 * and the history; Enter stores the typed line under m_inputLock and signals the command thread,
 * which looks up its first word in kCommands or else runs the procedure macro of that name. A
 * macro started through Run takes the same route to DoRequest. What the command thread wants shown
 * travels back as closures through Post, and DrainOutbox runs them where the screen may be
 * touched. ShowPrompt returns the console to MODE_COMMAND after a command or its listing.
 */
#include "client/console/Console.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "client/console/ConsoleListings.h"
#include "client/document/DocumentServices.h"
#include "client/foundation/Log.h"
#include "client/foundation/LogCapture.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/foundation/ThreadWait.h"
#include "client/script/CommonVarAccess.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/ScriptContext.h"
#include "platform/Profile.h"

// The leading control character keeps this name apart from what a user types at the prompt, where
// CommandChar drops characters below 32.
const std::u16string CConsole::kSelectionVariable = u"\u0001current_console_list";

namespace {

// Selects the branch in DoLine. Several words may share one code, and DoLine uses -1, outside this
// range, for a word that is not in the table.
enum ECode : int {
    CODE_HELP = 0,
    CODE_SCREEN = 1,
    CODE_CLS = 2,
    CODE_EXPRESSION = 3,
    CODE_SELECT = 4,
    CODE_END = 5,
    CODE_COMMON = 6,
    CODE_SHOW = 7,
    CODE_SAVELIST = 8,
    CODE_GETLIST = 9,
};

// DoLine compares word with the lower-cased first word of the line, so an entry has to be in lower
// case to be found. The match is on the whole word, which is why each abbreviation needs a row of
// its own.
struct S_COMMANDENTRY {
    const char16_t* word;
    const char16_t* syntax;
    int code;
    int help;  // 0: a second word of a command, left out of the help
};

// In the order the first word is matched and the help is shown.
const S_COMMANDENTRY kCommands[] = {
    {u"?", u"?,help", CODE_HELP, STRID::ConsoleHelpHelp},
    {u"help", u"", CODE_HELP, 0},
    {u"cls", u"cls", CODE_CLS, STRID::ConsoleHelpCls},
    {u"+", u"+", CODE_EXPRESSION, STRID::ConsoleHelpPlus},
    {u"=", u"=", CODE_EXPRESSION, STRID::ConsoleHelpEquals},
    {u"scr", u"scr[een]", CODE_SCREEN, STRID::ConsoleHelpScreen},
    {u"screen", u"", CODE_SCREEN, 0},
    {u"sel", u"sel[ect]", CODE_SELECT, STRID::ConsoleHelpSelect},
    {u"select", u"", CODE_SELECT, 0},
    {u"show", u"show", CODE_SHOW, STRID::ConsoleHelpShow},
    {u"savelist", u"sl,savelist", CODE_SAVELIST, STRID::ConsoleHelpSaveList},
    {u"sl", u"", CODE_SAVELIST, 0},
    {u"getlist", u"gl,getlist", CODE_GETLIST, STRID::ConsoleHelpGetList},
    {u"gl", u"", CODE_GETLIST, 0},
    {u"end", u"end", CODE_END, STRID::ConsoleHelpEnd},
    {u"com", u"com[mon]", CODE_COMMON, STRID::ConsoleHelpCommon},
    {u"common", u"", CODE_COMMON, 0},
};

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t'; }

// Strips line breaks as well as blanks, so "  sel x\r\n" gives "sel x". Text with nothing else in
// it gives an empty string, as b stops at e.
std::u16string Trimmed(const std::u16string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (IsBlank(text[b]) || text[b] == u'\r' || text[b] == u'\n')) ++b;
    while (e > b && (IsBlank(text[e - 1]) || text[e - 1] == u'\r' || text[e - 1] == u'\n')) --e;
    return text.substr(b, e - b);
}

std::u16string LeftTrimmed(const std::u16string& text) {
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    return text.substr(b);
}

// Goes through QString so that letters outside ASCII are folded too.
std::u16string Lower(const std::u16string& text) { return QString::fromStdU16String(text).toLower().toStdU16String(); }

// The blank-separated words of a line.
std::vector<std::u16string> Words(const std::u16string& line) {
    std::vector<std::u16string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t b = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // Blanks at the end of the line leave i equal to b, and no empty word is added: "sl  a "
        // gives "sl" and "a".
        if (i > b) words.push_back(line.substr(b, i - b));
    }
    return words;
}

// The live consoles of the program (user-interface thread): a size change reaches them all.
std::set<CConsole*>& LiveConsoles() {
    // Holds plain pointers, kept valid by the constructor adding the console and the destructor
    // removing it.
    static std::set<CConsole*> consoles;
    return consoles;
}

const QString kSettings = QStringLiteral("Settings");
const QString kWidthKey = QStringLiteral("ConsoleWidth");
const QString kHeightKey = QStringLiteral("ConsoleHeight");

// "The column %s is not among the selected ones: select it too."
constexpr int kColumnNotSelectedText = 40447;

// A column name the user wrote in an expression: in braces (a column
// reference) or bare, as a plain word that is neither a call, a member path
// nor inside a string literal.
struct S_NAMEUSED {
    std::u16string name;
    bool braced = false;
};

// std::isalnum is asked about ASCII characters only, as its argument must fit an unsigned char;
// the rest is left to Qt.
bool IsNameChar(char16_t ch) {
    return ch == u'_' || (ch < 0x80 ? std::isalnum(int(ch)) != 0 : QChar(ch).isLetterOrNumber());
}

// Collects the names in order of appearance, duplicates included. For example
// {Price}*2+Qty+abs(x)+a.b+"Qty" gives Price as braced, then Qty and x as bare: 2 is a number, abs
// a call, a.b a path, and the last Qty lies in a string.
std::vector<S_NAMEUSED> NamesUsed(const std::u16string& text) {
    std::vector<S_NAMEUSED> names;
    for (size_t i = 0; i < text.size();) {
        const char16_t ch = text[i];
        if (ch == u'"') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal. An unclosed literal swallows the rest of the text.
            for (++i; i < text.size() && text[i] != u'"'; ++i)
                if (text[i] == u'\\') ++i;
            ++i;
        } else if (ch == u'{') {
            const size_t end = text.find(u'}', i + 1);
            // Without a closing brace the scan ends here and the names found so far are returned.
            if (end == std::u16string::npos) break;
            names.push_back({Trimmed(text.substr(i + 1, end - i - 1)), true});
            i = end + 1;
        } else if (IsNameChar(ch)) {
            // Dots are taken into the word, so that a.b or 2.5 is judged as a whole instead of
            // yielding its parts as names.
            size_t end = i;
            while (end < text.size() && (IsNameChar(text[end]) || text[end] == u'.')) ++end;
            size_t next = end;
            while (next < text.size() && (text[next] == u' ' || text[next] == u'\t')) ++next;
            const std::u16string word = text.substr(i, end - i);
            const bool number = std::isdigit(int(ch < 0x80 ? ch : 0)) != 0;
            // The blanks skipped above allow for "abs (x)". An opening square bracket rules the
            // word out in the same way as a parenthesis.
            const bool call = next < text.size() && (text[next] == u'(' || text[next] == u'[');
            if (!number && !call && word.find(u'.') == std::u16string::npos) names.push_back({word, false});
            i = end;
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace

CConsole::CConsole(IConsoleGame* game, MACRO_MAP& macros, CTableCatalog& tables, IUiQueue& ui, CProfile* profile,
                   CEvent* shutdown)
    : m_game(game),
      m_macros(macros),
      m_tables(tables),
      m_ui(ui),
      m_profile(profile),
      m_shutdown(shutdown ? shutdown : &m_stop) {
    // m_shutdown is never null: with no event given, m_stop takes its place, so the waits and the
    // IsSet checks need no test for it.
    LiveConsoles().insert(this);
}

// The thread has to be joined first, since it may post until then. Clearing m_alive afterwards
// makes a wake-up still waiting in the queue do nothing instead of reaching a destroyed console.
CConsole::~CConsole() {
    Stop();
    m_alive->store(false);
    LiveConsoles().erase(this);
}

void CConsole::SetWindowSide(S_WINDOWSIDE side) {
    m_side = std::move(side);
    // The callbacks are copied from m_side because side has been moved from by now.
    m_screen.SetListener({m_side.invalidate, m_side.scrolled});
}

// Does nothing while a thread is already there. Reload comes before the thread so that scripts
// find m_size filled in.
void CConsole::Start() {
    if (m_thread.joinable()) return;
    Reload();
    // Stop leaves this event set, and a restarted thread would return from its first wait.
    m_stop.Reset();
    m_thread = std::thread([this] { ThreadProc(); });
    PromptOnLastRow();
}

void CConsole::Stop() {
    // Running macros and expressions are given m_break, not m_stop, so both events are needed to
    // end whatever the thread is doing.
    m_break.Set();
    m_stop.Set();
    // The command thread's blocking calls give up on the stop event, so this
    // join never waits for the user-interface thread it runs on.
    if (m_thread.joinable()) m_thread.join();
}

// ---------------------------------------------------------------------------
// The window's side
// ---------------------------------------------------------------------------

void CConsole::Beep() {
    if (m_side.beep) m_side.beep();
}

void CConsole::CursorMoved() {
    if (m_side.cursorMoved) m_side.cursorMoved();
}

// Starts a new, empty command line: the prompt is ">" while there is a selection and ":"
// otherwise. Keys typed ahead that no Input call took are dropped here.
void CConsole::ShowPrompt(int row) {
    m_mode = MODE_COMMAND;
    // Output that did not end its line is scrolled up first, so the prompt does not overwrite it.
    if (m_screen.CursorColumn() != 0) m_screen.Scroll();
    m_screen.SetCursor(0, row);
    m_screen.SetPromptRow(m_screen.CursorRow());
    m_screen.PutChar(Selection().Get() ? u'>' : u':');
    m_commandLine.clear();
    m_typeAhead.clear();
    CursorMoved();
}

void CConsole::PromptOnLastRow() {
    // When a prompt is already up, a late call must not wipe the line being typed.
    if (m_mode != MODE_COMMAND) ShowPrompt(m_screen.Height() - 1);
}

// Routes a key by mode. While a command runs, keys wait in m_typeAhead for a later Input call;
// while a listing is shown, any key brings the next page and is itself discarded.
void CConsole::OnChar(char16_t ch, int repeat) {
    repeat = std::max(repeat, 1);
    switch (m_mode) {
        case MODE_COMMAND:
            CommandChar(ch, repeat);
            break;
        case MODE_BUSY:
            for (int i = 0; i < repeat; ++i) m_typeAhead.push_back(ch);
            break;
        case MODE_INPUT:
            // The mode is tested again for each repeat because InputChar may finish the input, on
            // Enter or at the length limit; the repeats left over are dropped.
            for (int i = 0; i < repeat && m_mode == MODE_INPUT; ++i) InputChar(ch);
            break;
        case MODE_LIST:
            ShowPage();
            break;
    }
    CursorMoved();
}

void CConsole::CommandChar(char16_t ch, int repeat) {
    switch (ch) {
        case u'\b':
            if (m_commandLine.empty()) {
                Beep();
                return;
            }
            m_commandLine.pop_back();
            m_screen.BackSpace();
            return;
        case u'\r':
            if (m_commandLine.empty()) {
                m_recalled = m_history.end();
                return;
            }
            m_screen.NewLine();
            // A recalled entry moves to the end instead of appearing twice, and takes any edits
            // along: with a, b, c in the history, recalling b and pressing Enter leaves a, c, b.
            // Erasing invalidates m_recalled, so it is set to end() again below.
            if (m_recalled != m_history.end()) m_history.erase(m_recalled);
            m_history.push_back(m_commandLine);
            m_recalled = m_history.end();
            m_mode = MODE_BUSY;
            {
                std::lock_guard lock(m_inputLock);
                m_handedLine = m_commandLine;
            }
            // Signalled last, as the command thread reads m_handedLine as soon as it wakes.
            m_lineReady.Set();
            return;
        case 27:
            if (m_side.closeRequested) m_side.closeRequested();
            return;
        default:
            if (ch < 32) return;
            for (int i = 0; i < repeat; ++i) {
                m_screen.PutChar(ch);
                m_commandLine.push_back(ch);
            }
    }
}

// Takes m_inputLock because Input reads m_input on the command thread. The mode goes back to busy
// before m_inputDone is set, so later keys are typed ahead rather than added to finished input.
void CConsole::InputChar(char16_t ch) {
    std::lock_guard lock(m_inputLock);
    if (ch == u'\b') {
        if (!m_input.empty()) {
            m_input.pop_back();
            m_screen.BackSpace();
        }
        return;
    }
    if (ch == u'\r') {
        m_mode = MODE_BUSY;
        m_inputDone.Set();
        return;
    }
    m_input.push_back(ch);
    m_screen.PutChar(ch);
    // A limit of 3 ends the input at the third character without Enter, and a limit of 0 at the
    // first one. A negative limit leaves only Enter to end it.
    if (m_inputLimit >= 0 && int(m_input.size()) >= m_inputLimit) {
        m_mode = MODE_BUSY;
        m_inputDone.Set();
    }
}

// Runs on the user-interface thread for a script waiting in Input. Must not be called with
// m_inputLock held, since InputChar locks it.
void CConsole::StartInput(int limit) {
    if (m_mode != MODE_BUSY) return;
    m_mode = MODE_INPUT;
    m_inputLimit = limit;
    if (limit != 0) m_screen.PutChar(u'?');
    // Keys typed ahead are used first, and those behind the end of the input stay queued: "ab",
    // Enter, "cd" with no limit answers "ab" and keeps "cd" for the next Input.
    while (!m_typeAhead.empty() && m_mode == MODE_INPUT) {
        const char16_t ch = m_typeAhead.front();
        m_typeAhead.pop_front();
        InputChar(ch);
    }
    CursorMoved();
}

// Clears from the prompt row down, so a command that wrapped onto further rows goes too. The
// cursor is then in column 0, and ShowPrompt does not scroll.
void CConsole::RedrawPromptLine() {
    m_screen.SetCursor(0, m_screen.PromptRow());
    m_screen.ClearToEndOfScreen();
    ShowPrompt(m_screen.PromptRow());
}

// m_recalled at end() means that nothing is recalled. With a and b in the history, going older
// gives b, then a, then a beep; going newer from a gives b, then a beep, as there is no step past
// the newest entry.
void CConsole::Recall(bool older) {
    if (older) {
        if (m_history.empty() || m_recalled == m_history.begin()) {
            Beep();
            return;
        }
        m_recalled = std::prev(m_recalled);
    } else {
        if (m_recalled == m_history.end() || std::next(m_recalled) == m_history.end()) {
            Beep();
            return;
        }
        ++m_recalled;
    }
    RedrawPromptLine();
    // Filled only after the redraw, because ShowPrompt empties m_commandLine.
    m_commandLine = *m_recalled;
    for (char16_t ch : m_commandLine) m_screen.PutChar(ch);
    CursorMoved();
}

void CConsole::OnCommand(int command) {
    switch (command) {
        case ID_CONSOLE_PREV:
            Recall(true);
            break;
        case ID_CONSOLE_NEXT:
            Recall(false);
            break;
        case ID_CONSOLE_STOP:
            if (m_mode == MODE_LIST) {
                m_pager.Clear();
                PromptOnLastRow();
            } else {
                // A recalled entry that was dropped is no longer the one Enter replaces.
                m_recalled = m_history.end();
                RedrawPromptLine();
            }
            break;
        case ID_CONSOLE_BREAK:
            // Only raises the event: a script's Input call, a macro or an expression ends on it,
            // and the prompt returns by way of ThreadProc.
            m_break.Set();
            break;
        default:
            break;
    }
}

// A carriage return in the text acts as Enter: once it hands over a line, the characters behind it
// are typed ahead.
void CConsole::Paste(const std::u16string& text) {
    for (char16_t ch : text) OnChar(ch, 1);
}

// Accepted only at the prompt, so a macro cannot start while another command or a listing is under
// way; otherwise it beeps and returns false.
bool CConsole::Run(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, const std::u16string& macroName) {
    if (m_mode != MODE_COMMAND || !request.Get()) {
        Beep();
        return false;
    }
    m_screen.NewLine();
    m_mode = MODE_BUSY;
    {
        std::lock_guard lock(m_inputLock);
        // Lets the macro's GetText see what stood on the command line when it was started.
        m_handedLine = m_commandLine;
    }
    m_request.Set(request, macroName);
    m_runRequest.Set();
    CursorMoved();
    return true;
}

// The console's own profile goes before the program's, and with neither the default size is used.
void CConsole::Reload() {
    CProfile* profile = m_profile ? m_profile : CProfile::App();
    int width = CConsoleScreen::kDefaultWidth, height = CConsoleScreen::kDefaultHeight;
    if (profile) {
        width = profile->GetInt(kSettings, kWidthKey, width);
        height = profile->GetInt(kSettings, kHeightKey, height);
    }
    m_screen.Resize(width, height);
    // Read back from the screen rather than from the profile, so that scripts see the size Resize
    // really set.
    m_size.width = m_screen.Width();
    m_size.height = m_screen.Height();
    if (m_side.resized) m_side.resized();
    CursorMoved();
}

// Stores the clamped size before reloading, since each console's Reload reads it from its profile.
// Without a profile argument the program's profile is used.
void CConsole::SetSizeForAll(int width, int height, CProfile* profile) {
    if (!profile) profile = CProfile::App();
    if (profile) {
        profile->WriteInt(kSettings, kWidthKey, CConsoleScreen::ClampWidth(width));
        profile->WriteInt(kSettings, kHeightKey, CConsoleScreen::ClampHeight(height));
    }
    for (CConsole* console : LiveConsoles()) {
        // A console with a profile of its own reads the size from there.
        if (console->m_profile && console->m_profile != profile) {
            console->m_profile->WriteInt(kSettings, kWidthKey, CConsoleScreen::ClampWidth(width));
            console->m_profile->WriteInt(kSettings, kHeightKey, CConsoleScreen::ClampHeight(height));
        }
        console->Reload();
    }
}

void CConsole::StartListing(std::vector<std::u16string> lines, bool showTotal, int total) {
    m_pager.Start(std::move(lines), showTotal, total);
    m_mode = MODE_LIST;
    ShowPage();
}

// Draws the first page for StartListing and a further one for each key. A false answer from the
// pager ends the listing and brings back the prompt.
void CConsole::ShowPage() {
    if (m_pager.ShowPage(m_screen)) {
        CursorMoved();
        return;
    }
    PromptOnLastRow();
}

// The console's own entries are written after the game's, so they replace anything bound to the
// same names. The selection variable is bound only while there is a selection.
void CConsole::BindVariables(VARIABLE_SCOPE& scope) {
    if (m_game) m_game->FillScriptContext(scope);
    scope[u"console"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IConsoleAccess*>(this)));
    AUTO::CSmartPtr<CItemsList> selection = Selection();
    if (selection.Get()) scope[kSelectionVariable] = S_VARIABLE(static_cast<IBasicAccess*>(selection.Get()));
}

void CConsole::RunDone(const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, bool restart) {
    if (m_game && request.Get()) m_game->SimulatorRunDone(*request.Get(), restart);
}

// ---------------------------------------------------------------------------
// IConsoleAccess: called by scripts on the command thread
// ---------------------------------------------------------------------------

void CConsole::GetWidth(S_VARIABLE& result) { result = S_VARIABLE(float(m_size.width.load())); }
// Reads the atomic copy in m_size, so the command thread does not touch m_screen.
void CConsole::GetHeight(S_VARIABLE& result) { result = S_VARIABLE(float(m_size.height.load())); }

void CConsole::Print(const std::u16string& text) {
    // The text is captured by value, as the closure runs after this call may have returned.
    Post([text](CConsole& c) {
        c.m_screen.Print(text);
        c.CursorMoved();
    });
}

void CConsole::Cls() {
    Post([](CConsole& c) {
        c.m_screen.Cls();
        c.CursorMoved();
    });
}

void CConsole::ClearToEndOfScreen() {
    Post([](CConsole& c) { c.m_screen.ClearToEndOfScreen(); });
}

void CConsole::ClearToEndOfLine() {
    Post([](CConsole& c) { c.m_screen.ClearToEndOfLine(); });
}

// Blocks the command thread until the input is done, the time is up, or another event comes first;
// in those other cases it returns false and leaves result unchanged. Negative seconds wait without
// limit, and 5 becomes 5000.
bool CConsole::Input(S_VARIABLE& result, int32_t maxLength, int32_t seconds) {
    // Reset before StartInput is posted: a signal left from an earlier input would end this wait
    // at once.
    m_inputDone.Reset();
    {
        std::lock_guard lock(m_inputLock);
        m_input.clear();
    }
    Post([maxLength](CConsole& c) { c.StartInput(maxLength); });
    const uint32_t timeout = seconds < 0 ? INFINITE_WAIT : uint32_t(seconds) * 1000u;
    // The order of the events gives the index tested below: 2 is a new command line and 3 the
    // finished input.
    const int which = CEvent::WaitForAny({&m_stop, &m_break, &m_lineReady, &m_inputDone}, timeout);
    if (which == 3) {
        std::lock_guard lock(m_inputLock);
        result.SetText(m_input);
        return true;
    }
    // A line typed meanwhile ends the wait but is not lost: it runs after the script.
    if (which == 2) m_lineReady.Set();
    return false;
}

void CConsole::GetText(S_VARIABLE& result) { result.SetText(HandedLine()); }

std::u16string CConsole::HandedLine() const {
    std::lock_guard lock(m_inputLock);
    return m_handedLine;
}

// ---------------------------------------------------------------------------
// The command thread
// ---------------------------------------------------------------------------

// The work waits in the console's own out-box and the UI queue carries one
// wake-up per batch: a script that prints in a tight loop neither floods the
// event loop nor waits for it, and the UI thread takes all it printed at once.
void CConsole::Post(std::function<void(CConsole&)> fn) {
    // Add answers false when a wake-up is already on its way, and the work then goes along with
    // that batch.
    if (!m_outbox.Add(std::move(fn))) return;
    // The closure holds its own share of the flag, so it can test it even after the console is
    // gone. The destructor runs on the same thread, so the flag cannot change between the test and
    // the drain.
    std::shared_ptr<std::atomic<bool>> alive = m_alive;
    m_ui.Post([this, alive] {
        if (alive->load()) DrainOutbox();
    });
}

void CConsole::DrainOutbox() {
    for (auto& fn : m_outbox.Take()) fn(*this);
}

void CConsole::PrintId(int id, const QStringList& args) { PrintText(CStringTable::Format(id, args)); }

// Runs one command or request per turn until stop or shutdown, which come first in the wait list
// and so have the indexes below 2.
void CConsole::ThreadProc() {
    for (;;) {
        const int which = CEvent::WaitForAny({m_shutdown, &m_stop, &m_lineReady, &m_runRequest});
        if (which < 2) return;
        // Cleared for each command and set by ShowList. The prompt is posted only if it stays
        // false, as a listing brings up the prompt itself when it ends.
        m_listingStarted = false;
        try {
            if (which == 2)
                DoLine();
            else
                DoRequest();
        } catch (const std::exception& e) {
            // An exception leaving the thread function would end the whole program; here it is
            // logged, and the loop goes on to the prompt.
            WriteLog(QStringLiteral("! Unhandled exception in the console's command thread: ") +
                     QString::fromUtf8(e.what()));
        } catch (...) {
            WriteLog(QStringLiteral("! Unhandled exception in the console's command thread"));
        }
        if (m_stop.IsSet() || m_shutdown->IsSet()) return;
        if (!m_listingStarted) Post([](CConsole& c) { c.PromptOnLastRow(); });
    }
}

// Hands the lines to the user-interface thread, which pages through them on its own while the
// command thread returns to its wait.
void CConsole::ShowList(std::vector<std::u16string> lines, bool showTotal, int total) {
    Post([lines = std::move(lines), showTotal, total](CConsole& c) mutable {
        c.StartListing(std::move(lines), showTotal, total);
    });
    m_listingStarted = true;
}

// Bound on the command thread: the document's variables and the selection are
// read under their own locks, as the select command's query reads the rows.
bool CConsole::BindInto(S_SCRIPTCONTEXT& context) {
    BindVariables(context.m_scope);
    // False once a stop or shutdown is asked for, so that callers leave before they run anything.
    return !m_stop.IsSet() && !m_shutdown->IsSet();
}

// Splits off the first word and runs its command. "Sel Race" matches "sel" through the lower-cased
// word, while CallProcedure gets the word as typed.
void CConsole::DoLine() {
    const std::u16string line = Trimmed(HandedLine());
    const size_t blank = line.find_first_of(u" \t");
    // For a line of one word blank is npos, and substr returns the whole line.
    const std::u16string word = line.substr(0, blank);
    const std::u16string lowerWord = Lower(word);
    int code = -1;
    for (const auto& entry : kCommands)
        if (lowerWord == entry.word) {
            code = entry.code;
            break;
        }
    switch (code) {
        case CODE_HELP:
            // Built on the user-interface thread, because the layout needs the screen's width.
            Post([](CConsole& c) {
                std::vector<ConsoleListings::S_HELPENTRY> entries;
                for (const auto& entry : kCommands)
                    if (entry.help) entries.push_back({entry.syntax, CStringTable::Get(entry.help).toStdU16String()});
                for (const auto& text : ConsoleListings::HelpLines(entries, c.m_screen.Width())) c.m_screen.Print(text);
                c.CursorMoved();
            });
            break;
        case CODE_SCREEN:
            CommandScreenSize(line);
            break;
        case CODE_CLS:
            Post([](CConsole& c) { c.m_screen.Cls(); });
            break;
        case CODE_EXPRESSION:
            CommandExpression(line);
            break;
        case CODE_SELECT:
            CommandSelect(line);
            break;
        case CODE_END:
            m_lists.SetSelection({});
            break;
        case CODE_COMMON:
            CommandCommon(line);
            break;
        case CODE_SHOW:
            CommandShow(line);
            break;
        case CODE_SAVELIST:
            CommandSaveList(line);
            break;
        case CODE_GETLIST:
            CommandGetList(line);
            break;
        default:
            CallProcedure(word);
            break;
    }
}

void CConsole::CommandScreenSize(const std::u16string& line) {
    std::string narrow;
    // sscanf reads narrow characters, so anything outside ASCII becomes a question mark, which
    // matches no digit.
    for (char16_t ch : line) narrow.push_back(ch < 0x80 ? char(ch) : '?');
    int width = 0, height = 0;
    // Skips the command word and accepts any single character between the numbers: "scr 80x25" and
    // "scr 80 25" both give 80 and 25, but in "scr 80 x 25" the blank is that character, the x
    // stops the scan, and the message is printed.
    if (std::sscanf(narrow.c_str(), "%*s %d%*c%d", &width, &height) == 2 && width > 0 && height > 0)
        Post([width, height](CConsole& c) { SetSizeForAll(width, height, c.m_profile); });
    else
        PrintId(STRID::ConsoleBadScreenSize);
}

// Evaluates the text once per selected item, listing the values for "=" and adding them up for
// "+". Without a selection "=" evaluates once, and "+" is refused.
void CConsole::CommandExpression(const std::u16string& line) {
    // The line is not empty here, as DoLine matched "+" or "=" as its first word.
    const bool sum = line[0] == u'+';
    const std::u16string text = LeftTrimmed(line.substr(1));
    if (text.empty()) return;
    AUTO::CSmartPtr<CItemsList> list = Selection();
    if (sum && !list.Get()) {
        PrintId(STRID::ConsoleNoSelection);
        return;
    }
    S_SCRIPTCONTEXT context;
    const int32_t tableId = list.Get() ? list->m_tableId : context.m_tableId;
    S_COMPILEDEXPRESSION expression;
    expression.SetExpression(&m_tables, text, tableId, true);
    if (!expression.IsCompiled()) {
        PrintText(expression.m_message);
        return;
    }
    if (!BindInto(context)) return;
    // Over a selection the items hold only the selected columns: a column the
    // expression names, in braces or as a plain word (which reads the item's
    // value of that column), must be one of them, or every item would read 0.
    std::vector<std::pair<std::u16string, int>> bare;  // typed name, cell index
    if (list.Get()) {
        std::vector<std::pair<int, std::u16string>> selected;
        list->GetColumns(selected);
        const CTableHeader header = m_tables.FindHeader(tableId);
        for (const S_NAMEUSED& used : NamesUsed(text)) {
            // A plain word that is a run variable or a system variable keeps its meaning.
            if (!used.braced && (context.m_scope.contains(used.name) ||
                                 ScriptVocabulary::Variables().contains(
                                     QString::fromStdU16String(used.name).toLower().toStdU16String())))
                continue;
            const QString name = WStringToCString(used.name);
            const auto column = std::find_if(header.m_columns.begin(), header.m_columns.end(), [&](const auto& c) {
                return c.m_name.compare(name, Qt::CaseInsensitive) == 0;
            });
            // Leaves unknown names to the evaluation.
            if (column == header.m_columns.end()) continue;  // not a column: a variable, or an unknown column reference
            const auto taken = std::find_if(selected.begin(), selected.end(),
                                            [&](const auto& s) { return s.first == column->m_cellIndex; });
            if (taken == selected.end()) {
                PrintId(kColumnNotSelectedText, {column->m_name});
                return;
            }
            // Kept in the spelling the user typed, which may differ in case from the header's; the
            // loop over the items binds each value under this name.
            if (!used.braced) bare.emplace_back(used.name, column->m_cellIndex);
        }
    }
    if (!list.Get()) {
        CTableItem row;
        // An error while it runs goes to the program log; the user typed the
        // line here, so it is said here too rather than as an empty line.
        CLogCapture errors;
        const QString value =
            WStringToCString(expression.EvaluateToString(context.m_stack, &row, tableId, &m_break, &context.m_scope));
        // Captured errors are shown only when the value is empty; any other value is printed as it
        // is.
        if (value.isEmpty() && !errors.Lines().isEmpty()) {
            for (const QString& line : errors.Lines()) PrintText(line);
            return;
        }
        PrintText(value);
        return;
    }
    double total = 0;
    std::vector<std::u16string> lines;
    CTableItem row;
    while (list->StoreNext(row)) {
        for (const auto& [name, cell] : bare) context.m_scope[name] = S_VARIABLE(row.GetCell(cell));
        const std::u16string value =
            expression.EvaluateToString(context.m_stack, &row, tableId, &m_break, &context.m_scope);
        if (sum)
            total += QString::fromStdU16String(value).toDouble();
        else
            lines.push_back(value);
        // A fresh row keeps cells of this item from showing up in the next one.
        row = CTableItem();
        if (m_stop.IsSet()) return;
    }
    if (sum)
        PrintText(QString::number(total, 'f', 2));
    else
        ShowList(std::move(lines), false, 0);
}

// The previous selection does not outlast this command: a failure or a named target clears it, and
// success without a target replaces it.
void CConsole::CommandSelect(const std::u16string& line) {
    if (!m_parser.Parse(m_tables, line, true)) {
        m_lists.SetSelection({});
        PrintText(m_parser.m_error);
        return;
    }
    AUTO::CSmartPtr<CItemsList> list;
    list.Attach(new CItemsList(m_tables.Header(m_parser.m_tableId), m_parser.m_columns));
    list->m_tableId = m_parser.m_tableId;
    const S_COMPILEDEXPRESSION* condition =
        m_parser.m_condition.m_program.empty() || !m_parser.m_condition.IsCompiled() ? nullptr : &m_parser.m_condition;
    // The query runs here, not on the user-interface thread: the document
    // locks its data itself, and a large table must not freeze the window.
    if (!m_game || !m_game->RunQuery(m_parser.m_tableId, condition, list)) {
        m_lists.SetSelection({});
        PrintId(STRID::RaceNotInGameData);
        return;
    }
    const QString count = QString::number(list->Size());
    if (!m_parser.m_target.empty()) {
        m_lists.SetSelection({});
        m_lists.Save(m_parser.m_target, list);
        PrintId(STRID::ConsoleSelectedInto, {count, WStringToCString(m_parser.m_target)});
    } else {
        m_lists.SetSelection(list);
        PrintId(STRID::ConsoleSelected, {count});
    }
}

// Lays the selection out in blocks sized to the screen, each with its own headers, and shows them
// as one listing. Names after the command choose the columns; without them all the selection's
// columns are used.
void CConsole::CommandShow(const std::u16string& line) {
    AUTO::CSmartPtr<CItemsList> list = Selection();
    if (!list.Get()) {
        PrintId(STRID::ConsoleNoSelection);
        return;
    }
    // 4 is the length of "show", the only word for this command; a bare "show" gives no names.
    std::vector<std::u16string> names = Words(line.size() > 4 ? line.substr(4) : std::u16string());
    std::vector<std::pair<int, std::u16string>> columns;
    if (names.empty())
        list->GetColumns(columns);
    else
        list->SelectColumns(names, columns);

    S_SCRIPTCONTEXT context;
    if (!BindInto(context)) return;
    auto it = context.m_scope.find(u"console");
    IConsoleAccess* console =
        it == context.m_scope.end() ? nullptr : dynamic_cast<IConsoleAccess*>(it->second.GetObject());
    if (!console) {
        PrintId(STRID::RaceNotInGameData);
        return;
    }
    S_VARIABLE v;
    console->GetHeight(v);
    const int height = int(std::lround(v.GetNumber()));
    console->GetWidth(v);
    const int width = int(std::lround(v.GetNumber()));
    // Below 5 the block size of height - 4 would be 0 or wrap around, and no block would ever
    // count as full. A height of 25 gives 21 rows per block.
    if (height < 5) return;

    std::vector<std::u16string> headers;
    for (const auto& [index, name] : columns) headers.push_back(name);
    const size_t blockRows = size_t(height - 4);
    std::vector<std::u16string> lines;
    std::vector<std::vector<std::u16string>> block;
    auto flush = [&] {
        // With 42 items and 21 rows per block the loop has already flushed both blocks, so the
        // last call must not add headers with no rows.
        if (block.empty()) return;
        for (auto& l : ConsoleListings::ShowBlock(headers, block, width)) lines.push_back(std::move(l));
        block.clear();
    };
    S_VARIABLE item(VK_MAP);
    QString error;
    while (list->ReadNext(item, error)) {
        std::vector<std::u16string> row;
        for (const auto& name : headers) {
            auto found = item.GetPairs().find(name);
            // A column the item has no value for becomes an empty cell, which keeps the row in
            // step with the headers.
            row.push_back(found == item.GetPairs().end() ? std::u16string() : found->second);
        }
        block.push_back(std::move(row));
        // item is reused, and values left in it would pass for those of the next item.
        item.GetPairs().clear();
        if (block.size() == blockRows) flush();
        if (m_stop.IsSet()) return;
    }
    // A read error discards the lines gathered so far and shows only the message.
    if (!error.isEmpty()) {
        PrintText(error);
        return;
    }
    flush();
    ShowList(std::move(lines), true, int(list->Size()));
}

void CConsole::CommandCommon(const std::u16string& line) {
    const std::vector<std::u16string> words = Words(line);
    if (words.size() < 2) {
        PrintId(STRID::ConsoleCommonUsage);
        return;
    }
    S_SCRIPTCONTEXT context;
    if (!BindInto(context)) return;
    auto object = [&](const char16_t* name) -> IBasicAccess* {
        auto it = context.m_scope.find(name);
        return it == context.m_scope.end() ? nullptr : it->second.GetObject();
    };
    ICommonVarAccess* common = dynamic_cast<ICommonVarAccess*>(object(u"common"));
    const std::u16string verb = Lower(words[1]);
    // Only print needs the console, for its size, so clear works without one.
    IConsoleAccess* console = verb == u"print" ? dynamic_cast<IConsoleAccess*>(object(u"console")) : nullptr;
    if (!common || (verb == u"print" && !console)) {
        PrintId(STRID::RaceNotInGameData);
        return;
    }
    if (verb == u"print") {
        S_VARIABLE v;
        console->GetWidth(v);
        const int width = int(std::lround(v.GetNumber()));
        console->GetHeight(v);
        const int height = int(std::lround(v.GetNumber()));
        // With a name the variables of that group are listed, without one the names of the groups.
        if (words.size() > 2) {
            VARIABLE_SCOPE group;
            common->GetGroup(words[2], group);
            std::vector<std::pair<std::u16string, std::u16string>> variables;
            for (auto& [name, value] : group) {
                S_VARIABLE copy = value;
                variables.emplace_back(name, copy.GetString());
            }
            ShowList(ConsoleListings::GroupLines(variables, width), true, int(variables.size()));
        } else {
            std::vector<std::u16string> names;
            common->EnumCommon([](const std::u16string& groupName, const VARIABLE_SCOPE&,
                                  std::vector<std::u16string>& list) { list.push_back(groupName); },
                               names);
            ShowList(ConsoleListings::NameColumns(names, width, height), true, int(names.size()));
        }
    } else if (verb == u"clear") {
        // Without a name this clears all the groups, not just one.
        if (words.size() > 2)
            common->Remove(words[2]);
        else
            common->Clear();
    } else {
        PrintId(STRID::ConsoleCommonUsage);
    }
}

// Moves the selection to a named list, so none is left afterwards and the prompt goes back to ":".
void CConsole::CommandSaveList(const std::u16string& line) {
    const std::vector<std::u16string> words = Words(line);
    if (words.size() < 2) {
        PrintId(STRID::ConsoleNoListName);
        return;
    }
    AUTO::CSmartPtr<CItemsList> list = Selection();
    if (!list.Get()) {
        PrintId(STRID::ConsoleNoSelection);
        return;
    }
    // The local pointer keeps the list alive after the selection lets go of it.
    m_lists.SetSelection({});
    m_lists.Save(words[1], list);
    PrintId(STRID::ConsoleListSaved, {QString::number(list->Size()), WStringToCString(words[1])});
}

void CConsole::CommandGetList(const std::u16string& line) {
    const std::vector<std::u16string> words = Words(line);
    if (words.size() < 2) {
        PrintId(STRID::ConsoleNoGetListName);
        return;
    }
    // Dropped before the lookup, so an unknown name leaves the console without a selection.
    m_lists.SetSelection({});
    AUTO::CSmartPtr<CItemsList> list = SavedList(words[1]);
    if (list.Get()) {
        m_lists.SetSelection(list);
        PrintId(STRID::ConsoleListTaken, {QString::number(list->Size()), WStringToCString(words[1])});
    } else {
        PrintId(STRID::ConsoleNoSuchList, {WStringToCString(words[1])});
    }
}

namespace {

// A copy of the macro of that name, compiled (and then saved) when it needed
// it. Holds the map's lock only meanwhile, never while the copy runs.
enum class ETake { Missing, Failed, Ready };
ETake TakeMacro(MACRO_MAP& macros, CTableCatalog& tables, const std::u16string& name, int32_t kind, S_MACRO& macro,
                QString& message) {
    CObjectLock lock(&macros);
    auto it = macros.Value().find(S_MACRO::Key(name));
    if (it == macros.Value().end()) return ETake::Missing;
    macro = it->second;
    // The kind is known for sure only once the header line is compiled.
    const bool wasCompiled = !macro.m_needsCompile;
    // The compile result is checked before the kind, so a macro of the wrong kind that does not
    // compile is reported with its compile message.
    message = macro.Compile(tables);
    if (!macro.m_compiled) return ETake::Failed;
    // The wrong kind counts as missing: typing a function's name at the prompt says there is no
    // such procedure. This comes before Save, so such a macro is not written back.
    if (macro.m_kind != kind) return ETake::Missing;
    if (!wasCompiled) macro.Save();
    return ETake::Ready;
}

}  // namespace

void CConsole::CallProcedure(const std::u16string& word) {
    // A break requested while nothing ran is still set and would stop this run at its start.
    m_break.Reset();
    S_MACRO macro;
    QString message;
    switch (TakeMacro(m_macros, m_tables, word, S_MACRO::KIND_PROCEDURE, macro, message)) {
        case ETake::Missing:
            PrintId(STRID::ConsoleNoSuchProcedure, {WStringToCString(word)});
            return;
        case ETake::Failed:
            PrintText(message);
            return;
        case ETake::Ready:
            break;
    }
    S_SCRIPTCONTEXT context;
    if (!BindInto(context)) return;
    CTableItem row;
    // A procedure gets neither arguments nor a place for a result, unlike the function in
    // DoRequest.
    message = macro.Run(&m_break, &row, context.m_scope, context.m_tableId, nullptr, nullptr);
    if (!message.isEmpty()) PrintText(message);
}

// Runs the macro named in Run with the request as its only argument. A positive result reports the
// run as done with a restart, a negative one without, and 0 reports nothing.
void CConsole::DoRequest() {
    m_break.Reset();
    const auto [request, name] = m_request.Get();
    S_MACRO macro;
    QString message;
    switch (TakeMacro(m_macros, m_tables, name, S_MACRO::KIND_FUNCTION, macro, message)) {
        case ETake::Missing:
            PrintId(STRID::ConsoleNoSuchProcedure, {WStringToCString(name)});
            break;
        case ETake::Failed:
            PrintText(message);
            break;
        case ETake::Ready: {
            S_SCRIPTCONTEXT context;
            if (!BindInto(context)) break;
            CTableItem row;
            std::list<S_VARIABLE> args{S_VARIABLE(static_cast<IBasicAccess*>(request.Get()))};
            // Starts at 0, so a function that sets no result reports nothing.
            S_VARIABLE result(0.0f);
            message = macro.Run(&m_break, &row, context.m_scope, context.m_tableId, &args, &result);
            if (!message.isEmpty()) {
                PrintText(message);
                break;
            }
            const float value = result.GetNumber();
            // The closure captures the smart pointer, which keeps the request alive until the
            // user-interface thread has reported it.
            if (value != 0) Post([request, restart = value > 0](CConsole& c) { c.RunDone(request, restart); });
            break;
        }
    }
    // The cases above leave by break so that the stored request is let go of here; a return among
    // them would skip this.
    m_request.Clear();
}
