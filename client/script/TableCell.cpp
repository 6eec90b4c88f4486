#include "client/script/TableCell.h"

#include <QDateTime>
#include <QLocale>

#include "client/foundation/Text.h"
#include "client/script/ScriptNumber.h"

void S_TABLECELL::SetText(const std::u16string& text) {
    m_text = text;
    m_int = ScriptNumber::WToI(m_text);
    m_float = float(ScriptNumber::WToF(m_text));
    m_kind = m_text.empty() ? CK_EMPTY : CK_TEXT;
    m_textValid = 1;
}

void S_TABLECELL::SetText(std::u16string&& text) {
    m_text = std::move(text);
    m_int = ScriptNumber::WToI(m_text);
    m_float = float(ScriptNumber::WToF(m_text));
    m_kind = m_text.empty() ? CK_EMPTY : CK_TEXT;
    m_textValid = 1;
}

void S_TABLECELL::SetInt(int32_t value) {
    m_int = value;
    m_float = float(value);
    m_kind = CK_INT;
    m_textValid = 0;
}

void S_TABLECELL::SetFloat(float value) {
    m_float = value;
    m_int = ScriptNumber::ToInt(value);
    m_kind = CK_FLOAT;
    m_textValid = 0;
}

void S_TABLECELL::SetTime(int64_t seconds) {
    m_time = seconds;
    m_kind = CK_DATETIME;
    m_textValid = 0;
}

void S_TABLECELL::UpdateText() {
    if (m_textValid) return;
    switch (m_kind) {
        case CK_INT:
            m_text = m_float == float(m_int) ? ScriptNumber::FormatInt(m_int) : ScriptNumber::FormatFixed2(m_float);
            break;
        case CK_FLOAT:
            m_text = ScriptNumber::FormatFixed2(m_float);
            break;
        case CK_DATETIME:
            m_text = FormatDateTime(m_time);
            break;
        case CK_EMPTY:
            m_text.clear();
            break;
        default:
            break;
    }
    m_textValid = 1;
}

void S_TABLECELL::DetectNumber() {
    if (m_kind == CK_EMPTY) {
        m_kind = CK_INT;
        m_int = 0;
        m_float = 0.0f;
        return;
    }
    if (m_kind == CK_TEXT && ScriptNumber::IsWholeNumber(m_text)) m_kind = m_float == float(m_int) ? CK_INT : CK_FLOAT;
}

bool S_TABLECELL::IsGreater(S_TABLECELL& a, S_TABLECELL& b) {
    if (a.m_kind != CK_TEXT && b.m_kind != CK_TEXT) return a.m_float > b.m_float;
    a.UpdateText();
    b.UpdateText();
    return a.m_text > b.m_text;
}

std::u16string S_TABLECELL::FormatDateTime(int64_t seconds) {
    // Years beyond what a calendar shows are not a date the user can read.
    constexpr int64_t kLimit = int64_t(253402300799);  // 9999-12-31 23:59:59
    if (seconds < -kLimit || seconds > kLimit) return {};
    QDateTime dt = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    if (!dt.isValid()) return {};
    QString s = QLocale::system().toString(dt, QLocale::LongFormat);
    if (s.size() >= 128) return {};
    return CStringToWString(s);
}
