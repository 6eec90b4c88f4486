#pragma once
// Fakes shared by the macro tests: a console that records what a run writes
// and answers input from a queue, a plain context object, and helpers that
// compile and run a macro text.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "client/script/ConsoleAccess.h"
#include "client/script/ListAccess.h"
#include "client/script/TableCatalog.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/StatementMessages.h"

class CFakeConsole : public IConsoleAccess {
public:
    void GetWidth(S_VARIABLE& result) override { result.SetNumber(80); }
    void GetHeight(S_VARIABLE& result) override { result.SetNumber(25); }
    void Print(const std::u16string& text) override { Add(text); }
    void Trace(const std::u16string& text) override { Add(u"<trace:" + text + u">"); }
    void Cls() override { Add(u"<cls>"); }
    void ClearToEndOfScreen() override { Add(u"<cleos>"); }
    void ClearToEndOfLine() override { Add(u"<cleol>"); }
    // Answers from the queue; an empty queue is a time-out.
    bool Input(S_VARIABLE& result, int32_t mode, int32_t seconds) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            modes.push_back(mode);
            timeouts.push_back(seconds);
            hook = onInput;
        }
        if (hook) hook();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (inputs.empty()) return false;
        result.SetText(inputs.front());
        inputs.pop_front();
        return true;
    }
    void GetText(S_VARIABLE& result) override { result.SetText(screenText); }
    void Prompt(const std::u16string& text) override { Add(u"<prompt:" + text + u">"); }

    std::string Output() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QString::fromStdU16String(m_output).toStdString();
    }

    std::deque<std::u16string> inputs;
    std::vector<int32_t> modes, timeouts;
    std::u16string screenText;
    std::function<void()> onInput;

private:
    void Add(const std::u16string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_output += text;
    }
    std::mutex m_mutex;
    std::u16string m_output;
};

// Expressions run only against a context object; a run of these tests needs no row.
class CPlainContext : public IBasicAccess {};

inline S_MACRO MakeMacro(const std::u16string& text, const std::u16string& name = u"test") {
    S_MACRO macro;
    macro.m_name = name;
    macro.m_text = text;
    return macro;
}

// The compile error as "<message> @<line>", or the console output of the run
// with its run error appended as " !<error>".
inline std::string CompileAndRun(CTableCatalog& tables, const std::u16string& text, CFakeConsole& console,
                                 VARIABLE_SCOPE& scope, CEvent* stop = nullptr) {
    S_MACRO macro = MakeMacro(text);
    const QString error = macro.Compile(tables);
    if (!error.isEmpty()) return error.toStdString() + " @" + std::to_string(macro.m_errorLine);
    CPlainContext context;
    scope[u"console"] = S_VARIABLE(static_cast<IBasicAccess*>(&console));
    const QString runError = macro.Run(stop, &context, scope, S_MACRO::kDefaultTableId, nullptr, nullptr);
    std::string out = console.Output();
    if (!runError.isEmpty()) out += " !" + runError.toStdString();
    return out;
}

// The same against a catalog without tables.
inline std::string CompileAndRun(const std::u16string& text, CFakeConsole& console, VARIABLE_SCOPE& scope,
                                 CEvent* stop = nullptr) {
    CTableCatalog tables;
    return CompileAndRun(tables, text, console, scope, stop);
}

inline std::string MessageAt(int id, int line) {
    return StatementMessageText(id).toStdString() + " @" + std::to_string(line);
}
