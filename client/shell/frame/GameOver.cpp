/*
 * Shows the final status of each race in a sortable list, with a picture for the selected one. The
 * core supplies texts, picture keys, comparison and widths without needing a window; list items
 * sort through its Compare. The caller fills the rows first, since the first show copies them into
 * the list, sorts by name and selects the own race. Only then, in the show event, are column
 * widths set, because their fallback depends on the list's real size. Selecting a row passes its
 * status key to the picture, and resizing a column writes both widths to the profile.
 */
#include "client/shell/frame/GameOver.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/turndata/readers/TurnReader.h"
#include "images/ImagesMap.h"
#include "platform/Profile.h"

namespace {

struct S_STATUS {
    const char* text;
    const char* picture;
};
// Codes 1..7. "mahority" is the image library's key, spelling included.
constexpr S_STATUS kStatuses[] = {
    {"Lost in time", "lostinspace"}, {"Ally", "ally"},         {"Barbarian", "barbarian"},   {"Emperor", "emperor"},
    {"President", "president"},      {"Majority", "mahority"}, {"Opposition", "opposition"},
};

// Codes start at 1 and the table at 0: code 1 gives entry 0, code 7 entry 6, and 0 or 8 gives
// null, which callers turn into an empty string.
const S_STATUS* Status(int32_t state) {
    if (state < 1 || state > int32_t(std::size(kStatuses))) return nullptr;
    return &kStatuses[state - 1];
}

const QString kNameKey = QStringLiteral("Name");
const QString kStateKey = QStringLiteral("State");

}  // namespace

// ---- core -----------------------------------------------------------------------------------

QString CGameOverCore::StatusText(int32_t state) {
    const S_STATUS* s = Status(state);
    return s ? QString::fromLatin1(s->text) : QString();
}

QString CGameOverCore::PictureKey(int32_t state) {
    const S_STATUS* s = Status(state);
    return s ? QString::fromLatin1(s->picture) : QString();
}

bool CGameOverCore::IsOutOfGame(const QString& name) {
    return name.endsWith(QLatin1String("_RIP"), Qt::CaseInsensitive);
}

int CGameOverCore::Compare(const S_GAMEOVERROW& a, const S_GAMEOVERROW& b, int column) {
    if (column == kNameColumn) {
        const bool outA = IsOutOfGame(a.name), outB = IsOutOfGame(b.name);
        // Being out of the game outweighs the alphabet: "Zed" sorts before "Abe_RIP".
        if (outA != outB) return outA ? 1 : -1;
        return a.name.compare(b.name, Qt::CaseInsensitive);
    }
    // Sorts by the text shown, not the code: "Ally" (2) comes before "Lost in time" (1). An
    // unknown code has an empty text and so comes first.
    if (column == kStateColumn) return StatusText(a.state).compare(StatusText(b.state), Qt::CaseInsensitive);
    return 0;
}

std::vector<size_t> CGameOverCore::Order(const std::vector<S_GAMEOVERROW>& rows, int column) {
    std::vector<size_t> order(rows.size());
    // Sorts indexes and leaves the rows in place; starting from 0, 1, 2 and sorting stably keeps
    // equal rows in their original order.
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Compare(rows[a], rows[b], column) < 0; });
    return order;
}

int CGameOverCore::OwnRow(const std::vector<S_GAMEOVERROW>& rows, const std::vector<size_t>& order,
                          const QString& own) {
    // The result is a position in the order, not a row index: with order {2, 0, 1} and the own
    // race in row 0 it is 1. Indexes beyond the rows are skipped.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] < rows.size() && rows[order[i]].name.compare(own, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString CGameOverCore::WidthSection() { return QStringLiteral("Dialog\\%1").arg(int(kDialogId)); }

int CGameOverCore::DefaultWidth(int clientWidth, int scrollBarWidth) {
    // With 300 pixels of client width and a 16 pixel scroll bar this gives 284 / 2 - 1 = 141; a
    // list too narrow for that still gets 1.
    return std::max(1, (clientWidth - scrollBarWidth) / 2 - 1);
}

void CGameOverCore::ReadRows(CGameDB& db, std::vector<S_GAMEOVERROW>& rows) {
    rows.clear();
    std::vector<S_FINALSTATE> states;
    CTurnReader(db).GetFinalStates(states);
    rows.reserve(states.size());
    for (const S_FINALSTATE& s : states)
        rows.push_back(S_GAMEOVERROW{s.state, QString::fromStdU16String(s.raceName), s.winner});
}

// ---- dialog ---------------------------------------------------------------------------------

// Draws the picture of one status at its top left corner; nothing without a key.
class CGameOver::CPicture : public QWidget {
public:
    CPicture(CImagesMap& images, QWidget* parent) : QWidget(parent), m_images(images) {
        // One picture's size serves for all statuses, so the layout stays still when the selection
        // changes; 200 by 200 stands in when the library gives no size.
        QSize size = images.GetSize(QStringLiteral("emperor"));
        if (size.isEmpty()) size = QSize(200, 200);
        setFixedSize(size);
    }
    void SetKey(const QString& key) {
        if (key == m_key) return;
        m_key = key;
        update();
    }
    const QString& Key() const { return m_key; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_key.isEmpty()) return;
        QPainter painter(this);
        m_images.Draw(painter, m_key, QPoint(0, 0));
    }

private:
    CImagesMap& m_images;
    QString m_key;
};

