#pragma once
// The exception of every script error. The stored message is "Runtime error: "
// followed by the reason; only the evaluation entry points catch it.
#include <cstdint>
#include <exception>
#include <string>

class CPostfixProcException : public std::exception {
public:
    explicit CPostfixProcException(const std::string& reason) : m_message("Runtime error: " + reason) {}
    const char* what() const noexcept override { return m_message.c_str(); }

    std::string m_message;
    int32_t m_code = 1;
};

// The fixed English reasons of the script object model and the evaluator.
namespace ScriptErrors {
inline constexpr const char* kInvalidMember = "Invalid members name.";
inline constexpr const char* kInvalidMethod = "Invalid methods name.";
inline constexpr const char* kInvalidParamCount = "Invalid numver of parameters.";
inline constexpr const char* kInternal = "Internal error.";
inline constexpr const char* kNotContainer = "This object is not a container";
inline constexpr const char* kStackEmpty = "Stack is invalid or empty.";
inline constexpr const char* kContextInvalid = "Context is invalid.";
inline constexpr const char* kVariableName = "The variables name is invalid.";
inline constexpr const char* kFilterName = "Filters name is unspecified.";
inline constexpr const char* kFunctionName = "Invalid functions name.";
inline constexpr const char* kMethodOnNonObject = "Method's called to non-objects variable";
inline constexpr const char* kNegativeIndexEmpty = "Index out of range.";
inline constexpr const char* kRecursion = "Nesting of filters and functions is too deep.";
inline constexpr const char* kTextTooLong = "Text is too long.";
}  // namespace ScriptErrors
