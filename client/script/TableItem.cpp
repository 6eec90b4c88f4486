#include "client/script/TableItem.h"

#include <QChar>

#include "client/script/NameTables.h"
#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"

namespace {
// Case-insensitive order of two texts: <0, 0, >0 for a before, equal, after b.
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = a[i], cb = b[i];
        if (ca == cb) continue;
        char16_t la = QChar(ca).toLower().unicode();
        char16_t lb = QChar(cb).toLower().unicode();
        if (la != lb) return la < lb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int Sign(T v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Cells that lack a number for some row are compared by the sign of (b - a).
int TextOrder(S_TABLECELL& a, S_TABLECELL& b) {
    a.UpdateText();
    b.UpdateText();
    return Sign(CompareNoCase(b.m_text, a.m_text));
}

// The method name as scripts write it (lower case) or as the table holds it.
const NameTables::NameToCode::const_iterator FindMethod(const std::u16string& name) {
    const auto& methods = NameTables::TableRowMethods();
    auto it = methods.find(name);
    if (it == methods.end() && name == u"cell") it = methods.find(u"CELL");
    return it;
}
}  // namespace

S_TABLECELL& CTableItem::GetCell(int index) {
    if (index < 0) {
        m_cells.emplace_back();
        return m_cells.back();
    }
    if (size_t(index) >= m_cells.size()) m_cells.resize(size_t(index) + 1);
    return m_cells[size_t(index)];
}

int CTableItem::Compare(int column, CTableItem& other, bool invert) {
    if ((m_important != 0) != (other.m_important != 0)) return other.m_important ? 1 : -1;
    if (column < 0 || size_t(column) >= m_cells.size() || size_t(column) >= other.m_cells.size()) return 0;
    S_TABLECELL& a = m_cells[size_t(column)];
    S_TABLECELL& b = other.m_cells[size_t(column)];
    int result = 0;
    if (a.m_kind != b.m_kind) {
        if (a.m_kind == S_TABLECELL::CK_DATETIME) {
            b.UpdateText();
            if (b.m_text.empty()) return invert ? 1 : -1;
            result = TextOrder(a, b);
        } else if (b.m_kind == S_TABLECELL::CK_DATETIME) {
            a.UpdateText();
            if (a.m_text.empty()) return invert ? -1 : 1;
            result = TextOrder(a, b);
        } else if (a.m_kind != S_TABLECELL::CK_TEXT && b.m_kind != S_TABLECELL::CK_TEXT) {
            result = Sign(double(b.m_float) - double(a.m_float));
        } else {
            result = TextOrder(a, b);
        }
    } else {
        switch (a.m_kind) {
            case S_TABLECELL::CK_EMPTY:
                result = 0;
                break;
            case S_TABLECELL::CK_TEXT:
                result = TextOrder(a, b);
                break;
            case S_TABLECELL::CK_INT:
                result = Sign(int64_t(b.m_int) - int64_t(a.m_int));
                break;
            case S_TABLECELL::CK_FLOAT:
                result = Sign(double(b.m_float) - double(a.m_float));
                break;
            case S_TABLECELL::CK_DATETIME:
                result = b.m_time > a.m_time ? 1 : (b.m_time < a.m_time ? -1 : 0);
                break;
            default:
                result = TextOrder(a, b);
                break;
        }
    }
    return invert ? -result : result;
}

void CTableItem::GetMembers(S_VARIABLE& result) {
    result = S_VARIABLE(VK_ARRAY);
    result.GetElements() = {u"size", u"is_selected", u"is_important", u"appendix"};
}

void CTableItem::GetMethods(S_VARIABLE& result) {
    result = S_VARIABLE(VK_ARRAY);
    auto& e = result.GetElements();
    e.clear();
    for (const auto& [name, code] : NameTables::TableRowMethods())
        e.push_back(MethodSignature(name, NameTables::TableRowMethodParams().at(code)));
}

void CTableItem::GetMember(S_VARIABLE& result, const std::u16string& name) {
    const auto& members = NameTables::TableRowMembers();
    auto it = members.find(name);
    if (it == members.end()) throw CPostfixProcException(ScriptErrors::kInvalidMember);
    switch (it->second) {
        case 0:
            result = S_VARIABLE(float(m_cells.size()));
            break;
        case 1:
            result = S_VARIABLE(float(m_selected));
            break;
        case 2:
            result = S_VARIABLE(float(m_important));
            break;
        case 3:
            result = S_VARIABLE(m_appendix);
            break;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

void CTableItem::CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) {
    auto it = FindMethod(name);
    if (it == NameTables::TableRowMethods().end()) throw CPostfixProcException(ScriptErrors::kInvalidMethod);
    if (int(args.size()) != NameTables::TableRowMethodParams().at(it->second))
        throw CPostfixProcException(ScriptErrors::kInvalidParamCount);
    switch (it->second) {
        case 0:
            GetItem(result, args[0]);
            break;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

int CTableItem::GetMethodParamCount(const std::u16string& name) {
    auto it = FindMethod(name);
    if (it == NameTables::TableRowMethods().end()) throw CPostfixProcException(ScriptErrors::kInvalidMethod);
    return NameTables::TableRowMethodParams().at(it->second);
}

void CTableItem::GetItem(S_VARIABLE& result, S_VARIABLE& index) {
    if (m_cells.empty()) {
        result = S_VARIABLE(0.0f);
        return;
    }
    const int count = int(m_cells.size());
    int n = ScriptNumber::RoundAddHalf(double(index.GetNumber()));
    if (n < 0 || n > count) n = count;
    result = S_VARIABLE(m_cells[size_t(n > 0 ? n - 1 : 0)]);
}
