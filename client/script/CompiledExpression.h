#pragma once
// S_COMPILEDEXPRESSION: an expression of the script language as source text
// and the postfix program compiled from it. Compile once, evaluate many times.
//
// Threads: a record has no lock. Any number of threads may evaluate the same
// compiled record at once (evaluation does not change it; each call brings its
// own value stack and scope), but it must not be compiled while it is being
// evaluated. Compiling reads the column sets of the table catalog it is
// given and the user functions under their own locks.
//
// Evaluation never throws: a script error is written to the program log as
// "Runtime error: " + reason, and the entry point gives its empty answer
// (false, the empty text, the number 0). Values left by a failed run stay on
// the caller's stack.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/Variable.h"

class CDirectProgram;
class CEvent;
class CProfile;
class CTableCatalog;
class CTableItem;
class IBasicAccess;

// Text ranges that editors colour: 0 inside a string literal, 1 a function
// name, 2 a column reference with its braces.
struct S_EXPRESSIONSPAN {
    int start = 0;
    int length = 0;
    int kind = 0;
};

struct S_COMPILEDEXPRESSION {
    // Profile value names of the named-expression form (fixed, language-independent).
    static constexpr const char* kProfileTextKey = "Expression";
    static constexpr const char* kProfileValueKey = "Value";

    std::u16string m_text;
    QString m_message;
    std::vector<S_VARIABLE> m_program;
    int32_t m_compiled = 1;
    int32_t m_operand = 0;
    int32_t m_userValue = 0;
    std::vector<S_EXPRESSIONSPAN> m_spans;
    // The catalog the expression was compiled against: its filter() calls
    // look the table's named filters up there (none: filter() finds none).
    // The catalog outlives the expression.
    CTableCatalog* m_tables = nullptr;
    // The direct form of m_program (DirectProgram.h), made by Compile and
    // FromBytes and shared by copies. It runs only while m_program is the very
    // vector it was made for (same storage, same length): a program changed by
    // hand runs on the general evaluator.
    std::shared_ptr<const CDirectProgram> m_direct;
    const S_VARIABLE* m_directSource = nullptr;
    size_t m_directCount = 0;

    S_COMPILEDEXPRESSION() = default;
    // Copies the text, the program, the catalog and the three integer fields; not the message or the spans.
    S_COMPILEDEXPRESSION(const S_COMPILEDEXPRESSION& other);
    S_COMPILEDEXPRESSION& operator=(const S_COMPILEDEXPRESSION& other);

    int SetExpression(CTableCatalog* tables, const std::u16string& text, int32_t tableId, bool messagesWanted);
    // Column references resolve against the column set of tableId in the
    // catalog (without one, no column is known). With
    // messagesWanted the error text goes to m_message and the result is 1 when
    // m_message is empty afterwards (a success does not clear an earlier
    // message); without, the error goes to the compile-message sink and the
    // result is the compiled flag. An error leaves the compiled flag 0.
    int Compile(CTableCatalog* tables, int32_t tableId, bool messagesWanted);
    bool IsCompiled() const { return m_compiled != 0; }

    // Named-expression form in a profile section: the text and the user value.
    // Loading does not compile.
    void SerializeProfile(CProfile& profile, bool save, const QString& section);

    // Byte form of the program, kept inside macro files.
    std::vector<uint8_t> ToBytes() const;
    // Replaces the program; false (program emptied) when the bytes are damaged.
    bool FromBytes(const uint8_t* data, size_t length);

    // The three evaluation entry points (see the file comment).
    // False without a context; true when not compiled; else the top value decides.
    bool IsTrue(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop, VARIABLE_SCOPE* scope) const;
    std::u16string EvaluateToString(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop,
                                    VARIABLE_SCOPE* scope) const;
    S_VARIABLE Evaluate(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop,
                        VARIABLE_SCOPE* scope) const;

    // IsTrue of each of count rows at once, as a table view filters: pass
    // (resized to count) gets 1 for a row that passes, and the result is how
    // many do. Reads the rows ahead of the evaluation, so that a large table
    // filters at the speed of memory. An empty pointer is a row without context.
    size_t FilterRows(VALUE_STACK& stack, const AUTO::CSmartPtr<CTableItem>* rows, size_t count, int32_t tableId,
                      CEvent* stop, VARIABLE_SCOPE* scope, std::vector<uint8_t>& pass) const;

    // Runs the program, throwing CPostfixProcException on script errors: for
    // callers that handle errors themselves (the statement runtime).
    void Run(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop, VARIABLE_SCOPE* scope) const;

    // Where compile errors go when messages are not wanted (the shell shows a
    // message box); the default writes them to the program log.
    using MessageSink = std::function<void(const QString& text)>;
    static MessageSink SetMessageSink(MessageSink sink);

private:
    void MakeDirectForm();
};
