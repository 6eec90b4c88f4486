#include "server/scenario/ScenarioException.h"

#include "platform/CodePage.h"

namespace SCENARIO {

CScenarioException::CScenarioException(const std::string& text) : m_narrow(text) {}

CScenarioException::CScenarioException(const std::u16string& text) : m_wide(text) {
    if (text.empty()) return;
    // Log lines of the server are Windows-1251; fall back to the configured
    // ANSI page only when that page is not available on this system.
    int cp = CodePage::IsSupported(CodePage::Cp1251) ? CodePage::Cp1251 : CodePage::AnsiCodePage();
    m_narrow = CodePage::FromUtf16(text, cp);
}

}  // namespace SCENARIO
