/*
 * Lets the user edit the text and background colours and colour rules of a table's columns in a
 * list with one line per column. The edits go into m_header, a copy of the column set taken on
 * construction, and SetColor, ToggleMode and SetRule each end in Refill, which rebuilds the list
 * from that copy. Line order equals column position, and the handlers rely on it to find the
 * column. A rule typed in the list goes straight to SetRule, while one from the rules editor has
 * to compile in SetEditedRule first. accept hands the copy back to the catalog.
 */
#include "client/tables/TableColumnsColor.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/ListDialogParts.h"
#include "client/tables/TableEditors.h"
#include "client/tables/TableStrings.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {
constexpr uint32_t kTemplate = 303;
// In the order of the header labels set in the constructor; the two lists have to change together.
const char* const kWidthKeys[] = {"Name", "Color", "Foreground", "Background"};
}  // namespace

CTableColumnsColor::CTableColumnsColor(CTableCatalog& catalog, int32_t tableId, COLORREF defaultText,
                                       COLORREF defaultBackground, const S_TABLEEDITORS* editors, QWidget* parent)
    : CResizableDialog(kTemplate, parent),
      m_catalog(catalog),
      m_tableId(tableId),
      m_defaultText(defaultText),
      m_defaultBackground(defaultBackground),
      m_editors(editors),
      m_header(catalog.Header(tableId)) {
    setWindowTitle(LoadResString(kStrColorsDialogTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({LoadResString(COLUMNID::Name), LoadResString(STRID::ColorColumn),
                             LoadResString(STRID::TableForegroundRule), LoadResString(STRID::TableBackgroundRule)});
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double clicks are left out because the itemDoubleClicked handler below decides between the
    // rules editor and editing in place.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(m_list);
    m_error = AddErrorLine(this, layout);
    QDialogButtonBox* buttons = AddOkCancel(this, layout);
    resize(560, 320);
    KeepColumnWidths(m_list, Section(), kWidthKeys, 130);
    // The signal also comes when code changes an item, so m_filling keeps Refill from feeding its
    // own texts back as rules. SetRule ends in Refill, which deletes item, so it has to stay the
    // last step here.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_filling || (column != 2 && column != 3)) return;
        SetRule(m_list->indexOfTopLevelItem(item), column == 2, item->text(column), false);
    });
    // Without a rules editor the double click falls back to editing in place. The name and the
    // sample do not react.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        if ((column == 2 || column == 3) && ColorRuleEditorOf(m_editors))
            EditRule(m_list->indexOfTopLevelItem(item), column == 2);
        else if (column == 2 || column == 3)
            m_list->editItem(item, column);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu works on the current line. With none the index is -1 and no menu opens.
        const int position = m_list->indexOfTopLevelItem(m_list->currentItem());
        if (position < 0) return;
        const auto& c = m_header.m_columns[size_t(position)];
        QMenu menu(this);
        for (bool fg : {true, false}) {
            // The actions keep the position and look the column up again when they run. The colour
            // dialog starts from the column's own colour, even while the default is in use, and
            // SetColor runs only when a colour was chosen.
            menu.addAction(LoadResString(fg ? kStrChooseForeground : kStrChooseBackground), this, [this, position, fg] {
                const auto& col = m_header.m_columns[size_t(position)];
                COLORREF chosen = fg ? col.m_fgColor : col.m_bgColor;
                if (ChooseColorWithCustomColors(chosen, this)) SetColor(position, fg, chosen);
            });
        }
        QAction* fgDefault = menu.addAction(LoadResString(kStrDefaultForeground), this,
                                            [this, position] { ToggleMode(position, true); });
        fgDefault->setCheckable(true);
        // A tick means the table's default is in use, that is, a mode other than 0. The menu is
        // built anew for each request, so the ticks follow ToggleMode.
        fgDefault->setChecked(c.m_fgMode != 0);
        QAction* bgDefault = menu.addAction(LoadResString(kStrDefaultBackground), this,
                                            [this, position] { ToggleMode(position, false); });
        bgDefault->setCheckable(true);
        bgDefault->setChecked(c.m_bgMode != 0);
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    InitResizing(this);
    AddControl(m_list, Grow);
    AddControl(m_error, GrowWidthFollowBottom);
    AddControl(buttons, CentreFollowBottom);
    RestoreWindowPosition();
    Refill();
}

// Shows the plain colour without the rule: a column with red as its own colour shows red in mode 0
// and the table's default in mode 1. The position has to be valid, as there is no quiet way out
// here like in the setters.
COLORREF CTableColumnsColor::SampleText(int position) const {
    const auto& c = m_header.m_columns.at(size_t(position));
    return c.m_fgMode != 0 ? m_defaultText : c.m_fgColor;
}

