// The macro compiler: statements to 16-bit code words, a name table and the
// byte forms of the expressions cut out of the statements.
#include <list>
#include <stdexcept>

#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/script/CompiledExpression.h"
#include "client/script/NameTables.h"
#include "client/script/QueryParser.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/MacroCode.h"
#include "client/script/statements/ScriptContext.h"
#include "client/script/statements/StatementMessages.h"
#include "client/script/statements/StatementTokens.h"

namespace {

using namespace StatementToken;

// An open block of the compile.
struct S_CODEBLOCK {
    size_t openToken = 0;
    int32_t openKind = 0;  // kind of the opening token (if, for, loop, case ...)
    // Code position where the block's own code starts: repeat jumps to it and next carries it as
    // its operand. It stays -1 for blocks that don't loop, such as if or case.
    int loopBack = -1;
    int thenPlaceholder = 0;  // 0: unset (position 0 always holds an opcode)
    // The slot to take when the branch is not entered. In a case block it belongs to the latest
    // case, and a value above 0 tells Case that an earlier case has to be ended first.
    int elsePlaceholder = 0;
    // For a for block, the slot for the position after next. An input block borrows the field for
    // its time-out slot, which gets an expression index instead of a position.
    int forExitPlaceholder = 0;
    int state = 0;
    // Index of the loop variable in the name table, which next compares with the name it is given;
    // -1 outside a for.
    int forVariable = -1;
    bool thenSet = false;
    bool elseSet = false;
    // Slots of jumps whose target is not known yet. Continue jumps are filled in when repeat or
    // next is reached, exit jumps just after it or at end case.
    std::vector<int> continuePlaceholders;
    std::vector<int> exitPlaceholders;
};

// The state tells how a block may end. The LINE states and the two waiting ones (ST_WAITING,
// ST_INPUT) are closed by a line end, the BLOCK states need an end, and ST_LOOP, which for and
// case blocks use too, is left alone by both and closed by repeat, next or end case.
enum : int {
    ST_WAITING = 0,
    ST_THEN_LINE = 1,
    ST_ELSE_LINE = 2,
    ST_THEN_BLOCK = 3,
    ST_ELSE_BLOCK = 4,
    ST_LOOP = 5,
    ST_INPUT = 6,
};

// Thrown inside the compiler only: ends the walk with its message.
struct CompileError {
    QString text;
};

class CMacroCompiler {
public:
    // text is a reference to the macro's own source and the tokens are offsets into it, so m_text
    // must not change while the compiler runs.
    CMacroCompiler(S_MACRO& macro, CTableCatalog& tables) : m(macro), tables(tables), text(macro.m_text) {}

    // Walks the tokens once. Each handler emits code and returns the index where the walk goes on;
    // jumps forward are emitted as slots and filled in when their target is reached. An if on the
    // last line, with no line end after it, keeps 0xFFFF in its else slot, which ends the run just
    // as reaching the end would.
    QString Run() {
        m.m_params.clear();
        tokens = TokenizeStatements(text).tokens;
        QString error;
        size_t i = 0;
        try {
            while (i < tokens.size()) i = Statement(i);
        } catch (const CompileError& e) {
            error = e.text;
            // i is assigned only when a statement returns, so after a throw it still points to the
            // first token of the failing statement, and that token's line is reported.
            m.m_errorLine = LineOf(i < tokens.size() ? size_t(tokens[i].start) : text.size());
        }
        // Runs after a failed walk too, so the macro then holds the code made up to the error. An
        // error of the walk takes precedence over one found while storing.
        const QString storeError = Store();
        if (error.isEmpty() && !storeError.isEmpty()) {
            error = storeError;
            m.m_errorLine = LineOf(text.find(m_overlong));
        }
        return error;
    }

private:
    // --- tokens and texts ---
    const S_STATEMENTTOKEN& T(size_t i) const { return tokens[i]; }
    // Gives -1 past the last token, so handlers can look ahead without a range check. T and EndOf
    // have no such guard and need a valid index.
    int32_t KindAt(size_t i) const { return i < tokens.size() ? tokens[i].kind : -1; }
    bool IsLineEnd(size_t i) const { return KindAt(i) == kEndOfLine || KindAt(i) == kSemicolon; }

    // Line ends and semicolons are not text tokens either, so the search stops at them as well as
    // at keywords. Without a hit the result is tokens.size(), which StartOf turns into the end of
    // the text.
    size_t NextKeyword(size_t from) const {
        while (from < tokens.size() && tokens[from].kind == kText) ++from;
        return from;
    }
    // Passes over keywords, unlike NextKeyword: print and select take the rest of the statement
    // whole, even if a word in it is also a keyword.
    size_t NextLineEnd(size_t from) const {
        while (from < tokens.size() && !IsLineEnd(from)) ++from;
        return from;
    }
    size_t EndOf(size_t i) const { return size_t(tokens[i].start + tokens[i].length); }
    size_t StartOf(size_t i) const { return i < tokens.size() ? size_t(tokens[i].start) : text.size(); }

