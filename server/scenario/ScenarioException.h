#pragma once
// The scenario engine's one error type: a bad scenario file or scenario content
// is refused as a whole by raising it with a fixed English text. The message is
// kept as built (wide or narrow); what() always gives the narrow form.
#include <exception>
#include <string>

namespace SCENARIO {

class CScenarioException : public std::exception {
public:
    // The wide text stays empty; what() returns a copy of the argument.
    explicit CScenarioException(const std::string& text);
    // what() returns the text converted to Windows-1251 (unmappable characters become '?').
    explicit CScenarioException(const std::u16string& text);
    CScenarioException(const CScenarioException&) = default;
    CScenarioException& operator=(const CScenarioException&) = default;
    ~CScenarioException() override = default;

    const char* what() const noexcept override { return m_narrow.c_str(); }
    const std::u16string& WideText() const { return m_wide; }
    const std::string& NarrowText() const { return m_narrow; }

private:
    std::u16string m_wide;
    std::string m_narrow;
};

}  // namespace SCENARIO
