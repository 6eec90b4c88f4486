#pragma once
// String-table ids of the compile and run errors of macros, and the one place
// that turns an id into the user's text.
#include <QString>
#include <QStringList>

namespace StatementMessage {
inline constexpr int kSyntax = 51741;
inline constexpr int kProcNotFirst = 40309;
inline constexpr int kProcName = 40310;
inline constexpr int kForWithoutTo = 52128;
inline constexpr int kNextWithoutFor = 52130;
inline constexpr int kNoList = 52131;
inline constexpr int kBadCode = 52134;
inline constexpr int kNextVariable = 52135;
inline constexpr int kContinueOutside = 52136;
inline constexpr int kBreakOutside = 52137;
inline constexpr int kThenAfterElse = 52139;
inline constexpr int kEndWithoutBlock = 52142;
inline constexpr int kRepeatWithoutLoop = 52143;
inline constexpr int kWhileWithoutDo = 52144;
inline constexpr int kWhileOutsideLoop = 52145;
inline constexpr int kUntilOutsideLoop = 52147;
inline constexpr int kUntilWithoutDo = 52148;
inline constexpr int kCaseOutside = 52149;
inline constexpr int kEndCaseMismatch = 52151;
inline constexpr int kDimPair = 52179;
inline constexpr int kDimType = 52180;
inline constexpr int kCommonEmpty = 52183;
inline constexpr int kCommonNoNames = 52184;
inline constexpr int kQueryTarget = 52216;
inline constexpr int kReadEndsAfterFrom = 52217;
inline constexpr int kReadWithoutFrom = 52218;
inline constexpr int kConvertWithoutTo = 52251;
inline constexpr int kOpenWithoutAs = 52333;
inline constexpr int kOpenMode = 52334;
inline constexpr int kNoConsoleList = 40446;
}  // namespace StatementMessage

QString StatementMessageText(int id, const QStringList& args = {});

// Errors that guard the limits of the stored code and the waits for named
// locks; fixed English texts like the other errors of the script object model.
namespace StatementError {
inline constexpr const char* kCodeTooLong = "The macro is too long: its code exceeds 65535 words.";
inline constexpr const char* kTooManyItems = "The macro has too many names or expressions.";
inline constexpr const char* kExpressionTooLong = "An expression of the macro is too long to be stored.";
inline constexpr const char* kLockDeadlock = "Shared variables \"%1\" are held by a script that waits for this one.";
inline constexpr const char* kLockTimeout = "Timed out waiting for shared variables \"%1\".";
inline constexpr const char* kFileOutside = "Access denied: \"%1\" is outside the macro and data folders.";
}  // namespace StatementError
