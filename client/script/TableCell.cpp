#include "client/script/TableCell.h"

#include <QDateTime>
#include <QLocale>
#include <cstddef>

#include "client/foundation/Text.h"
#include "client/script/ScriptNumber.h"

// The layout the comment of the fields promises.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(S_TABLECELL) == 32 && offsetof(S_TABLECELL, m_kind) == S_TABLECELL::kFetchOffset &&
              offsetof(S_TABLECELL, m_int) == 16 && offsetof(S_TABLECELL, m_float) == 20 &&
              offsetof(S_TABLECELL, m_time) == 16);
#pragma GCC diagnostic pop

namespace {

// The text's leading number, as integer and float. A text that starts with
// a letter (a name) has none: the usual case of text cells, told at once.
void LeadingNumber(std::u16string_view text, int32_t& i, float& f) {
    const char16_t first = text.empty() ? u'a' : text[0];
    if ((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')) {
        i = 0;
        f = 0.0f;
        return;
    }
    i = ScriptNumber::WToI(text);
    f = float(ScriptNumber::WToF(text));
}

}  // namespace

void S_TABLECELL::SetText(std::u16string_view text) {
    m_text = text;
    LeadingNumber(m_text, m_int, m_float);
    m_kind = m_text.empty() ? CK_EMPTY : CK_TEXT;
    m_textValid = 1;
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

bool S_TABLECELL::IsGreater(const S_TABLECELL& a, const S_TABLECELL& b) {
    if (a.m_kind != CK_TEXT && b.m_kind != CK_TEXT) return a.Number() > b.Number();
    // Published rows are read by several threads at once: a number's text is
    // formatted in a copy, never into the shared cell.
    std::u16string formattedA, formattedB;
    const auto shown = [](const S_TABLECELL& c, std::u16string& formatted) -> std::u16string_view {
        if (c.m_textValid) return c.m_text.view();
        S_TABLECELL copy = c;
        copy.UpdateText();
        formatted = copy.m_text;
        return formatted;
    };
    return shown(a, formattedA) > shown(b, formattedB);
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
