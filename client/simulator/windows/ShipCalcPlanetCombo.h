#pragma once
// CShipCalcPlanetCombo: the ship calculator's list of planets, drawn in three
// measured columns: the number, the name and, only when the planets have
// different owners, the owner. The widths are measured once over all entries
// (the number column as wide as that many '8's as the largest number has
// digits, the others as the widest text and 2 pixels more) and again after
// the entries or the own-planets setting change. Each item's text is its
// number. UI thread only.
#include <QComboBox>
#include <QStringList>
#include <vector>

class CShipCalcPlanetCombo : public QComboBox {
    Q_OBJECT
public:
    struct S_ENTRY {
        int32_t number = 0;
        QString name, owner;
    };
    struct S_COLUMNS {
        int number = 0, name = 0, owner = 0;
        bool showOwner = false;
    };

    explicit CShipCalcPlanetCombo(QWidget* parent = nullptr);

    // The entries in the order given; the columns are measured again.
    void SetEntries(const std::vector<S_ENTRY>& entries);
    // The next drawing measures the columns again.
    void Remeasure() { m_measured = false; }
    const S_COLUMNS& Columns() const;
    // What an item shows, column by column: number, name and (when owners differ) owner.
    QStringList CellTexts(int index) const;
    // Draws the item in the rectangle: the number cell, then the name and owner columns.
    void PaintItem(QPainter& painter, const QRect& rect, int index, bool selected) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<S_ENTRY> m_entries;
    mutable S_COLUMNS m_columns;
    mutable bool m_measured = false;
};
