/*
 * Compiles an expression's text into a flat list of S_VARIABLE tokens in postfix order, operands
 * first and the operator or call that uses them after, and turns that list into bytes and back.
 * CCompiler walks the text once, holding operators that still wait for their right side on one
 * stack and open calls on another. Compile and FromBytes both replace m_program and then build the
 * direct form from it, so that form has to be made again after a change to the tokens. Errors
 * inside the compiler travel as an exception that Compile turns into a message.
 */
#include "client/script/CompiledExpression.h"

#include <QChar>
#include <cstring>
#include <mutex>

#include "client/foundation/Log.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/script/DirectProgram.h"
#include "client/script/ScriptNumber.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableCatalog.h"
#include "client/script/UserFunctions.h"
#include "platform/Profile.h"

namespace {

// Guards g_sink, which all expressions share; it is held only to swap or copy the sink, not while
// the sink runs.
std::mutex g_sinkMutex;
S_COMPILEDEXPRESSION::MessageSink g_sink;

// A token's text travels in the byte form behind a 16-bit length of bytes.
constexpr size_t kMaxTokenUnits = 32000;

// Lowers unit by unit, so the result has as many units as the input and a length checked before
// still holds.
std::u16string Lower(const std::u16string& s) {
    std::u16string out(s);
    for (auto& c : out) c = QChar(c).toLower().unicode();
    return out;
}

// The dot is not among the stop characters, so "a.b" or "1.5" reaches Operand in one piece and is
// told apart there.
bool IsStopChar(char16_t c) {
    for (const char16_t* p = u"(){}[],\t \"+-*/=&|!<>^%:~;\n\r"; *p; ++p)
        if (*p == c) return true;
    return false;
}

// Thrown by Fail from any depth of the compiler and caught in Compile, so the steps between need
// no error returns.
struct CompileError {
    QString text;
};

class CCompiler {
    struct Call {
        S_FUNCTIONENTRY record;
        // Length of m_program when the call was opened; if it is unchanged at the closing bracket,
        // nothing was compiled between the brackets.
        size_t programSize;
    };

public:
    CCompiler(S_COMPILEDEXPRESSION& e, CTableCatalog* tables, int32_t tableId)
        : m_e(e), m_tables(tables), m_tableId(tableId) {}

    // Each round moves pos to the next stop character, takes the text since the last operator as
    // pending, and hands both to Operator, which decides what pending is: an operand, a function
    // name, a column name or quoted text. What is left after the last operator is a final operand.
    void Run() {
        const std::u16string& t = m_e.m_text;
        const size_t len = t.size();
        size_t pos = 0, last = 0;
        const size_t longest = ScriptVocabulary::LongestOperator();
        while (pos < len) {
            // Inside quotes only the closing quote ends the scan, so operators in a string stay
            // text. A backslash skips the unit after it, so in "a\"b" the middle quote does not
            // close the string.
            if (TopIs(OP_QUOTE)) {
                while (pos < len && t[pos] != u'"') {
                    if (t[pos] == u'\\' && pos + 1 < len) ++pos;
                    ++pos;
                }
                if (pos > len) pos = len;
            } else {
                while (pos < len && !IsStopChar(t[pos])) ++pos;
            }
            std::u16string pending = t.substr(last, pos - last);
            size_t n = std::min(longest, len - pos);
            if (n == 0) break;
            size_t matched = 0;
            // The longest candidate is tried first; otherwise a two-character operator would be
            // taken as its first character whenever that is an operator too.
            for (size_t k = n; k >= 1; --k) {
                std::u16string cand = t.substr(pos, k);
                if (cand == u"\r" || cand == u"\r\n") {
                    Blank(pending, last);
                    matched = k;
                    break;
                }
                auto it = ScriptVocabulary::Operators().find(cand);
                if (it != ScriptVocabulary::Operators().end()) {
                    Operator(it->second, pending, int(last));
                    matched = k;
                    break;
                }
            }
            // A stop character that begins no known operator ends the compile here; going on with
            // matched at 0 would loop on the same position for ever.
            if (matched == 0) Fail(STRID::ExprUnknownName, {WStringToCString(pending), QString(QChar(t[pos]))});
            pos += matched;
            last = pos;
        }
        Operand(t.substr(std::min(last, len)));
        // The top of the stack came last and binds tighter, so it goes out first. With "*" of a
        // lower cls than "+", "1+2*3" ends as 1 2 3 * +.
        while (!m_ops.empty()) {
            EmitOperator(m_ops.back().code);
            m_ops.pop_back();
        }
    }

