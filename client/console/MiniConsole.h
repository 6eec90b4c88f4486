#pragma once
// CMiniConsole: runs one macro of the program's macro map on a thread of its
// own, without a window: a macro started by a hot key, a hot key's script
// text, or a battle-simulator batch function in the background. Scripts find
// it as their "console": output is dropped, input requests fail at once and
// the console text is the macro's name (with the hot key's parameter).
// Compile errors and run messages end the run silently.
//
// Threads: made and destroyed on one thread (the game document's owner);
// destruction stops the macro (its break event) and joins the thread. A batch
// result is handed to the done function on the run's own thread, which never
// waits for another: the caller posts it on to where it is wanted.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "client/document/DocumentServices.h"
#include "client/records/SimulatorsOptimizationContext.h"
#include "client/script/ConsoleAccess.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/ScriptContext.h"
#include "platform/Event.h"

class CTableCatalog;
class CMiniConsole : public IConsoleAccess, public IMiniConsoleRun {
public:
    using RunDone = MiniConsoleDone;

    // Runs the procedure or function of that name; parameter follows the
    // name in the console text.
    // macros and tables: the program's macros and table catalog, which outlive the run.
    CMiniConsole(const S_SCRIPTCONTEXT& context, MACRO_MAP& macros, CTableCatalog& tables,
                 const std::u16string& macroName, const std::u16string& parameter = {});
    // Runs the function of that name with the request as its argument; a
    // positive result calls done with restart true, a negative one with
    // false, on the run's thread (not once the run was broken).
    CMiniConsole(const S_SCRIPTCONTEXT& context, MACRO_MAP& macros, CTableCatalog& tables,
                 const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request, const std::u16string& macroName,
                 RunDone done);
    // Runs a hot key's script text as a procedure of its own.
    static std::shared_ptr<CMiniConsole> RunText(const S_SCRIPTCONTEXT& context, CTableCatalog& tables,
                                                 const std::u16string& text);
    ~CMiniConsole() override;
    CMiniConsole(const CMiniConsole&) = delete;
    CMiniConsole& operator=(const CMiniConsole&) = delete;

    bool IsRunning() const override { return m_running.load(); }
    // Sets the break event and joins the run's thread (the thread that made it only).
    void Stop() override;
    // Waits until the run has ended; false when it has not within the time (milliseconds).
    bool WaitForEnd(uint32_t timeoutMs) { return m_ended.Wait(timeoutMs); }

    void GetWidth(S_VARIABLE& result) override { result = S_VARIABLE(0.0f); }
    void GetHeight(S_VARIABLE& result) override { result = S_VARIABLE(0.0f); }
    void Print(const std::u16string&) override {}
    void Trace(const std::u16string&) override {}
    void Cls() override {}
    void ClearToEndOfScreen() override {}
    void ClearToEndOfLine() override {}
    bool Input(S_VARIABLE&, int32_t, int32_t) override { return false; }
    void GetText(S_VARIABLE& result) override { result.SetText(m_text); }
    void Prompt(const std::u16string&) override {}

private:
    struct S_TEXTRUN {};
    CMiniConsole(const S_SCRIPTCONTEXT& context, CTableCatalog& tables, S_TEXTRUN, const std::u16string& text);
    void Bind();
    void Start();
    void ThreadProc();

    S_SCRIPTCONTEXT m_context;
    MACRO_MAP* m_macros = nullptr;  // none for a hot key's text
    CTableCatalog& m_tables;
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> m_request;
    std::u16string m_macroName;
    std::u16string m_text;
    std::u16string m_scriptText;  // a hot key's script, run instead of a macro of the map
    RunDone m_done;
    CEvent m_break = CEvent::ManualReset();
    CEvent m_ended = CEvent::ManualReset();
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// The game document's hook: a mini console running the macro with its
// parameter, or the script text when the macro is empty, in a copy of the
// scope; with a request, the batch function of that name called with it and
// answering to done. Null when there is nothing to run (a macro without macros
// to take it from, or no table catalog to compile against).
std::shared_ptr<IMiniConsoleRun> StartMiniConsole(MACRO_MAP* macros, CTableCatalog* tables, const VARIABLE_SCOPE& scope,
                                                  const std::u16string& macro, const std::u16string& parameter,
                                                  const std::u16string& text,
                                                  const AUTO::CSmartPtr<CSimulatorsOptimizationContext>& request = {},
                                                  MiniConsoleDone done = {});
