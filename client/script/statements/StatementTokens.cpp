/*
 * Cuts macro text into tokens in one forward pass, and takes a single assignment or call statement
 * apart. The tokenizer passes over blanks and lets the next character decide between a comment
 * line, a quoted text, a line end and a word; words are looked up in the keyword table after
 * lower-casing. Tokens hold a kind and a position but no characters, so a caller must keep the
 * text to read them. The functions share nothing but the constant keyword table.
 */
#include "client/script/statements/StatementTokens.h"

#include <cctype>

#include "client/foundation/StringIds.h"
#include "client/script/NameTables.h"
#include "client/script/statements/StatementMessages.h"

namespace {

using namespace StatementToken;

// Word delimiters: the stop characters of the expression language.
bool IsDelimiter(char16_t c) {
    // The list ends at its zero terminator, so a zero character in the text counts as part of a
    // word.
    for (const char16_t* p = NameTables::kStopCharacters; *p; ++p)
        if (*p == c) return true;
    return false;
}

// Characters passed over after a word: the delimiters that end no statement
// and open nothing (line ends, ";" and quotes stay).
bool IsSkipped(char16_t c) {
    return IsDelimiter(c) && c != u'\n' && c != u'\r' && c != u';' && c != u'\'' && c != u'"';
}

bool IsLineChar(char16_t c) { return c == u'\r' || c == u'\n' || c == u';'; }
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Folds ASCII only: std::tolower is defined just for unsigned char values and EOF, and above 0x7F
// its result would depend on the locale.
char16_t LowerChar(char16_t c) { return c < 0x80 ? char16_t(std::tolower(int(c))) : c; }

}  // namespace

const std::map<std::u16string, int32_t>& StatementKeywords() {
    // Keys must be lower case, because the lookup lowers the word before it searches.
    static const std::map<std::u16string, int32_t> table = {
        {u"close", kClose},
        {u"convert", kConvert},
        {u"stop", kStop},
        {u"update", kUpdate},
        {u"prompt", kPrompt},
        {u"input", kInput},
        {u"in", kIn},
        {u"open", kOpen},
        {u"readprev", kReadPrev},
        {u"readnext", kReadNext},
        {u"table", kTable},
        {u"select", kSelect},
        {u"tclread", kTclRead},
        {u"cleol", kClEol},
        {u"cleos", kClEos},
        {u"cls", kCls},
        {u"crt", kCrt},
        {u"print", kPrint},
        {u"common", kCommon},
        {u"dim", kDim},
        {u"dimension", kDim},
        {u"trace", kTrace},
        {u"case", kCase},
        {u"begin", kBegin},
        {u"repeat", kRepeat},
        {u"loop", kLoop},
        {u"until", kUntil},
        {u"while", kWhile},
        {u"do", kDo},
        {u"rem", kComment},
        {u"end", kEnd},
        {u"if", kIf},
        {u"for", kFor},
        {u"to", kTo},
        {u"step", kStep},
        {u"next", kNext},
        {u"then", kThen},
        {u"else", kElse},
        {u"continue", kContinue},
        {u"break", kBreak},
        {u"return", kReturn},
        {u"proc", kProc},
        {u"func", kFunc},
        {u"as", kAs},
        {u"output", kOutput},
        {u"new", kNew},
        {u"array", kArray},
        {u"stack", kStack},
        {u"queue", kQueue},
        {u"map", kMap},
        {u"using", kUsing},
        {u"from", kFrom},
        {u"all", kAll},
        {u"object", kObject},
    };
    return table;
}

int32_t FindStatementKeyword(std::u16string_view word) {
    std::u16string lower(word);
    for (char16_t& c : lower) c = LowerChar(c);
    const auto& table = StatementKeywords();
    auto it = table.find(lower);
    // The miss value cannot be 0, which is the code of kText.
    return it == table.end() ? -1 : it->second;
}