    [[noreturn]] void Fail(int id, const QStringList& args) { throw CompileError{CStringTable::Format(id, args)}; }

private:
    bool TopIs(uint16_t code) const { return !m_ops.empty() && m_ops.back().code == code; }

    void EmitOperator(uint16_t code) {
        S_VARIABLE v(VK_OPERATOR);
        v.SetCode(code);
        m_e.m_program.push_back(std::move(v));
    }

    // Keeps a token's byte length within the 16 bits that ToBytes writes: 32000 units make 64000
    // bytes, below 65535. The message quotes only the first 40 units.
    void CheckLength(const std::u16string& text) {
        if (text.size() > kMaxTokenUnits)
            Fail(STRID::ExprUnknownName, {WStringToCString(text.substr(0, 40)) + QStringLiteral("..."), QString()});
    }

    void EmitString(const std::u16string& text) {
        CheckLength(text);
        m_e.m_program.emplace_back(text);
    }

    // A literal, a system variable, a variable name or a member path.
    void Operand(const std::u16string& text) {
        if (text.empty()) return;
        CheckLength(text);
        // The tests run from special to general: number, system variable, plain name, path. A
        // number has to be caught before the dot test, which would split it. Values are kept as
        // float, exact for integers up to 16777216.
        if (ScriptNumber::IsWholeNumber(text)) {
            m_e.m_program.emplace_back(float(ScriptNumber::WToF(text)));
            return;
        }
        std::u16string lower = Lower(text);
        // The lookup uses the lowered text, so a system variable is found in any case and hides a
        // script variable of that name. Plain names and paths below keep the case as written.
        auto sv = ScriptVocabulary::Variables().find(lower);
        if (sv != ScriptVocabulary::Variables().end()) {
            S_VARIABLE v(VK_SYSVAR);
            v.SetArgument(sv->second.code);
            m_e.m_program.push_back(std::move(v));
            return;
        }
        if (text.find(u'.') == std::u16string::npos) {
            S_VARIABLE v(VK_NAME);
            v.Text() = text;
            m_e.m_program.push_back(std::move(v));
            return;
        }
        std::vector<std::u16string> pieces = SplitString(text, u'.');
        S_VARIABLE v(VK_MEMBERPATH);
        auto& path = v.GetElements();
        // "a.b.c" gives Text "a" and the elements "b" and "c". With a leading dot Text stays empty
        // and all the pieces are elements, which is how the token shows that no object was named.
        if (text[0] != u'.' && !pieces.empty()) {
            v.Text() = pieces.front();
            path.assign(pieces.begin() + 1, pieces.end());
        } else {
            path = pieces;
        }
        m_e.m_program.push_back(std::move(v));
    }

    // m_operand changes only if something was pending. So in "a -1" the blank compiles a and the
    // minus subtracts, while in "2 * -1" the blank after "*" leaves m_operand at 0 and the minus
    // negates.
    void Blank(const std::u16string& pending, size_t) {
        if (!pending.empty()) {
            Operand(pending);
            m_e.m_operand = 1;
        }
    }

    void PushOp(uint16_t code, uint16_t cls) {
        S_FUNCTIONENTRY r;
        r.code = code;
        r.cls = cls;
        m_ops.push_back(std::move(r));
    }

    // Pushes a mark on m_ops and the matching record on m_calls; CloseBracket pops the two
    // together. The counter starts at the number of parameters and drops by one at each comma, so
    // a full list of three ends at 1. The mark's cls of 6 stops the popping loop in Operator for
    // operators of a lower cls.
    void PushCall(S_FUNCTIONENTRY record) {
        PushOp(OP_CALLMARK, 6);
        record.counter = record.argCount;
        m_calls.push_back(Call{std::move(record), m_e.m_program.size()});
    }