// A list row, with its own copy of the race's row, that sorts by the core's
// order, its place in the rows breaking ties.
class CGameOver::CItem : public QTreeWidgetItem {
public:
    CItem(const S_GAMEOVERROW& row, size_t index) : m_row(row), m_index(index) {}
    const S_GAMEOVERROW& Row() const { return m_row; }
    bool operator<(const QTreeWidgetItem& other) const override {
        // The cast relies on the list holding CItem rows only, as Populate fills it.
        const auto& o = static_cast<const CItem&>(other);
        // An item not yet in a tree has no sort column and compares by name.
        const int column = treeWidget() ? treeWidget()->sortColumn() : CGameOverCore::kNameColumn;
        const int c = CGameOverCore::Compare(m_row, o.m_row, column);
        return c != 0 ? c < 0 : m_index < o.m_index;
    }

private:
    S_GAMEOVERROW m_row;
    size_t m_index;
};

CGameOver::CGameOver(const QString& ownRace, CImagesMap& images, CProfile* profile, QWidget* parent)
    : QDialog(parent), m_ownRace(ownRace), m_images(images), m_profile(profile) {
    setObjectName(QStringLiteral("dialog%1").arg(int(CGameOverCore::kDialogId)));
    setWindowTitle(LoadResString(STRID::GameOverTitle));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("control%1").arg(int(CGameOverCore::kListId)));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);  // hot tracking
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LoadResString(COLUMNID::Name), LoadResString(COLUMNID::Status)});
    m_list->headerItem()->setTextAlignment(CGameOverCore::kStateColumn, Qt::AlignCenter);
    // With stretching on, the header would size the State column itself, overriding the width set
    // for it and reporting a resize that gets saved.
    m_list->header()->setStretchLastSection(false);
    m_list->setMinimumSize(300, 200);

    m_picture = new CPicture(images, this);
    m_picture->setObjectName(QStringLiteral("control%1").arg(int(CGameOverCore::kPictureId)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addWidget(m_picture, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CGameOver::SelectionChanged);
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { SaveWidths(); });
}

CGameOver::~CGameOver() = default;

void CGameOver::setVisible(bool visible) {
    // Filled before the base call, so the list already has its rows and selection when the window
    // appears. Hiding never fills it.
    if (visible && !m_populated) Populate();
    QDialog::setVisible(visible);
}

void CGameOver::Populate() {
    if (m_populated) return;
    // Set on the first call, even with no rows; rows added afterwards do not reach the list.
    m_populated = true;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        auto* item = new CItem(m_rows[i], i);
        item->setText(CGameOverCore::kNameColumn, m_rows[i].name);
        item->setData(CGameOverCore::kNameColumn, Qt::UserRole, m_rows[i].state);
        item->setText(CGameOverCore::kStateColumn, CGameOverCore::StatusText(m_rows[i].state));
        item->setTextAlignment(CGameOverCore::kStateColumn, Qt::AlignCenter);
        m_list->addTopLevelItem(item);
    }
    // Sorting is turned on after the rows are in, so the list is not kept sorted at each
    // insertion.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(CGameOverCore::kNameColumn, Qt::AscendingOrder);

    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        // Searched after sorting, so the scroll goes to the row's final place. Without a match no
        // row is selected here.
        if (item->text(CGameOverCore::kNameColumn).compare(m_ownRace, Qt::CaseInsensitive) == 0) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
            break;
        }
    }
    // Covers the case where no selection signal came, as when the own race is not listed; if one
    // did, the picture ignores the same key.
    SelectionChanged();
}

void CGameOver::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ApplyWidths();
}

void CGameOver::ApplyWidths() {
    if (m_widthsApplied) return;
    m_widthsApplied = true;
    // Setting a column width emits sectionResized, which leads to SaveWidths. The flag keeps these
    // widths, fallbacks included, from being written to the profile as if the user had chosen
    // them.
    m_loadingWidths = true;
    // The frame is drawn on both sides, so it is taken off twice.
    const int client = m_list->width() - 2 * m_list->frameWidth();
    const int scroll = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    const int fallback = CGameOverCore::DefaultWidth(client, scroll);
    const QString section = CGameOverCore::WidthSection();
    const int name = m_profile ? m_profile->GetInt(section, kNameKey, fallback) : fallback;
    const int state = m_profile ? m_profile->GetInt(section, kStateKey, fallback) : fallback;
    // A stored width below 10, zero or negative included, becomes 10, so the column stays visible
    // and can be dragged wider.
    m_list->setColumnWidth(CGameOverCore::kNameColumn, std::max(name, 10));
    m_list->setColumnWidth(CGameOverCore::kStateColumn, std::max(state, 10));
    m_loadingWidths = false;
}

void CGameOver::SelectionChanged() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    QString key;
    // With nothing selected, or a status without a known code, the key stays empty and the picture
    // area is blank.
    if (!selected.isEmpty()) key = CGameOverCore::PictureKey(static_cast<CItem*>(selected.first())->Row().state);
    m_picture->SetKey(key);
}

QWidget* CGameOver::Picture() const { return m_picture; }

QString CGameOver::PictureShown() const { return m_picture->Key(); }

QStringList CGameOver::ShownNames() const {
    QStringList names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        names << m_list->topLevelItem(i)->text(CGameOverCore::kNameColumn);
    return names;
}

void CGameOver::SaveWidths() {
    // Without a profile, widths last only as long as the dialog.
    if (m_loadingWidths || !m_profile) return;
    const QString section = CGameOverCore::WidthSection();
    m_profile->WriteInt(section, kNameKey, m_list->columnWidth(CGameOverCore::kNameColumn));
    m_profile->WriteInt(section, kStateKey, m_list->columnWidth(CGameOverCore::kStateColumn));
}
