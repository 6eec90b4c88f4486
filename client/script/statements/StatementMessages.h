#pragma once
// String-table ids of the compile and run errors of macros, and the one place
// that turns an id into the user's text.
#include <QString>
#include <QStringList>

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