    void Operator(const S_FUNCTIONENTRY& op, const std::u16string& pending, int start) {
        switch (op.code) {
            case OP_LPAREN:
                // A bracket directly after a name opens a call. After an operator or a blank
                // pending is empty, and the bracket only groups.
                if (!pending.empty()) {
                    OpenCall(pending, start);
                    // What follows the "(" of a call starts an operand: "-" is unary.
                    m_e.m_operand = 0;
                } else {
                    PushOp(OP_LPAREN, op.cls);
                    m_e.m_operand = 0;
                }
                return;
            case OP_LBRACE:
                Operand(pending);
                PushOp(OP_LBRACE, op.cls);
                m_e.m_operand = 0;
                return;
            case OP_QUOTE:
                // The first quote pushes OP_QUOTE, which switches the scan in Run to quoted text.
                // The second finds it on top, emits the text and pops it. An empty string is
                // emitted too, whereas Operand would drop it.
                if (!TopIs(OP_QUOTE)) {
                    Operand(pending);
                    PushOp(OP_QUOTE, op.cls);
                } else {
                    // The span covers the text as written, with its backslashes and without the
                    // quotes, because it refers to positions in m_text. The third number tells the
                    // kinds apart: 0 for a string, 1 for a call, 2 for a column.
                    m_e.m_spans.push_back({start, int(pending.size()), 0});
                    EmitString(Unescape(pending));
                    m_ops.pop_back();
                }
                m_e.m_operand = 1;
                return;
            case OP_RBRACE:
                if (!TopIs(OP_LBRACE)) return;
                m_ops.pop_back();
                {
                    // The program keeps the cell index found now, not the column's name, so it
                    // belongs to the table it was compiled for. Without a catalog the index is -1.
                    const int cellIndex = m_tables ? m_tables->CellOfColumn(m_tableId, WStringToCString(pending)) : -1;
                    S_VARIABLE v(VK_COLUMN);
                    v.SetArgument(cellIndex);
                    m_e.m_program.push_back(std::move(v));
                    // Widened to take in both braces: in "{ab}" the name starts at 1 with 2 units,
                    // and the span starts at 0 with 4.
                    m_e.m_spans.push_back({start - 1, int(pending.size()) + 2, 2});
                }
                m_e.m_operand = 1;
                return;
            case OP_LBRACKET: {
                if (pending.empty()) Fail(STRID::SyntaxError, {});
                // The name before "[" goes out as a string, not as a variable, and becomes the
                // first argument of expand. No comma follows it, so the counter is lowered by hand
                // below; otherwise the argument count in EmitCall would come out one too high.
                EmitString(pending);
                S_FUNCTIONENTRY expand = ScriptVocabulary::Functions().at(u"expand");
                PushCall(expand);
                --m_calls.back().record.counter;
                m_e.m_operand = 0;
                return;
            }
            case OP_COMMA:
                Operand(pending);
                // Finishes the argument before the comma by emitting its waiting operators down to
                // the nearest bracket. That bracket has to be a call's mark: in "(1,2)" it is a
                // grouping one, and the compile fails.
                while (!m_ops.empty() && m_ops.back().code != OP_LPAREN && m_ops.back().code != OP_CALLMARK) {
                    EmitOperator(m_ops.back().code);
                    m_ops.pop_back();
                }
                if (TopIs(OP_CALLMARK) && !m_calls.empty())
                    --m_calls.back().record.counter;
                else
                    Fail(STRID::SyntaxError, {});
                m_e.m_operand = 0;
                return;
            case OP_RPAREN:
            case OP_RBRACKET:
                Operand(pending);
                CloseBracket();
                // A closed bracket counts as an operand, so the minus in "(a)-1" subtracts.
                m_e.m_operand = 1;
                return;
            case OP_BLANK:
                Blank(pending, size_t(start));
                return;
            default:
                break;
        }
        // Binary operators and "!".
        if (!pending.empty()) {
            Operand(pending);
            m_e.m_operand = 1;
        }
        uint16_t code = op.code;
        uint16_t cls = op.cls;
        // With no operand before it a minus negates. "2*-3" gives 2 3 negate *: the prefix takes
        // nothing off the stack, so "*" waits below it until the 3 is out.
        if (m_e.m_operand == 0 && code == OP_SUB) {
            code = OP_NEGATE;
            cls = 1;
        }
        // A prefix operator applies to what follows it, so it takes nothing
        // off the stack ("2+!!0" is 2+!(!0), "!-1" is !(-1)).
        const bool prefix = code == OP_NEGATE || code == OP_NOT;
        if (!prefix) {
            // A lower cls binds tighter. Popping on equality as well makes operators of one cls
            // group from the left: "8-3-2" becomes 8 3 - 2 -, which is 3 and not 7.
            while (!m_ops.empty() && m_ops.back().cls <= cls) {
                EmitOperator(m_ops.back().code);
                m_ops.pop_back();
            }
        }
        PushOp(code, cls);
        m_e.m_operand = 0;
    }