    static std::u16string Trim(std::u16string s) {
        TrimChars(u" \t", s);
        return s;
    }
    // The text between the end of token a and the start of token b, trimmed.
    std::u16string Cut(size_t a, size_t b) const {
        // Works on the source text, not on the tokens between, so inner spacing and quotes
        // survive. In "if x = 1 then" the cut from if to then gives "x = 1".
        const size_t from = EndOf(a), to = StartOf(b);
        return to > from ? Trim(text.substr(from, to - from)) : std::u16string();
    }

    int LineOf(size_t position) const {
        int line = 1;
        for (size_t p = 0; p < position && p < text.size(); ++p) {
            if (text[p] == u'\n')
                ++line;
            else if (text[p] == u'\r' && (p + 1 >= text.size() || text[p + 1] != u'\n'))
                ++line;
        }
        return line;
    }

    [[noreturn]] static void Fail(int id) { throw CompileError{StatementMessageText(id)}; }
    [[noreturn]] static void FailText(const QString& message) { throw CompileError{message}; }

    // --- code ---
    int Position() const { return int(code.size()); }
    // A full code has 65535 words at positions 0 to 65534. A jump to its end would hold 65535,
    // which equals kNone and ends the run as well, so the two meanings don't clash.
    void Emit(uint16_t word) {
        // Positions are 16-bit and 0xFFFF marks an unset target.
        if (code.size() >= MacroCode::kMaxWords) FailText(QString::fromLatin1(StatementError::kCodeTooLong));
        code.push_back(word);
    }
    // Reserves one word for a value known later and returns its position. Until it is filled in,
    // the word reads as kNone.
    int Placeholder() {
        Emit(MacroCode::kNone);
        return Position() - 1;
    }
    void SetTarget(int placeholder, int target) {
        // Position 0 means that no slot was reserved, and the call then does nothing. That lets
        // end case run for a block without a single case.
        if (placeholder > 0) code[size_t(placeholder)] = uint16_t(target);
    }
    // Returns the index of an existing equal name or appends a new one. The comparison is exact,
    // so names that differ in case get separate entries. With at most 65535 names the highest
    // index is 65534, which keeps kNone free.
    uint16_t Name(const std::u16string& name) {
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k] == name) return uint16_t(k);
        if (names.size() >= MacroCode::kMaxItems) FailText(QString::fromLatin1(StatementError::kTooManyItems));
        names.push_back(name);
        return uint16_t(names.size() - 1);
    }
    // Only registers the text; it is compiled later, in Store. A faulty expression therefore
    // doesn't stop the walk here, which is why Output makes a check of its own.
    uint16_t Expression(const std::u16string& expression) {
        const uint16_t index = InternDefaultExpression(expression, entries);
        if (index == kNoIndex) FailText(QString::fromLatin1(StatementError::kTooManyItems));
        return index;
    }
    // Keeps the table id with the text, because Store has to compile a query condition against the
    // queried table and not against the macro's default one.
    uint16_t TableExpression(const std::u16string& expression, int32_t tableId) {
        const uint16_t index = InternTableExpression(expression, entries, tableId);
        if (index == kNoIndex) FailText(QString::fromLatin1(StatementError::kTooManyItems));
        return index;
    }

    // --- blocks ---
    S_CODEBLOCK& Push(size_t openToken, int state) {
        // The state decides how the block is closed, while openKind, taken from the token, decides
        // which keywords may refer to it. openToken must be a valid index.
        S_CODEBLOCK block;
        block.openToken = openToken;
        block.openKind = tokens[openToken].kind;
        block.state = state;
        blocks.push_back(block);
        return blocks.back();
    }
    S_CODEBLOCK* Top() { return blocks.empty() ? nullptr : &blocks.back(); }
    void Close() { blocks.pop_back(); }
    void SetThen(S_CODEBLOCK& b) { SetTarget(b.thenPlaceholder, Position()); }
    void SetElse(S_CODEBLOCK& b) {
        SetTarget(b.elsePlaceholder, Position());
        b.elseSet = true;
    }

    // --- the dispatcher ---
    size_t Statement(size_t i) {
        // Each handler returns an index greater than i; the loop in Run relies on this to come to
        // an end.
        switch (T(i).kind) {
            case kText:
                return TextStatement(i);
            case kEndOfLine:
                EndOfLine();
                return i + 1;
            // A semicolon separates statements but does not call EndOfLine, so in "if a then b =
            // 1; c = 2" both assignments belong to the then branch. The do after a loop condition
            // is left to this case by LoopCondition. The other words here are normally consumed by
            // their own statement and are passed over when met alone.
            case kSemicolon:
            case kDo:
            case kTo:
            case kStep:
            case kAs:
            case kOutput:
            case kNew:
            case kArray:
            case kStack:
            case kQueue:
            case kMap:
            case kUsing:
            case kFrom:
            case kAll:
            case kObject:
            case kComment:
                return i + 1;
            case kProc:
            case kFunc:
                return Header(i);
            case kPrint:
            case kCrt:
            case kTrace:
                return Output(i);
            case kCls:
                Emit(MacroCode::kCls);
                return i + 1;
            case kClEol:
                Emit(MacroCode::kClEol);
                return i + 1;
            case kClEos:
                Emit(MacroCode::kClEos);
                return i + 1;
            case kStop:
                Emit(MacroCode::kStop);
                return i + 1;
            case kTclRead:
                return TclRead(i);
            case kPrompt:
                return SimpleExpression(i, MacroCode::kPrompt, false);
            case kReturn:
                return SimpleExpression(i, MacroCode::kReturn, true);
            case kUpdate:
                return Update(i);
            case kConvert:
                return Convert(i);
            case kDim:
                return Dim(i);
            case kCommon:
                return Common(i);
            case kSelect:
            case kTable:
                return Query(i);
            case kReadNext:
            case kReadPrev:
                return ReadList(i);
            case kIf:
                return If(i);
            case kOpen:
                return Open(i);
            case kClose:
                return CloseFile(i);
            case kInput:
            case kIn:
                return Input(i);
            case kThen:
                return Then(i);
            case kElse:
                return Else(i);
            case kEnd:
                return End(i);
            case kBegin:
                return Begin(i);
            case kCase:
                return Case(i);
            case kLoop:
                // No word is emitted for loop itself; the position recorded is that of the first
                // statement in the body.
                Push(i, ST_LOOP).loopBack = Position();
                return i + 1;
            case kWhile:
            case kUntil:
                return LoopCondition(i);
            case kRepeat:
                return Repeat(i);
            case kFor:
                return For(i);
            case kNext:
                return Next(i);
            case kBreak:
            case kContinue:
                return BreakContinue(i);
            default:
                return i + 1;
        }
    }

    size_t TextStatement(size_t i) {
        const size_t k = NextKeyword(i + 1);
        if (k >= tokens.size()) return k;
        const std::u16string statement = Trim(text.substr(StartOf(i), StartOf(k) - StartOf(i)));
        if (statement.empty()) return k;
        const S_TOKENLIST parts = SplitStatement(statement);
        if (!parts.error.isEmpty()) FailText(parts.error);
        auto part = [&](size_t n) {
            const auto& t = parts.tokens[n];
            return statement.substr(size_t(t.start), size_t(t.length));
        };
        // The operands follow the opcode in source order: name and value for an assignment, name
        // and two expressions for an element, one expression for a call.
        switch (parts.tokens[0].kind) {
            case kAssignedName:
                Emit(MacroCode::kAssign);
                Emit(Name(part(0)));
                Emit(Expression(part(1)));
                break;
            case kElementName:
                Emit(MacroCode::kElementAssign);
                Emit(Name(part(0)));
                Emit(Expression(part(1)));
                Emit(Expression(part(2)));
                break;
            case kCallStatement:
                Emit(MacroCode::kCall);
                Emit(Expression(part(0)));
                break;
        }
        return k;
    }

    size_t Header(size_t i) {
        // The header has to be the very first token at offset 0, so even a blank or an empty line
        // before it is an error.
        if (i != 0 || T(i).start != 0) Fail(STRID::ScriptProcNotFirst);
        // The name is compared through Key, that is without regard to case. The kind is tested
        // first, so T(1) is not read when there is no second token.
        if (KindAt(1) != kText ||
            S_MACRO::Key(text.substr(size_t(T(1).start), size_t(T(1).length))) != S_MACRO::Key(m.m_name))
            Fail(STRID::ScriptProcName);
        if (T(0).kind == kProc) {
            m.m_kind = S_MACRO::KIND_PROCEDURE;
            return 2;
        }
        m.m_kind = S_MACRO::KIND_FUNCTION;
        size_t j = 2;
        // Each text token up to the line end becomes one parameter, in order; other tokens are
        // passed over. Run has emptied m_params before, so a second compile doesn't add the names
        // again.
        for (; j < tokens.size() && !IsLineEnd(j); ++j)
            if (T(j).kind == kText) m.m_params.push_back(text.substr(size_t(T(j).start), size_t(T(j).length)));
        return j;
    }

    size_t Output(size_t i) {
        const size_t k = NextLineEnd(i + 1);
        std::u16string expression = Cut(i, k);
        const int32_t kind = T(i).kind;
        if (expression.empty()) {
            Emit(kind == kCrt ? MacroCode::kCrt : kind == kPrint ? MacroCode::kPrint : MacroCode::kTrace);
            Emit(MacroCode::kNone);
            return k;
        }
        // A colon at the end suppresses the line end: print "a": emits kPrintNoLineEnd and the
        // index of "a" without the colon. The flag has to be read before the colons are trimmed.
        const bool noLineEnd = expression.back() == u':';
        TrimTrailingColons(expression);
        // Compiled here only to report an error with its message on this line; the result is
        // dropped and Store compiles the text again. In Store the same error would just leave an
        // empty byte form.
        S_COMPILEDEXPRESSION check;
        if (!check.SetExpression(&tables, expression, m.m_tableId, true)) FailText(check.m_message);
        if (kind == kCrt)
            Emit(noLineEnd ? MacroCode::kCrtNoLineEnd : MacroCode::kCrt);
        else if (kind == kPrint)
            Emit(noLineEnd ? MacroCode::kPrintNoLineEnd : MacroCode::kPrint);
        else
            Emit(noLineEnd ? MacroCode::kTraceNoLineEnd : MacroCode::kTrace);
        Emit(Expression(expression));
        return k;
    }

    size_t TclRead(size_t i) {
        const size_t k = NextKeyword(i + 1);
        const std::u16string name = Cut(i, k);
        if (name.empty()) Fail(STRID::SyntaxError);
        Emit(MacroCode::kTclRead);
        Emit(Name(name));
        return k;
    }

    size_t SimpleExpression(size_t i, uint16_t opcode, bool optional) {
        const size_t k = NextKeyword(i + 1);
        const std::u16string expression = Cut(i, k);
        Emit(opcode);
        // A return without a value gets kNone. Prompt passes false for optional, so an empty text
        // is registered there as an expression like any other.
        Emit(optional && expression.empty() ? MacroCode::kNone : Expression(expression));
        return k;
    }

    size_t Update(size_t i) {
        const size_t k = NextKeyword(i + 1);
        const std::u16string all = Cut(i, k);
        size_t cut = std::u16string::npos;
        bool quoted = false;
        // Splits at the first blank outside quotes. For NAME "A B" the blank at index 4 is the
        // cut, which gives the field NAME and the value "A B"; the blank inside the quotes is not
        // considered. Without such a blank the field is empty and the whole text is the value.
        for (size_t p = 0; p < all.size(); ++p) {
            if (all[p] == u'"')
                quoted = !quoted;
            else if (!quoted && (all[p] == u' ' || all[p] == u'\t')) {
                cut = p;
                break;
            }
        }
        std::u16string field, value = all;
        if (cut != std::u16string::npos) {
            field = all.substr(0, cut);
            value = Trim(all.substr(cut + 1));
        }
        Emit(MacroCode::kUpdate);
        Emit(Expression(field));
        Emit(Expression(value));
        return k;
    }

    size_t Convert(size_t i) {
        const size_t k1 = NextKeyword(i + 1);
        if (KindAt(k1) != kTo) Fail(STRID::ScriptConvertWithoutTo);
        const uint16_t expression = Expression(Cut(i, k1));
        const size_t k2 = NextKeyword(k1 + 1);
        const std::u16string name = Cut(k1, k2);
        uint16_t separator = MacroCode::kNone;
        size_t next = k2;
        if (KindAt(k2) == kUsing) {
            next = NextKeyword(k2 + 1);
            separator = Expression(Cut(k2, next));
        }
        // The operands are gathered before the opcode is emitted, so a missing to fails without
        // leaving a half-written instruction. The code is four words long, with kNone in the last
        // if there is no using.
        Emit(MacroCode::kConvert);
        Emit(expression);
        Emit(Name(name));
        Emit(separator);
        return next;
    }

    size_t Dim(size_t i) {
        size_t previous = i;
        for (;;) {
            const size_t k = NextKeyword(previous + 1);
            std::u16string name = Cut(previous, k);
            // After the first pair the cut starts behind the previous type, so the comma that
            // separates the pairs leads the next name and has to go.
            TrimLeftChar(name, u',');
            name = Trim(name);
            if (KindAt(k) != kAs || name.empty()) Fail(STRID::ScriptDimPair);
            const int32_t type = KindAt(k + 1);
            if (type != kArray && type != kStack && type != kQueue && type != kMap && type != kObject)
                Fail(STRID::ScriptDimType);
            Emit(MacroCode::kDim);
            Emit(Name(name));
            // The token's kind itself is written to the code. These kinds are thus part of the
            // stored file format and have to agree with the kType codes; the same goes for file
            // modes and for the while or until of a for.
            Emit(uint16_t(type));
            previous = k + 1;
            // Another text token after the type means another pair, and each pair gets its own
            // kDim instruction.
            if (KindAt(previous + 1) != kText) return previous + 1;
        }
    }

    size_t Common(size_t i) {
        std::vector<std::u16string> words;
        size_t j = i + 1;
        for (; KindAt(j) == kText; ++j) words.push_back(Trim(text.substr(size_t(T(j).start), size_t(T(j).length))));
        if (words.empty()) Fail(STRID::ScriptCommonEmpty);
        if (words.size() == 1) Fail(STRID::ScriptCommonNoNames);
        Emit(MacroCode::kCommon);
        Emit(Expression(words[0]));
        if (words.size() - 1 >= MacroCode::kMaxItems) FailText(QString::fromLatin1(StatementError::kTooManyItems));
        // The first word is an expression, the others are names, and the count covers the names
        // only: three words give a count of 2, followed by two name indexes.
        Emit(uint16_t(words.size() - 1));
        for (size_t w = 1; w < words.size(); ++w) Emit(Name(words[w]));
        return j;
    }

    size_t Query(size_t i) {
        const size_t k = NextLineEnd(i + 1);
        // The clause starts with the select or table keyword itself and runs to the line end, so
        // that the query parser sees the statement whole, including words that are keywords here.
        const std::u16string clause = Trim(text.substr(StartOf(i), StartOf(k) - StartOf(i)));
        CQueryParser query;
        if (!query.Parse(tables, clause, false)) FailText(query.m_error);
        if (query.m_target.empty()) Fail(STRID::ScriptQueryTarget);
        const bool isTable = T(i).kind == kTable;
        const std::u16string& condition = query.m_condition.m_text;
        Emit(isTable ? MacroCode::kTable : MacroCode::kSelect);
        // Only kTable has this extra word: 1 if the query asks for all rows or has a condition,
        // otherwise 0. Code that reads the operands must allow for the different lengths of the
        // two instructions.
        if (isTable) Emit(query.m_all || !condition.empty() ? 1 : 0);
        Emit(condition.empty() ? MacroCode::kNone : TableExpression(condition, query.m_tableId));
        const uint32_t id = uint32_t(query.m_tableId);
        // The 32-bit table id takes two words, high half first: 0x00012345 is stored as 0x0001 and
        // 0x2345.
        Emit(uint16_t(id >> 16));
        Emit(uint16_t(id & 0xFFFF));
        Emit(Name(query.m_target));
        if (query.m_columns.size() >= MacroCode::kMaxItems)
            FailText(QString::fromLatin1(StatementError::kTooManyItems));
        Emit(uint16_t(query.m_columns.size()));
        for (const auto& column : query.m_columns) Emit(Name(column));
        return k;
    }

    // then or else right after an if, readnext, readprev or open: they belong
    // to it; otherwise (if and lists only) the terminating token does too and
    // the block waits for a then or else at the start of the next line.
    size_t Continuation(size_t k, bool waitsOnNextLine) {
        // The caller must have pushed its block and reserved both slots before. The then target is
        // the current position, so a slot reserved later would be run as code.
        S_CODEBLOCK& b = *Top();
        if (KindAt(k) == kThen) {
            SetThen(b);
            b.thenSet = true;
            b.state = KindAt(k + 1) == kEndOfLine ? ST_THEN_BLOCK : ST_THEN_LINE;
            return k + 1;
        }
        if (KindAt(k) == kElse) {
            SetElse(b);
            b.state = KindAt(k + 1) == kEndOfLine ? ST_ELSE_BLOCK : ST_ELSE_LINE;
            return k + 1;
        }
        if (!waitsOnNextLine) {
            Close();
            return k;
        }
        b.state = ST_WAITING;
        // The line end is consumed here on purpose. If the walk saw it, EndOfLine would close the
        // waiting block and a then on the next line would find nothing to belong to.
        return k < tokens.size() ? k + 1 : k;
    }

    size_t ReadList(size_t i) {
        Push(i, ST_WAITING);
        Emit(T(i).kind == kReadNext ? MacroCode::kReadNext : MacroCode::kReadPrev);
        const size_t k = NextKeyword(i + 1);
        if (KindAt(k) != kFrom) Fail(STRID::ScriptReadWithoutFrom);
        if (k + 1 >= tokens.size() || IsLineEnd(k + 1)) Fail(STRID::ScriptReadEndsAfterFrom);
        const std::u16string variable = Cut(i, k);
        // The search starts behind the token after from, so that token is taken as the list name
        // even if it is a keyword.
        const size_t k2 = NextKeyword(k + 2);
        const std::u16string list = Trim(text.substr(StartOf(k + 1), StartOf(k2) - StartOf(k + 1)));
        Emit(Name(variable));
        Emit(Name(list));
        Top()->thenPlaceholder = Placeholder();
        Top()->elsePlaceholder = Placeholder();
        return Continuation(k2, true);
    }

    size_t If(size_t i) {
        Push(i, ST_WAITING);
        const size_t k = NextKeyword(i + 1);
        Emit(MacroCode::kIf);
        Emit(Expression(Cut(i, k)));
        Top()->thenPlaceholder = Placeholder();
        Top()->elsePlaceholder = Placeholder();
        return Continuation(k, true);
    }

    static bool IsFileMode(int32_t kind) { return kind == kInput || kind == kOutput || kind == kNew; }

    size_t Open(size_t i) {
        Push(i, ST_WAITING);
        Emit(MacroCode::kOpen);
        const size_t k = NextKeyword(i + 1);
        if (KindAt(k) != kAs) Fail(STRID::ScriptOpenWithoutAs);
        if (!IsFileMode(KindAt(k + 1))) Fail(STRID::ScriptOpenMode);
        Emit(Expression(Cut(i, k)));
        Emit(uint16_t(KindAt(k + 1)));
        Top()->thenPlaceholder = Placeholder();
        Top()->elsePlaceholder = Placeholder();
        return Continuation(k + 2, false);
    }

    size_t CloseFile(size_t i) {
        if (!IsFileMode(KindAt(i + 1))) Fail(STRID::ScriptOpenMode);
        Emit(MacroCode::kClose);
        Emit(uint16_t(KindAt(i + 1)));
        return i + 2;
    }

    size_t Input(size_t i) {
        Push(i, ST_INPUT);
        Emit(T(i).kind == kInput ? MacroCode::kInput : MacroCode::kIn);
        const size_t k = NextKeyword(i + 1);
        std::u16string statement = Cut(i, k);
        const bool noLineEnd = !statement.empty() && statement.back() == u':';
        TrimTrailingColons(statement);
        const S_TOKENLIST parts = SplitStatement(statement);
        if (!parts.error.isEmpty() || parts.tokens.empty()) Fail(STRID::SyntaxError);
        auto part = [&](size_t n) {
            const auto& t = parts.tokens[n];
            return statement.substr(size_t(t.start), size_t(t.length));
        };
        Emit(Name(part(0)));
        Emit(parts.tokens.size() >= 2 ? Expression(part(1)) : MacroCode::kNone);
        Emit(noLineEnd ? 1 : 0);
        S_CODEBLOCK& b = *Top();
        // The order of the three slots is part of the instruction: time-out, then, else. Without a
        // for clause the first keeps kNone.
        b.forExitPlaceholder = Placeholder();  // the time-out slot
        b.thenPlaceholder = Placeholder();
        b.elsePlaceholder = Placeholder();
        // The block stays open in the ST_INPUT state. A then or else that follows is handled by
        // the walk through Then and Else; a line end instead closes the block and sends both ways
        // on to the next statement.
        if (KindAt(k) != kFor) return k;
        const size_t k2 = NextKeyword(k + 1);
        const std::u16string timeout = Cut(k, k2);
        if (timeout.empty()) Fail(STRID::SyntaxError);
        code[size_t(b.forExitPlaceholder)] = Expression(timeout);
        return k2;
    }

    size_t Then(size_t i) {
        S_CODEBLOCK* b = Top();
        if (!b || (b->state != ST_WAITING && b->state != ST_INPUT)) Fail(STRID::SyntaxError);
        if (b->elseSet) Fail(STRID::ScriptThenAfterElse);
        SetThen(*b);
        b->thenSet = true;
        b->state = KindAt(i + 1) == kEndOfLine ? ST_THEN_BLOCK : ST_THEN_LINE;
        return i + 1;
    }

    // Starts an else branch after a then branch: a jump over it ends the then branch.
    void JumpOverElse(S_CODEBLOCK& b) {
        Emit(MacroCode::kJump);
        // The if's own then slot is already filled in, so the field now takes the jump's slot. For
        // "if a then b = 1 else b = 2" from position 0, words 0 to 3 are the if, 4 to 6 the first
        // assignment, 7 and 8 the jump; the else slot becomes 9, and at the line end word 8
        // becomes 12.
        b.thenPlaceholder = Placeholder();
        SetElse(b);
    }

    size_t Else(size_t i) {
        S_CODEBLOCK* b = Top();
        if (!b) Fail(STRID::SyntaxError);
        const bool block = KindAt(i + 1) == kEndOfLine;
        switch (b->state) {
            case ST_WAITING:
            case ST_INPUT:
                // Only the else target is known now. The then slot stays open until the else
                // branch ends, so a true condition goes past it.
                SetElse(*b);
                break;
            case ST_THEN_LINE:
            case ST_THEN_BLOCK:
                JumpOverElse(*b);
                break;
            case ST_ELSE_LINE:
            case ST_ELSE_BLOCK:
                Fail(STRID::SyntaxError);
            default:
                return i + 1;  // inside a loop or case block: nothing
        }
        b->state = block ? ST_ELSE_BLOCK : ST_ELSE_LINE;
        return i + 1;
    }

    void EndOfLine() {
        // Every branch opened on this line ends with it, nested ones included.
        while (S_CODEBLOCK* b = Top()) {
            switch (b->state) {
                case ST_INPUT:
                case ST_WAITING:
                    // A waiting if or list read followed by another statement:
                    // both ways continue here and the block is done.
                    SetThen(*b);
                    SetElse(*b);
                    break;
                case ST_THEN_LINE:
                    // The targets have to be set before Close, which destroys the block b points
                    // to.
                    SetElse(*b);
                    break;
                case ST_ELSE_LINE:
                    // Depending on how the else began, this fills the if's own then slot ("if a
                    // else b") or the slot of the jump over the else branch.
                    SetThen(*b);
                    break;
                default:
                    // A loop or block on top stops the closing. With "if a then loop" the line
                    // branch below the loop stays open and is closed at the first line end after
                    // repeat.
                    return;
            }
            Close();
        }
    }

    size_t End(size_t i) {
        S_CODEBLOCK* b = Top();
        if (!b) Fail(STRID::ScriptEndWithoutBlock);
        if (KindAt(i + 1) == kCase) {
            if (b->openKind != kCase) Fail(STRID::ScriptEndCaseMismatch);
            // The jumps that end the earlier cases and the failed test of the last one all meet
            // here, behind the whole block. The last case needs no jump, since its code runs on to
            // this point.
            for (int p : b->exitPlaceholders) SetTarget(p, Position());
            SetTarget(b->elsePlaceholder, Position());
            Close();
            return i + 2;
        }
        if (KindAt(i + 1) == kElse) {
            if (b->state != ST_THEN_BLOCK) Fail(STRID::SyntaxError);
            JumpOverElse(*b);
            b->state = KindAt(i + 2) == kEndOfLine ? ST_ELSE_BLOCK : ST_ELSE_LINE;
            // The else is consumed together with the end, so Else does not get to see it and add a
            // second jump.
            return i + 2;
        }
        if (b->state == ST_THEN_BLOCK) {
            SetElse(*b);
            Close();
        } else if (b->state == ST_ELSE_BLOCK) {
            SetThen(*b);
            Close();
        }
        return i + 1;
    }

    size_t Begin(size_t i) {
        if (KindAt(i + 1) != kCase) Fail(STRID::ScriptCaseOutside);
        // Pushes the index of the case token so that openKind becomes kCase, which Case and end
        // case look for. ST_LOOP keeps line ends from closing the block.
        Push(i + 1, ST_LOOP);
        return i + 2;
    }

    size_t Case(size_t i) {
        S_CODEBLOCK* b = Top();
        if (!b || b->openKind != kCase) Fail(STRID::ScriptCaseOutside);
        if (b->elsePlaceholder > 0) {
            // The jump has to come before the failed test's target is set, or a failed case would
            // land on the jump and leave the block. With a three-word body, the first case takes
            // words 0 to 2, its body 3 to 5, the jump 6 and 7; slot 2 then becomes 8, where the
            // next case starts.
            Emit(MacroCode::kJump);
            b->exitPlaceholders.push_back(Placeholder());
            SetTarget(b->elsePlaceholder, Position());
        }
        const size_t k = NextKeyword(i + 1);
        Emit(MacroCode::kCase);
        Emit(Expression(Cut(i, k)));
        b->elsePlaceholder = Placeholder();
        return k;
    }

    size_t LoopCondition(size_t i) {
        const bool isWhile = T(i).kind == kWhile;
        S_CODEBLOCK* b = Top();
        // The loop must be the innermost open block, so a condition inside an unfinished if is
        // refused. A loop may have several conditions, each adding its own exit slot.
        if (!b || b->openKind != kLoop) Fail(isWhile ? STRID::ScriptWhileOutsideLoop : STRID::ScriptUntilOutsideLoop);
        const size_t k = NextKeyword(i + 1);
        if (KindAt(k) != kDo) Fail(isWhile ? STRID::ScriptWhileWithoutDo : STRID::ScriptUntilWithoutDo);
        Emit(isWhile ? MacroCode::kWhile : MacroCode::kUntil);
        Emit(Expression(Cut(i, k)));
        b->exitPlaceholders.push_back(Placeholder());
        return k;
    }

    size_t Repeat(size_t i) {
        S_CODEBLOCK* b = Top();
        if (!b || b->openKind != kLoop) Fail(STRID::ScriptRepeatWithoutLoop);
        // Continue lands on the jump back, and the exits, set after that jump is emitted, land
        // behind it. Swapping the two steps would send break back into the loop.
        for (int p : b->continuePlaceholders) SetTarget(p, Position());
        Emit(MacroCode::kJump);
        Emit(uint16_t(b->loopBack));
        for (int p : b->exitPlaceholders) SetTarget(p, Position());
        Close();
        return i + 1;
    }

    size_t For(size_t i) {
        // Records the position of the for instruction itself, not of the body. The instruction has
        // a fixed length of eight words, with kNone for a missing step or condition, so the body
        // starts at this position plus 8.
        Push(i, ST_LOOP).loopBack = Position();
        Emit(MacroCode::kFor);
        const size_t k = NextKeyword(i + 1);
        const std::u16string assignment = Cut(i, k);
        const S_TOKENLIST parts = SplitStatement(assignment);
        if (!parts.error.isEmpty() || parts.tokens.size() < 2) Fail(STRID::SyntaxError);
        if (KindAt(k) != kTo) Fail(STRID::ScriptForWithoutTo);
        auto part = [&](size_t n) {
            const auto& t = parts.tokens[n];
            return assignment.substr(size_t(t.start), size_t(t.length));
        };
        const uint16_t variable = Name(part(0));
        Top()->forVariable = variable;
        Emit(variable);
        Emit(Expression(part(1)));
        size_t next = NextKeyword(k + 1);
        Emit(Expression(Cut(k, next)));
        if (KindAt(next) == kStep) {
            const size_t after = NextKeyword(next + 1);
            Emit(Expression(Cut(next, after)));
            next = after;
        } else {
            Emit(MacroCode::kNone);
        }
        if (KindAt(next) == kWhile || KindAt(next) == kUntil) {
            const size_t after = NextKeyword(next + 1);
            Emit(uint16_t(KindAt(next)));
            Emit(Expression(Cut(next, after)));
            next = after;
        } else {
            Emit(MacroCode::kNone);
            Emit(MacroCode::kNone);
        }
        Top()->forExitPlaceholder = Placeholder();
        return next;
    }

    size_t Next(size_t i) {
        S_CODEBLOCK* b = Top();
        if (!b || b->openKind != kFor) Fail(STRID::ScriptNextWithoutFor);
        // A copy, because Close removes the list element that b points to while its slots are
        // still needed below.
        const S_CODEBLOCK block = *b;
        Close();
        const bool named = KindAt(i + 1) == kText;
        const std::u16string name =
            named ? text.substr(size_t(T(i + 1).start), size_t(T(i + 1).length)) : std::u16string();
        // The variable must be repeated after next and match exactly, case included; a next
        // without a name compares as empty and fails.
        if (block.forVariable < 0 || name != names[size_t(block.forVariable)]) Fail(STRID::ScriptNextVariable);
        // Continue goes to the next instruction, not past it, so the loop still passes through it.
        // The for's own exit and the breaks are set after its two words.
        for (int p : block.continuePlaceholders) SetTarget(p, Position());
        Emit(MacroCode::kNext);
        Emit(uint16_t(block.loopBack));
        SetTarget(block.forExitPlaceholder, Position());
        for (int p : block.exitPlaceholders) SetTarget(p, Position());
        return i + 2;
    }

    size_t BreakContinue(size_t i) {
        const bool isBreak = T(i).kind == kBreak;
        // Searches from the innermost block outward and passes over if, input and case blocks, so
        // break inside a case leaves the surrounding loop and not the case.
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if (it->openKind != kFor && it->openKind != kLoop) continue;
            Emit(MacroCode::kJump);
            (isBreak ? it->exitPlaceholders : it->continuePlaceholders).push_back(Placeholder());
            return i + 1;
        }
        Fail(isBreak ? STRID::ScriptBreakOutside : STRID::ScriptContinueOutside);
    }

    // A literal or word too long for the 16-bit payload length of the byte
    // form; the expression compiler refuses tokens beyond the same bound.
    static bool HasOverlongToken(const std::u16string& expression) {
        constexpr size_t kMaxUnits = 32000;
        size_t run = 0;
        bool quoted = false;
        for (char16_t c : expression) {
            // Decided before the quote state changes, so both the opening and the closing quote
            // reset the run. Within quotes stop characters count like others. A run of 32000 units
            // passes, one of 32001 does not.
            const bool ends = quoted ? c == u'"' : (c == u'"' || StopCharacter(c));
            if (c == u'"') quoted = !quoted;
            run = ends ? 0 : run + 1;
            if (run > kMaxUnits) return true;
        }
        return false;
    }
    static bool StopCharacter(char16_t c) {
        for (const char16_t* p = NameTables::kStopCharacters; *p; ++p)
            if (*p == c) return true;
        return false;
    }

    // The compiled form goes into the macro whether or not the walk failed.
    // An expression that cannot be stored for its length fails the compile
    // rather than being stored empty.
    QString Store() {
        QString error;
        // Moves the code and names out of the compiler, so this can be done only once, after the
        // walk.
        m.m_code = std::move(code);
        m.m_names = std::move(names);
        m.m_blocks.clear();
        m.m_blocks.reserve(entries.size());
        for (const auto& entry : entries) {
            S_COMPILEDEXPRESSION expression;
            if (expression.SetExpression(&tables, entry.text, entry.isDefault ? m.m_tableId : entry.tableId, true)) {
                m.m_blocks.push_back(expression.ToBytes());
                continue;
            }
            // An empty entry keeps the place of the failed expression. The code refers to
            // expressions by index, and leaving one out would shift those that follow.
            m.m_blocks.emplace_back();
            // Only the first overlong expression is remembered, for the message and its line, but
            // the loop goes on so that the others still get their byte forms.
            if (error.isEmpty() && HasOverlongToken(entry.text)) {
                error = QString::fromLatin1(StatementError::kExpressionTooLong);
                m_overlong = entry.text;
            }
        }
        return error;
    }

    S_MACRO& m;
    CTableCatalog& tables;
    const std::u16string& text;
    std::vector<S_STATEMENTTOKEN> tokens;
    std::vector<uint16_t> code;
    std::vector<std::u16string> names;
    EXPRESSION_ENTRIES entries;
    // A list, so pushing a further block leaves references from Push and pointers from Top valid;
    // closing a block invalidates those to it.
    std::list<S_CODEBLOCK> blocks;
    std::u16string m_overlong;
};

}  // namespace

QString S_MACRO::Compile(CTableCatalog& tables) {
    // Set before the early return: a macro that needs no compile must still get the catalog, as
    // its queries and expressions use it when it runs.
    m_tables = &tables;
    if (!m_needsCompile) return {};
    m_compiled = 0;
    m_errorLine = 0;
    const QString error = CMacroCompiler(*this, tables).Run();
    m_compiled = error.isEmpty() ? 1 : 0;
    // After a failure the flag stays 1, so the next call compiles again instead of returning an
    // empty, successful result.
    m_needsCompile = m_compiled ? 0 : 1;
    return error;
}