S_TOKENLIST TokenizeStatements(const char16_t* text, size_t length) {
    S_TOKENLIST result;
    auto& tokens = result.tokens;
    const size_t n = length;
    auto token = [&](int32_t kind, size_t start, size_t len) {
        tokens.push_back({kind, int32_t(start), int32_t(len)});
    };
    auto skipBreaks = [&](size_t p) {
        while (p < n && IsBreak(text[p])) ++p;
        return p;
    };
    size_t pos = 0;
    while (pos < n) {
        size_t b = pos;
        while (b < n && (text[b] == u' ' || text[b] == u'\t')) ++b;
        // Only blanks were left, and they make no token.
        if (b >= n) break;
        const char16_t c = text[b];
        // Such a line becomes one comment token and its line break is swallowed too: "* note"
        // followed by CR LF gives (kComment, 0, 6), and scanning goes on at 8 without an
        // end-of-line token.
        if (c == u'*' || c == u'!') {
            size_t e = b;
            while (e < n && !IsBreak(text[e])) ++e;
            token(kComment, b, e - b);
            pos = skipBreaks(e);
            continue;
        }
        // The token includes both quotes, so "ab" at position 0 has length 4. Only the same quote
        // character closes it; the other kind and line breaks are taken as content.
        if (c == u'"' || c == u'\'') {
            size_t e = b + 1;
            while (e < n && text[e] != c) ++e;
            if (e >= n) return result;  // the rest of the text is lost, without an error
            token(kText, b, e - b + 1);
            pos = e + 1;
            continue;
        }
        if (IsLineChar(c)) {
            if (c == u';') {
                token(kSemicolon, b, 0);
                pos = b + 1;
            } else {
                // A run of line breaks makes one token, so CR LF or directly following empty lines
                // do not count twice. Each ";" makes its own.
                token(kEndOfLine, b, 0);
                pos = skipBreaks(b);
            }
            continue;
        }
        // A delimiter standing here gives an empty word, which no keyword matches, and so a text
        // token of length 0.
        size_t e = b;
        while (e < n && !IsDelimiter(text[e])) ++e;
        const int32_t code = FindStatementKeyword(std::u16string_view(text + b, e - b));
        if (code < 0) {
            token(kText, b, e - b);
        } else if (code == kComment) {
            // rem: the rest of the line makes no tokens; its line break does.
            size_t c2 = e;
            while (c2 < n && !IsBreak(text[c2])) ++c2;
            token(kComment, b, c2 - b);
            pos = c2;
            continue;
        } else {
            token(code, b, e - b);
            // The operand is kept whole as one text token, from right behind the keyword up to the
            // line end or ";", leading blanks included. It is added even when empty, so a crt or
            // print token is followed by a text token in each case.
            if (code == kCrt || code == kPrint) {
                size_t c2 = e;
                while (c2 < n && !IsLineChar(text[c2])) ++c2;
                token(kText, e, c2 - e);
                e = c2;
            }
        }
        // This skip also keeps the loop moving after an empty word: line ends, ";" and quotes were
        // handled above, so the delimiter that stopped the word at its first character is one that
        // IsSkipped accepts.
        pos = e;
        while (pos < n && IsSkipped(text[pos])) ++pos;
    }
    // Closes the last statement when the text has no final line break: "stop" gives (kStop, 0, 4)
    // and (kEndOfLine, 4, 0). An empty list stays empty.
    if (!tokens.empty() && tokens.back().kind != kEndOfLine) token(kEndOfLine, n, 0);
    return result;
}

namespace {

// Trims blanks and tabs; returns the offset of the kept part within the text.
std::u16string TrimBlanks(const std::u16string& text, size_t* offset = nullptr) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    // For a text of blanks only, b has reached the end: the offset is the text's size and the kept
    // part is empty.
    if (offset) *offset = b;
    return text.substr(b, e - b);
}

}  // namespace

S_TOKENLIST SplitStatement(const std::u16string& statement) {
    S_TOKENLIST result;
    // The earliest of the two characters separates, so "a = b, c" has the value "b, c".
    const size_t sep = statement.find_first_of(u"=,");
    if (sep == std::u16string::npos) {
        size_t offset = 0;
        const std::u16string trimmed = TrimBlanks(statement, &offset);
        if (!trimmed.empty() && trimmed.back() == u')' && trimmed.find(u'.') != std::u16string::npos)
            result.tokens.push_back({kCallStatement, int32_t(offset), int32_t(trimmed.size())});
        else
            result.error = StatementMessageText(STRID::SyntaxError);
        return result;
    }
    size_t leftOffset = 0, rightOffset = 0;
    const std::u16string left = TrimBlanks(statement.substr(0, sep), &leftOffset);
    const std::u16string right = TrimBlanks(statement.substr(sep + 1), &rightOffset);
    const int32_t p = int32_t(leftOffset);
    // The right side was cut out behind the separator, so its own offset is added to sep + 1 to
    // get back to positions in the statement.
    const int32_t r = int32_t(sep + 1 + rightOffset);
    const size_t c = left.find(u'[');
    if (c != std::u16string::npos) {
        const size_t d = left.find(u']', c + 1);
        if (d == std::u16string::npos) {
            result.error = StatementMessageText(STRID::SyntaxError);
            return result;
        }
        // For "  a[i] = 2" p is 2, c is 1, d is 3, sep is 7 and r is 9: the name is (2, 1), the
        // index (4, 1) and the value (9, 1).
        result.tokens.push_back({kElementName, p, int32_t(c)});
        result.tokens.push_back({kIndex, p + int32_t(c) + 1, int32_t(d - c - 1)});
        result.tokens.push_back({kValue, r, int32_t(right.size())});
        return result;
    }
    // Empty sides are not refused here: "x =" gives a value token of length 0.
    result.tokens.push_back({kAssignedName, p, int32_t(left.size())});
    result.tokens.push_back({kValue, r, int32_t(right.size())});
    return result;
}