    // Resolves the name before "(" in lower case. A name without a dot is sought among the
    // built-in functions first, so one of these hides a user function of the same name. A name
    // with a dot becomes a method call whose object and method are not checked here.
    void OpenCall(const std::u16string& pending, int start) {
        CheckLength(pending);
        std::u16string lower = Lower(pending);
        if (lower.find(u'.') == std::u16string::npos) {
            auto f = ScriptVocabulary::Functions().find(lower);
            if (f != ScriptVocabulary::Functions().end()) {
                PushCall(f->second);
                m_e.m_spans.push_back({start, int(pending.size()), 1});
                return;
            }
            IUserFunctions* user = GetUserFunctions();
            if (user && user->FunctionParamCount(lower) >= 0) {
                S_FUNCTIONENTRY ext = ScriptVocabulary::Functions().at(u"extfunc");
                // The name waits in the record and is emitted by EmitCall after the arguments.
                ext.text = lower;
                PushCall(ext);
                m_e.m_spans.push_back({start, int(pending.size()), 1});
                return;
            }
            Fail(STRID::ExprUnknownName, {WStringToCString(pending), QStringLiteral("(")});
        }
        CheckLength(lower);
        S_FUNCTIONENTRY method = ScriptVocabulary::Functions().at(u"method");
        method.text = lower;
        PushCall(method);
    }

    // Emits the operators waiting since the innermost open bracket, then removes that bracket. A
    // grouping bracket leaves no token behind, since postfix order already holds the grouping; a
    // call's mark leads to the call token.
    void CloseBracket() {
        while (!m_ops.empty()) {
            uint16_t code = m_ops.back().code;
            if (code == OP_LPAREN) {
                m_ops.pop_back();
                return;
            }
            if (code == OP_CALLMARK) {
                m_ops.pop_back();
                if (m_calls.empty()) return;
                Call call = std::move(m_calls.back());
                m_calls.pop_back();
                EmitCall(call);
                return;
            }
            EmitOperator(code);
            m_ops.pop_back();
        }
    }

    // Writes the call token after its arguments. For methods and user functions the name goes out
    // as a string just before the token, so the order is arguments, name, call.
    void EmitCall(const Call& call) {
        const S_FUNCTIONENTRY& r = call.record;
        S_VARIABLE token(VK_CALL);
        token.SetCode(r.code);
        if (r.code == FN_METHOD) {
            EmitString(r.text);
            token.SetArgument(0);
        } else if (r.code == FN_EXTFUNC) {
            IUserFunctions* user = GetUserFunctions();
            // The function is looked up again at the closing bracket, and its parameter count goes
            // into the token. One that is no longer known fails as in OpenCall.
            int n = user ? user->FunctionParamCount(r.text) : -1;
            if (n < 0) Fail(STRID::ExprUnknownName, {WStringToCString(r.text), QStringLiteral("(")});
            EmitString(r.text);
            token.SetArgument(n);
        } else {
            // A function without parameters is written with an empty list:
            // nothing was compiled between its brackets.
            const bool emptyList = r.argCount == 0 && r.counter == 0 && m_e.m_program.size() == call.programSize;
            // A full list has come down to 1, as it has one comma fewer than arguments. One
            // argument for two parameters leaves 2 and fails. An argument given to a function
            // without parameters leaves 0 but has grown the program, so it fails too.
            if (r.counter != 1 && !emptyList) Fail(STRID::ExprArgCount, {QString::number(r.argCount)});
            token.SetArgument(r.argCount);
        }
        m_e.m_program.push_back(std::move(token));
    }

    static std::u16string Unescape(const std::u16string& s) {
        std::u16string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == u'\\') {
                if (i + 1 < s.size()) out += s[++i];
                continue;
            }
            out += s[i];
        }
        return out;
    }

    S_COMPILEDEXPRESSION& m_e;
    CTableCatalog* m_tables;
    int32_t m_tableId;
    std::vector<S_FUNCTIONENTRY> m_ops;
    // Holds one entry for each OP_CALLMARK in m_ops, in the same order, so the innermost open call
    // is at the back.
    std::vector<Call> m_calls;
};

// Bytes go out lowest first by shifting, and GetU16 and GetU32 read them the same way, so the
// format does not depend on the machine's byte order.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutUnits(std::vector<uint8_t>& out, const std::u16string& s) {
    for (char16_t c : s) PutU16(out, uint16_t(c));
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Reads 2 * count bytes without a check of its own; the caller has to know that they are there.
std::u16string GetUnits(const uint8_t* p, size_t count) {
    std::u16string s(count, u'\0');
    for (size_t i = 0; i < count; ++i) s[i] = char16_t(GetU16(p + 2 * i));
    return s;
}

}  // namespace

