/*
 * Runs a single script on its own thread, with this object standing in as the script's console.
 * Each constructor only stores what to run and ends in Start, which binds the console into the
 * scope and launches ThreadProc. That function picks the hot key text or a macro of the map,
 * compiles it and runs it until it finishes or m_break is set. Stop sets that event and joins, and
 * the destructor relies on it, so the members the thread uses outlive the run. StartMiniConsole
 * chooses the constructor from its arguments.
 */
#include "client/console/MiniConsole.h"

#include <list>

#include "client/foundation/Log.h"
#include "client/foundation/ThreadWait.h"
#include "client/script/TableItem.h"
#include "client/script/statements/Macro.h"
#include "platform/ThreadPriority.h"

CMiniConsole::CMiniConsole(const S_SCRIPTCONTEXT& context, MACRO_MAP& macros, CTableCatalog& tables,
                           const std::u16string& macroName, const std::u16string& parameter)
    : m_context(context),
      m_macros(&macros),
      m_tables(tables),
      m_macroName(macroName),
      m_text(parameter.empty() ? macroName : macroName + u" " + parameter) {
    Start();
}

CMiniConsole::CMiniConsole(const S_SCRIPTCONTEXT& context, MACRO_MAP& macros, CTableCatalog& tables,
                           const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                           const std::u16string& macroName, RunDone done)
    : m_context(context),
      m_macros(&macros),
      m_tables(tables),
      m_request(request),
      m_macroName(macroName),
      m_text(macroName),
      m_done(std::move(done)) {
    Start();
}

// Leaves m_macros null, so ThreadProc has only the text to run.
CMiniConsole::CMiniConsole(const S_SCRIPTCONTEXT& context, CTableCatalog& tables, S_TEXTRUN, const std::u16string& text)
    : m_context(context), m_tables(tables), m_text(text), m_scriptText(text) {
    Start();
}

std::shared_ptr<CMiniConsole> CMiniConsole::RunText(const S_SCRIPTCONTEXT& context, CTableCatalog& tables,
                                                    const std::u16string& text) {
    return std::shared_ptr<CMiniConsole>(new CMiniConsole(context, tables, S_TEXTRUN{}, text));
}

CMiniConsole::~CMiniConsole() { Stop(); }

void CMiniConsole::Stop() {
    m_break.Set();
    if (m_thread.joinable()) m_thread.join();
}

void CMiniConsole::Start() {
    // Must be set before the thread starts, since the run reads m_context without a lock.
    m_context.m_scope[u"console"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IConsoleAccess*>(this)));
    m_thread = std::thread([this] { ThreadProc(); });
}

void CMiniConsole::ThreadProc() {
    // A batch works in the background of the simulator; a run by name is the user's own.
    if (m_request.Get()) ThreadPriority::LowerCurrent(ThreadPriority::kIdle);
    // An exception leaving a thread's function would terminate the whole program, so everything is
    // caught and logged here.
    try {
        S_MACRO macro;
        bool ready = false;
        if (!m_scriptText.empty()) {
            // A hot key's text is a procedure body without its header line.
            macro.m_name = u"hotkey";
            macro.m_text = u"proc hotkey\n" + m_scriptText;
            ready = macro.Compile(m_tables).isEmpty() && macro.m_compiled;
        } else if (m_macros) {
            // The lock covers the look-up, compile and save, but ends with this block. The run
            // works on the copy in macro, so a long script does not keep the map locked.
            CObjectLock lock(m_macros);
            auto it = m_macros->Value().find(S_MACRO::Key(m_macroName));
            if (it != m_macros->Value().end()) {
                macro = it->second;
                const bool wasCompiled = !macro.m_needsCompile;
                macro.Compile(m_tables);
                ready = macro.m_compiled != 0;
                // Only a macro that had needed compiling is written back to its file; one already
                // compiled is left alone.
                if (ready && !wasCompiled) macro.Save();
            }
        }
        if (ready) {
            CTableItem row;
            if (!m_request.Get()) {
                macro.Run(&m_break, &row, m_context.m_scope, m_context.m_tableId, nullptr, nullptr);
            } else if (macro.m_kind == S_MACRO::KIND_FUNCTION) {
                std::list<S_VARIABLE> args{S_VARIABLE(static_cast<IBasicAccess*>(m_request.Get()))};
                // Starts at zero, which means no answer: 1 calls done with true, -1 with false,
                // and 0 does not call it.
                S_VARIABLE result(0.0f);
                const QString message =
                    macro.Run(&m_break, &row, m_context.m_scope, m_context.m_tableId, &args, &result);
                const float value = result.GetNumber();
                if (message.isEmpty() && value != 0 && m_done && !m_break.IsSet()) m_done(m_request, value > 0);
            }
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("! Unhandled exception in a mini console: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        WriteLog(QStringLiteral("! Unhandled exception in a mini console"));
    }
    // Cleared before the event is set, so whoever WaitForEnd wakes already sees IsRunning return
    // false.
    m_running = false;
    m_ended.Set();
}

std::shared_ptr<IMiniConsoleRun> StartMiniConsole(MACRO_MAP* macros, CTableCatalog* tables, const VARIABLE_SCOPE& scope,
                                                  const std::u16string& macro, const std::u16string& parameter,
                                                  const std::u16string& text,
                                                  const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request,
                                                  MiniConsoleDone done) {
    S_SCRIPTCONTEXT context;
    context.m_scope = scope;
    if (!tables) return nullptr;
    // A macro name takes precedence over text, and a request over the parameter, which is not
    // passed on in that case.
    if (!macro.empty() && request.Get())
        return macros ? std::make_shared<CMiniConsole>(context, *macros, *tables, request, macro, std::move(done))
                      : nullptr;
    if (!macro.empty())
        return macros ? std::make_shared<CMiniConsole>(context, *macros, *tables, macro, parameter) : nullptr;
    if (!text.empty()) return CMiniConsole::RunText(context, *tables, text);
    return nullptr;
}
