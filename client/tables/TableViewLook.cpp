#include "client/tables/TableViewLook.h"

#include <QApplication>
#include <QFontMetrics>

#include "client/foundation/FontsAndColors.h"
#include "client/tables/TableCells.h"
#include "client/widgets/WindowHelpers.h"

QFont TableViewFont(const CDisplaySettings* display, int fontIndex, bool heavy) {
    S_FONTSETTING s = FontOf(display, fontIndex);
    const S_FONTSETTING d = DefaultFont(fontIndex);
    if (s.face.empty() || s.size == 0) s = d;
    QFont f;
    if (s.face == d.face && s.size == d.size) {
        // No font of the user's own: the desktop's, at its size, so that table
        // text reads as the rest of the desktop does (the built-in faces and
        // pixel sizes are those of another system and come out tiny here).
        f = QApplication::font();
        f.setBold(s.bold);
        f.setItalic(s.italic);
    } else {
        f = MakeProgramFont(s);
    }
    if (heavy) f.setWeight(s.bold ? QFont::ExtraBold : QFont::DemiBold);
    return f;
}

QColor TableViewColor(const CDisplaySettings* display, int32_t id) {
    std::optional<S_COLORITEM> item = display ? display->colors.Find(id) : std::nullopt;
    if (!item) item = DefaultColor(id);
    return item ? ColorFromRef(item->screen) : QColor(Qt::white);
}

int TableLineHeight(const QFont& font) {
    const QFontMetrics m(font);
    return m.height() + m.leading();
}

QString ColumnCaption(const CTableHeader& header, const S_TABLECELLHEADER& column) {
    const QString s = header.GetSubstitution(column.m_name);
    return s.isEmpty() ? column.m_name : s;
}

QString GroupCaption(const CTableHeader& header, int32_t groupId) {
    auto it = header.m_groupTexts.find(groupId);
    if (it == header.m_groupTexts.end() || it->second.isEmpty()) return {};
    const QString s = header.GetSubstitution(it->second);
    return s.isEmpty() ? it->second : s;
}

QString CellDisplayText(const S_TABLECELL& cell) { return QString::fromStdU16String(CellText(cell)); }