S_COMPILEDEXPRESSION::S_COMPILEDEXPRESSION(const S_COMPILEDEXPRESSION& other) { *this = other; }

S_COMPILEDEXPRESSION& S_COMPILEDEXPRESSION::operator=(const S_COMPILEDEXPRESSION& other) {
    if (this == &other) return *this;
    m_text = other.m_text;
    m_program = other.m_program;
    m_compiled = other.m_compiled;
    m_operand = other.m_operand;
    m_userValue = other.m_userValue;
    m_tables = other.m_tables;
    // The direct form holds its own copy of the texts: a copy shares it.
    const bool current = other.m_direct && other.m_directSource == other.m_program.data() &&
                         other.m_directCount == other.m_program.size();
    // The form is shared only if it was built from the other's present tokens, judged by address
    // and count. The two fields below then name this object's own vector, so that a copy of this
    // copy passes the same test.
    m_direct = current ? other.m_direct : nullptr;
    m_directSource = m_program.data();
    m_directCount = m_program.size();
    return *this;
}

// Records which tokens the form was built from. Editing a token in place changes neither address
// nor count, so such an edit has to be followed by this call.
void S_COMPILEDEXPRESSION::MakeDirectForm() {
    m_direct = CDirectProgram::Build(m_program);
    m_directSource = m_program.data();
    m_directCount = m_program.size();
}

// Returns the sink that was set before, so a caller can put it back later.
S_COMPILEDEXPRESSION::MessageSink S_COMPILEDEXPRESSION::SetMessageSink(MessageSink sink) {
    std::lock_guard lock(g_sinkMutex);
    std::swap(g_sink, sink);
    return sink;
}

int S_COMPILEDEXPRESSION::SetExpression(CTableCatalog* tables, const std::u16string& text, int32_t tableId,
                                        bool messagesWanted) {
    m_text = text;
    return Compile(tables, tableId, messagesWanted);
}

// Rebuilds the program from m_text. The resets have to come first: the compiler appends to
// m_program and m_spans and reads m_operand, and a leading minus is unary only if that starts at
// 0.
int S_COMPILEDEXPRESSION::Compile(CTableCatalog* tables, int32_t tableId, bool messagesWanted) {
    m_tables = tables;
    m_compiled = 1;
    m_program.clear();
    m_operand = 0;
    m_spans.clear();
    m_direct = nullptr;
    try {
        CCompiler(*this, tables, tableId).Run();
        MakeDirectForm();
    } catch (const CompileError& e) {
        // Tokens emitted before the failure stay in m_program, so m_compiled is what marks the
        // program as unusable. The direct form was dropped above and stays null.
        m_compiled = 0;
        if (messagesWanted) {
            m_message = e.text;
        } else {
            MessageSink sink;
            {
                // The sink is copied under the lock and called outside it, so it may call
                // SetMessageSink itself without a deadlock.
                std::lock_guard lock(g_sinkMutex);
                sink = g_sink;
            }
            if (sink)
                sink(e.text);
            else
                WriteLog(e.text);
        }
    }
    if (messagesWanted) return m_message.isEmpty() ? 1 : 0;
    return m_compiled;
}

// Stores only the text and the user value. Loading does not compile: m_program still belongs to
// the former text until Compile is called.
void S_COMPILEDEXPRESSION::SerializeProfile(CProfile& profile, bool save, const QString& section) {
    const QString textKey = QString::fromLatin1(kProfileTextKey);
    const QString valueKey = QString::fromLatin1(kProfileValueKey);
    if (save) {
        profile.WriteString(section, textKey, WStringToCString(m_text));
        profile.WriteInt(section, valueKey, m_userValue);
    } else {
        m_text = CStringToWString(profile.GetString(section, textKey));
        m_userValue = profile.GetInt(section, valueKey, 0);
    }
}