COLORREF CTableColumnsColor::SampleBackground(int position) const {
    const auto& c = m_header.m_columns.at(size_t(position));
    return c.m_bgMode != 0 ? m_defaultBackground : c.m_bgColor;
}

// Rebuilds the whole list, so the selection and the current line are lost and item pointers from
// before are dead. m_filling has to cover the loop, since setting flags, colours and alignment on
// an item in the list raises itemChanged.
void CTableColumnsColor::Refill() {
    m_filling = true;
    m_list->clear();
    for (size_t i = 0; i < m_header.m_columns.size(); ++i) {
        const auto& c = m_header.m_columns[i];
        auto* item = new QTreeWidgetItem(
            m_list, {c.m_name, LoadResString(STRID::TableColorSample), QString::fromStdU16String(c.m_fgRule.m_text),
                     QString::fromStdU16String(c.m_bgRule.m_text)});
        // The flag holds for the whole line, not for one column; the itemChanged handler is what
        // limits edits to the two rules.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setForeground(1, ColorFromRef(SampleText(int(i))));
        item->setBackground(1, ColorFromRef(SampleBackground(int(i))));
        item->setTextAlignment(1, Qt::AlignCenter);
    }
    m_filling = false;
}

// The mode goes to 0 along with the colour, because in any other mode the sample would go on
// showing the default.
void CTableColumnsColor::SetColor(int position, bool foreground, COLORREF color) {
    if (position < 0 || size_t(position) >= m_header.m_columns.size()) return;
    auto& c = m_header.m_columns[size_t(position)];
    (foreground ? c.m_fgColor : c.m_bgColor) = color;
    (foreground ? c.m_fgMode : c.m_bgMode) = 0;
    Refill();
}

// Any mode other than 0 becomes 0, and 0 becomes 1. The colour is not touched, so switching twice
// brings the column's own colour back.
void CTableColumnsColor::ToggleMode(int position, bool foreground) {
    if (position < 0 || size_t(position) >= m_header.m_columns.size()) return;
    auto& c = m_header.m_columns[size_t(position)];
    int32_t& mode = foreground ? c.m_fgMode : c.m_bgMode;
    mode = mode ? 0 : 1;
    Refill();
}

// Compiles the text for this table into a fresh expression and replaces the old rule with it
// whatever the outcome. Callers that want to refuse a bad text must test it beforehand, as
// SetEditedRule does.
void CTableColumnsColor::SetRule(int position, bool foreground, const QString& text, bool keepErrors) {
    if (position < 0 || size_t(position) >= m_header.m_columns.size()) return;
    auto& c = m_header.m_columns[size_t(position)];
    S_COMPILEDEXPRESSION rule;
    rule.SetExpression(&m_catalog, text.toStdU16String(), m_tableId, keepErrors);
    (foreground ? c.m_fgRule : c.m_bgRule) = rule;
    // The rules editor also switches the rule on; an in-place edit leaves the mode.
    if (keepErrors) (foreground ? c.m_fgMode : c.m_bgMode) = 0;
    Refill();
}

void CTableColumnsColor::EditRule(int position, bool foreground) {
    const S_TABLEEDITORS::Editor editor = ColorRuleEditorOf(m_editors);
    if (position < 0 || size_t(position) >= m_header.m_columns.size() || !editor) return;
    const auto& c = m_header.m_columns[size_t(position)];
    const QString text = QString::fromStdU16String((foreground ? c.m_fgRule : c.m_bgRule).m_text);
    // An editor that returns no value leaves the rule alone; an empty text is a real answer and
    // goes on to SetEditedRule.
    if (const std::optional<QString> edited = editor(text, m_tableId, this))
        SetEditedRule(position, foreground, *edited);
}

// Tries the text on a probe first, so a text that fails leaves the rule and its mode as they were.
// An empty text skips the probe and empties the rule, and the mode still goes to 0. The error line
// is cleared only once a text is accepted.
bool CTableColumnsColor::SetEditedRule(int position, bool foreground, const QString& text) {
    if (position < 0 || size_t(position) >= m_header.m_columns.size()) return false;
    if (!text.isEmpty()) {
        S_COMPILEDEXPRESSION probe;
        probe.SetExpression(&m_catalog, text.toStdU16String(), m_tableId, true);
        if (probe.m_compiled != 1 || !probe.m_message.isEmpty()) {
            // Both texts go in through one arg call, so a "%2" inside the user's expression is not
            // taken for a placeholder.
            m_error->setText(LoadResString(STRID::ExpressionNotCompiled).arg(text, probe.m_message));
            return false;
        }
    }
    m_error->clear();
    SetRule(position, foreground, text, true);
    return true;
}

void CTableColumnsColor::accept() {
    m_catalog.SetHeader(m_tableId, m_header);
    QDialog::accept();
}
