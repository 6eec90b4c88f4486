#pragma once
// The lexical layer of the macro statement language: the keyword table, the
// tokenizer and the splitter of assignment and call statements. Token
// positions count UTF-16 code units of the text they were cut from. Stateless
// and thread-safe; the keyword table is built once on first use.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct S_STATEMENTTOKEN {
    int32_t kind = 0;
    int32_t start = 0;
    int32_t length = 0;

    friend bool operator==(const S_STATEMENTTOKEN& a, const S_STATEMENTTOKEN& b) {
        return a.kind == b.kind && a.start == b.start && a.length == b.length;
    }
};

// Token kinds; the keyword codes are also operands of stored macro code
// (file modes, container types, loop conditions), so they never change.
namespace StatementToken {
inline constexpr int32_t kText = 0;
inline constexpr int32_t kEndOfLine = 1;
inline constexpr int32_t kSemicolon = 2;
inline constexpr int32_t kClose = 3;
inline constexpr int32_t kConvert = 4;
inline constexpr int32_t kStop = 5;
inline constexpr int32_t kUpdate = 6;
inline constexpr int32_t kPrompt = 7;
inline constexpr int32_t kInput = 8;
inline constexpr int32_t kIn = 9;
inline constexpr int32_t kOpen = 10;
inline constexpr int32_t kReadPrev = 11;
inline constexpr int32_t kReadNext = 12;
inline constexpr int32_t kTable = 13;
inline constexpr int32_t kSelect = 14;
inline constexpr int32_t kTclRead = 15;
inline constexpr int32_t kClEol = 16;
inline constexpr int32_t kClEos = 17;
inline constexpr int32_t kCls = 18;
inline constexpr int32_t kCrt = 19;
inline constexpr int32_t kPrint = 20;
inline constexpr int32_t kCommon = 21;
inline constexpr int32_t kDim = 22;
inline constexpr int32_t kTrace = 23;
inline constexpr int32_t kCase = 24;
inline constexpr int32_t kBegin = 25;
inline constexpr int32_t kRepeat = 26;
inline constexpr int32_t kLoop = 27;
inline constexpr int32_t kUntil = 28;
inline constexpr int32_t kWhile = 29;
inline constexpr int32_t kDo = 30;
inline constexpr int32_t kComment = 31;  // also the keyword rem
inline constexpr int32_t kEnd = 32;
inline constexpr int32_t kIf = 33;
inline constexpr int32_t kFor = 34;
inline constexpr int32_t kTo = 35;
inline constexpr int32_t kStep = 36;
inline constexpr int32_t kNext = 37;
inline constexpr int32_t kThen = 38;
inline constexpr int32_t kElse = 39;
inline constexpr int32_t kContinue = 40;
inline constexpr int32_t kBreak = 41;
inline constexpr int32_t kReturn = 42;
inline constexpr int32_t kProc = 43;
inline constexpr int32_t kFunc = 44;
inline constexpr int32_t kAs = 49;
inline constexpr int32_t kOutput = 50;
inline constexpr int32_t kNew = 51;
inline constexpr int32_t kArray = 52;
inline constexpr int32_t kStack = 53;
inline constexpr int32_t kQueue = 54;
inline constexpr int32_t kMap = 55;
inline constexpr int32_t kUsing = 56;
inline constexpr int32_t kFrom = 57;
inline constexpr int32_t kAll = 58;
inline constexpr int32_t kObject = 59;
// Produced by SplitStatement only.
inline constexpr int32_t kAssignedName = 45;
inline constexpr int32_t kValue = 46;
inline constexpr int32_t kElementName = 47;
inline constexpr int32_t kIndex = 48;
inline constexpr int32_t kCallStatement = 60;
}  // namespace StatementToken

struct S_TOKENLIST {
    std::vector<S_STATEMENTTOKEN> tokens;
    QString error;
};

// Lower-case keyword to code (54 keywords, 53 codes).
const std::map<std::u16string, int32_t>& StatementKeywords();
// The keyword code of a word in any case, or -1.
int32_t FindStatementKeyword(std::u16string_view word);

// Cuts a macro's text into keyword, text, end-of-line, ";" and comment
// tokens. An unterminated quote ends the list at the tokens made before it.
S_TOKENLIST TokenizeStatements(const char16_t* text, size_t length);
inline S_TOKENLIST TokenizeStatements(const std::u16string& text) {
    return TokenizeStatements(text.data(), text.size());
}

// Takes an assignment ("x = 1", "a[i] = 2") or a call statement ("obj.f()")
// apart: up to three tokens whose positions refer to the statement text, or
// the error text of string 51741.
S_TOKENLIST SplitStatement(const std::u16string& statement);