// Each token becomes a record of 2 bytes payload length, 4 bytes kind and then the payload, so an
// operator takes 8 bytes. FromBytes reads the same layout, and a change to a payload has to be
// made in both.
std::vector<uint8_t> S_COMPILEDEXPRESSION::ToBytes() const {
    std::vector<uint8_t> out;
    for (const S_VARIABLE& t : m_program) {
        const int32_t kind = t.Kind();
        switch (kind) {
            case VK_STRING:
            case VK_NAME:
                PutU16(out, uint16_t(2 * t.Text().size()));
                PutU32(out, uint32_t(kind));
                PutUnits(out, t.Text());
                break;
            case VK_NUMBER: {
                PutU16(out, 4);
                PutU32(out, uint32_t(kind));
                float f = t.Number();
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                PutU32(out, bits);
                break;
            }
            case VK_OPERATOR:
                PutU16(out, 2);
                PutU32(out, uint32_t(kind));
                PutU16(out, t.Code());
                break;
            case VK_COLUMN:
            case VK_SYSVAR:
                PutU16(out, 4);
                PutU32(out, uint32_t(kind));
                PutU32(out, uint32_t(t.Argument()));
                break;
            case VK_CALL:
                PutU16(out, 6);
                PutU32(out, uint32_t(kind));
                PutU16(out, t.Code());
                PutU32(out, uint32_t(t.Argument()));
                break;
            case VK_MEMBERPATH: {
                // A newline can end each element because an unquoted operand stops at one. For
                // "a.b.c" the path is "b\nc\n" with 4 units and Text is "a", so the payload is 2 +
                // 8 + 2 = 12 bytes.
                std::u16string path;
                for (const auto& e : t.GetElements()) {
                    path += e;
                    path += u'\n';
                }
                PutU16(out, uint16_t(2 + 2 * path.size() + 2 * t.Text().size()));
                PutU32(out, uint32_t(kind));
                PutU16(out, uint16_t(path.size()));
                PutUnits(out, path);
                PutUnits(out, t.Text());
                break;
            }
            default:
                PutU16(out, 0);
                PutU32(out, uint32_t(kind));
                break;
        }
    }
    return out;
}

// Replaces the program with the one in the bytes, all or nothing: a bad record clears it and
// returns false. Zero length gives an empty program and true. m_text and m_compiled are left as
// they were.
bool S_COMPILEDEXPRESSION::FromBytes(const uint8_t* data, size_t length) {
    m_direct = nullptr;
    m_program.clear();
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 6 || !data) {
            m_program.clear();
            return false;
        }
        const size_t payload = GetU16(data + pos);
        const int32_t kind = int32_t(GetU32(data + pos + 2));
        const uint8_t* p = data + pos + 6;
        // Subtracting the 6 header bytes cannot wrap, because the test above made sure that they
        // are there.
        if (length - pos - 6 < payload) {
            m_program.clear();
            return false;
        }
        bool ok = true;
        S_VARIABLE v(kind);
        switch (kind) {
            case VK_STRING:
            case VK_NAME:
                ok = payload % 2 == 0;
                v.Text() = GetUnits(p, payload / 2);
                break;
            case VK_NUMBER: {
                ok = payload == 4;
                if (ok) {
                    uint32_t bits = GetU32(p);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    v.SetNumberField(f);
                }
                break;
            }
            case VK_OPERATOR:
                ok = payload == 2;
                if (ok) v.SetCode(GetU16(p));
                break;
            case VK_COLUMN:
            case VK_SYSVAR:
                ok = payload == 4;
                if (ok) v.SetArgument(int32_t(GetU32(p)));
                break;
            case VK_CALL:
                ok = payload == 6;
                if (ok) {
                    v.SetCode(GetU16(p));
                    v.SetArgument(int32_t(GetU32(p + 2)));
                }
                break;
            case VK_MEMBERPATH: {
                ok = payload >= 2 && payload % 2 == 0;
                if (!ok) break;
                size_t c = GetU16(p);
                // The path's length comes from the data, so it is checked against the payload
                // before any unit is read. What remains after the path is Text.
                ok = 2 + 2 * c <= payload;
                if (!ok) break;
                std::u16string path = GetUnits(p + 2, c);
                v.Text() = GetUnits(p + 2 + 2 * c, (payload - 2 - 2 * c) / 2);
                auto& elements = v.GetElements();
                size_t start = 0;
                for (size_t i = 0; i < path.size(); ++i)
                    if (path[i] == u'\n') {
                        // Each newline closes one element, so "b\nc\n" gives "b" and "c", and an
                        // element may be empty.
                        elements.push_back(path.substr(start, i - start));
                        start = i + 1;
                    }
                break;
            }
            default:
                // Other kinds are written with no payload, so one that carries bytes is refused.
                ok = payload == 0;
                break;
        }
        if (!ok) {
            m_program.clear();
            return false;
        }
        m_program.push_back(std::move(v));
        pos += 6 + payload;
    }
    // Done once the vector is complete: it records the tokens' address, which moves while the
    // vector grows.
    MakeDirectForm();
    return true;
}
