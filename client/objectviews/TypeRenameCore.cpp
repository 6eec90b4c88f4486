/*
 * Keeps a new name beside each marked ship type and writes order lines from the pairs. Names go in
 * through SetNewName, which makes each a single word, and Orders reads them back; a row that was
 * not set stays empty and gives no line.
 */
#include "client/objectviews/TypeRenameCore.h"

#include <QString>

// m_newNames is sized from the member m_marked, which is filled first because it is declared
// first; the parameter has been moved from by then.
CTypeRenameCore::CTypeRenameCore(std::vector<DROP::S_DROPSHIPTYPE> marked, std::vector<DROP::S_DROPSHIPTYPE> all)
    : m_marked(std::move(marked)), m_all(std::move(all)), m_newNames(m_marked.size()) {}

void CTypeRenameCore::SetNewName(size_t row, const std::u16string& name) {
    if (row >= m_newNames.size()) return;
    QString text = QString::fromStdU16String(name).trimmed();
    // Trimming came first, so " Big Ship " becomes "Big_Ship" with no underscore at either end.
    for (QChar& c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control) c = QLatin1Char('_');
    m_newNames[row] = text.toStdU16String();
}

bool CTypeRenameCore::SameDesign(const DROP::S_DROPSHIPTYPE& a, const DROP::S_DROPSHIPTYPE& b) {
    const S_SHIPTYPERECORD& x = a.shipType;
    const S_SHIPTYPERECORD& y = b.shipType;
    return x.drive == y.drive && x.weapons == y.weapons && x.shields == y.shields && x.cargo == y.cargo &&
           x.armament == y.armament;
}

std::vector<std::u16string> CTypeRenameCore::Choices(size_t row) const {
    std::vector<std::u16string> names;
    if (row >= m_marked.size()) return names;
    for (const DROP::S_DROPSHIPTYPE& type : m_all)
        if (type.name != m_marked[row].name && SameDesign(type, m_marked[row])) names.push_back(type.name);
    return names;
}

std::u16string CTypeRenameCore::Orders() const {
    std::u16string text;
    for (size_t i = 0; i < m_marked.size(); ++i)
        if (!m_newNames[i].empty() && m_newNames[i] != m_marked[i].name)
            text += u"T " + m_marked[i].name + u" " + m_newNames[i] + u"\n";
    return text;
}
