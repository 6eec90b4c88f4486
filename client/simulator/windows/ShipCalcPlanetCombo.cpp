/*
 * Shows planets in a combo box as columns of number, name and, where owners differ, owner.
 * SetEntries stores the entries and creates one item for each; an item's row is its index in
 * m_entries. Columns() measures the widths on first use and keeps them until the entries are set
 * again. The popup's delegate and paintEvent both draw through PaintItem, so the closed field and
 * the list look alike.
 */
#include "client/simulator/windows/ShipCalcPlanetCombo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// The popup's items are drawn by the combo itself, in its columns.
class CPlanetDelegate : public QStyledItemDelegate {
public:
    // The combo is the delegate's parent and deletes it, so m_combo stays valid for the delegate's
    // life.
    explicit CPlanetDelegate(CShipCalcPlanetCombo* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_combo->PaintItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const CShipCalcPlanetCombo::S_COLUMNS& c = m_combo->Columns();
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // With widths of 20 for the number, 60 for the name and 40 for the owner this gives 132,
        // or 92 when the owner is not shown. Columns() uses the same sum for the popup.
        size.setWidth(c.number + 6 + c.name + (c.showOwner ? c.owner : 0) + 6);
        return size;
    }

private:
    CShipCalcPlanetCombo* m_combo;
};

}  // namespace

CShipCalcPlanetCombo::CShipCalcPlanetCombo(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new CPlanetDelegate(this));
}

void CShipCalcPlanetCombo::SetEntries(const std::vector<S_ENTRY>& entries) {
    m_entries = entries;
    // clear() and addItem() move the current index; blocked, they send no change signals to
    // listeners while the list is half built.
    QSignalBlocker block(this);
    clear();
    for (size_t i = 0; i < m_entries.size(); ++i) addItem(QString::number(m_entries[i].number), int(i));
    // The old widths belong to the old entries, so the next Columns() call measures again.
    m_measured = false;
}

const CShipCalcPlanetCombo::S_COLUMNS& CShipCalcPlanetCombo::Columns() const {
    if (m_measured) return m_columns;
    const QFontMetrics fm = fontMetrics();
    m_columns = S_COLUMNS();
    int32_t largest = 0;
    for (const S_ENTRY& e : m_entries) {
        largest = std::max(largest, e.number);
        m_columns.name = std::max(m_columns.name, fm.horizontalAdvance(e.name) + 2);
        m_columns.owner = std::max(m_columns.owner, fm.horizontalAdvance(e.owner) + 2);
        // The owner column appears as soon as one owner differs from the first; if all are the
        // same it would tell nothing.
        m_columns.showOwner = m_columns.showOwner || e.owner != m_entries.front().owner;
    }
    // Measured by digit count: a largest number of 1250 reserves the width of "8888".
    m_columns.number = fm.horizontalAdvance(QString(QString::number(largest).size(), QLatin1Char('8')));
    m_measured = true;
    // The popup is as wide as the columns need.
    if (view())
        view()->setMinimumWidth(m_columns.number + 6 + m_columns.name + (m_columns.showOwner ? m_columns.owner : 0) +
                                6);
    return m_columns;
}

QStringList CShipCalcPlanetCombo::CellTexts(int index) const {
    if (index < 0 || size_t(index) >= m_entries.size()) return {};
    const S_ENTRY& e = m_entries[size_t(index)];
    QStringList cells{QString::number(e.number), e.name};
    // A third cell exists only under showOwner, the same flag PaintItem checks before it reads
    // cells[2].
    if (Columns().showOwner) cells << e.owner;
    return cells;
}

void CShipCalcPlanetCombo::PaintItem(QPainter& painter, const QRect& rect, int index, bool selected) const {
    // An index of -1, as in a combo with nothing chosen, draws nothing.
    if (index < 0 || size_t(index) >= m_entries.size()) return;
    const S_COLUMNS& c = Columns();
    const QStringList cells = CellTexts(index);
    const QPalette& pal = palette();
    // The painter is shared with the caller, so its pen is put back at the end.
    painter.save();
    const QRect numberCell(rect.left(), rect.top(), c.number + 6, rect.height());
    painter.fillRect(numberCell, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.drawText(numberCell.adjusted(3, 1, -3, -1), Qt::AlignRight | Qt::AlignVCenter, cells[0]);
    // QRect::right() is the last pixel inside. For a rect 200 wide from 0 and a number cell of 30,
    // right() is 29, so the rest starts at 30 and is 170 wide.
    QRect rest(numberCell.right() + 1, rect.top(), rect.right() - numberCell.right(), rect.height());
    painter.fillRect(rest, pal.color(selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QFontMetrics fm = painter.fontMetrics();
    rest.adjust(2, 0, 0, 0);
    if (c.showOwner) {
        // If 100 pixels are left for a name of 90 and an owner of 40, the name gets 75 and the
        // owner 25, both elided to fit.
        int nameWidth = c.name;
        // Too narrow for both: the name takes three quarters, the owner the rest.
        if (rest.width() < c.name + c.owner) nameWidth = rest.width() * 3 / 4;
        const QRect name(rest.left(), rest.top(), nameWidth, rest.height());
        const QRect owner(name.right() + 1, rest.top(), rest.right() - name.right(), rest.height());
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(cells[1], Qt::ElideRight, name.width()));
        painter.drawText(owner, Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(cells[2], Qt::ElideRight, owner.width()));
    } else {
        painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(cells[1], Qt::ElideRight, rest.width()));
    }
    painter.restore();
}

void CShipCalcPlanetCombo::paintEvent(QPaintEvent*) {
    // The frame and the arrow as any combo, the chosen planet in its columns.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Drawn over the edit field after the frame, and as not selected, so the closed combo keeps
    // the plain base colours.
    PaintItem(painter, field, currentIndex(), false);
}
