/*
 * Builds the windows of the options pages over the dialog's settings record. Nearly every page
 * fills its controls before it connects their signals, so showing stored values never counts as a
 * user's edit. From then on an edit goes to the page's core, which changes the record and calls
 * the modified callback, and list pages rebuild their rows from the core afterwards. Row r of a
 * list is therefore row r of its core, and sorting happens in the core, not in the widget.
 * Controls carry numbered object names, by which the pages find them again to enable or disable
 * them.
 */
#include "client/shell/options/OptionsPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/options/HotKeysTables.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/widgets/Balloon.h"
#include "platform/Profile.h"

namespace {
// The numbers repeat between pages (1001 and 1244 occur on several), but findChild is called on
// one page and searches only that page's children. Within a page a number must stay unique, or the
// enabling code would reach the wrong control.
QString Control(int id) { return QStringLiteral("control%1").arg(id); }

// A COLORREF holds red in the lowest byte, so orange (255, 128, 0) is 0x000080FF and not
// 0x00FF8000. Going through the Get macros and RGB keeps the order right both ways; the alpha of a
// QColor is lost.
QColor ToQColor(COLORREF c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }
COLORREF FromQColor(const QColor& c) { return RGB(uint32_t(c.red()), uint32_t(c.green()), uint32_t(c.blue())); }

// This is the same number as kSecretRole below. That works because the lists with swatches use
// CSwatchDelegate and the list with masked cells uses CEditDelegate; a list that needed both would
// need two different roles.
constexpr int kColorRole = Qt::UserRole + 1;  // a QColor drawn as a swatch; none: nothing drawn

// The list starts with no rows and cannot be edited in place; pages whose cells are editable turn
// the edit triggers on themselves. Selection goes by whole rows, which SelectedRows relies on.
QTableWidget* MakeList(QWidget* parent, int control, const QStringList& captions) {
    auto* list = new QTableWidget(0, int(captions.size()), parent);
    list->setObjectName(Control(control));
    list->setHorizontalHeaderLabels(captions);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    // Row height follows the list's font at this moment, with 8 pixels to spare: a font 16 pixels
    // high gives rows of 24. A font set later does not change it.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
    return list;
}

// The item has no owner until setItem hands it to the table, which also deletes the item that was
// in that cell before.
QTableWidgetItem* TextItem(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

// The selection model lists rows in no promised order, so they are sorted here and the cores get
// them ascending. selectedRows reports only rows selected in every column, which the row-wise
// selection of MakeList guarantees. The answer is empty when nothing is selected.
std::vector<int> SelectedRows(QTableWidget* list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Draws a colour cell as a rectangle inset by 3 pixels with a black outline.
class CSwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Cells without a colour, such as names or the printer column of a colour that has none, fall
    // through to the normal drawing. That is why the pages leave kColorRole unset there instead of
    // storing a black.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant color = index.data(kColorRole);
        if (!color.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        QStyledItemDelegate::paint(painter, opt, QModelIndex());
        const QRect box = option.rect.adjusted(3, 3, -3, -3);
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(color.value<QColor>());
        // An outline one pixel wide reaches one pixel beyond the rectangle's width and height, so
        // the box is made one smaller to stay inside the inset. A cell of 60 by 20 gives a box of
        // 54 by 14; drawing it as 53 by 13 covers exactly those 54 by 14 pixels.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// The in-place editors of a list: a choice list when choices come for the
// cell, else a text edit; the end of an edit goes to the page, never
// straight into the model (the page refreshes the rows it changed).
// A cell that shows a mask keeps its real text under this role.
constexpr int kSecretRole = Qt::UserRole + 1;

class CEditDelegate : public QStyledItemDelegate {
public:
    using Choices = std::function<QStringList(const QModelIndex&)>;
    using Commit = std::function<void(const QModelIndex&, const QString&)>;
    // Either function may be empty: without choices every cell gets a text edit, as the passwords
    // list uses it, and without commit the typed text is dropped.
    CEditDelegate(QObject* parent, Choices choices, Commit commit)
        : QStyledItemDelegate(parent), m_choices(std::move(choices)), m_commit(std::move(commit)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // The choices are asked for each time an editor opens, so they can depend on the row's
        // present content, as the actions of a hot key depend on its destination.
        const QStringList choices = m_choices ? m_choices(index) : QStringList();
        if (!choices.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->addItems(choices);
            box->setEditable(false);
            return box;
        }
        auto* edit = new QLineEdit(parent);
        // The test is whether the role is set at all, not whether it holds text: an empty password
        // is still a valid variant, so typing a first password is hidden as well.
        if (index.data(kSecretRole).isValid()) edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A masked cell is edited from its real value, never from its mask.
        const QVariant secret = index.data(kSecretRole);
        const QString text = secret.isValid() ? secret.toString() : index.data(Qt::DisplayRole).toString();
        // findText answers -1 for a value that is not among the choices, for instance a font
        // family that is not installed; max turns that into 0 and the box opens on its first
        // entry.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(std::max(0, box->findText(text)));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(text);
    }
    // The model argument is left unused on purpose: the core may refuse the text, change it or
    // apply it to several rows, so the cell gets its new content only when the page refreshes from
    // the core.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor))
            text = box->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        if (m_commit) m_commit(index, text);
    }

private:
    Choices m_choices;
    Commit m_commit;
};

// The key column of the hot-keys list: the editor captures one combination;
// a combination another row holds is refused and the old key stays.
class CKeyDelegate : public QStyledItemDelegate {
public:
    // The core is kept by reference and must outlive the delegate; on the hot keys page it is a
    // member of the page whose list owns the delegate. The changed function is called only after
    // the core accepted a key.
    CKeyDelegate(QObject* parent, CHotkeysPageCore& core, std::function<void()> changed)
        : QStyledItemDelegate(parent), m_core(core), m_changed(std::move(changed)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        // One combination is a key: the first one pressed ends the editing.
        auto* edit = new QKeySequenceEdit(parent);
        // createEditor is const, but commitData and closeEditor are signals of the non-const
        // object, so the cast is needed to emit them from the lambda.
        auto* self = const_cast<CKeyDelegate*>(this);
        // Queued to the editor itself: nothing arrives once the view has closed it.
        connect(
            edit, &QKeySequenceEdit::editingFinished, edit,
            [self, edit] {
                // With no key captured the editor stays open and waits; otherwise an emptied edit
                // would end the editing without a result.
                if (edit->keySequence().isEmpty()) return;
                // commitData makes the view call setModelData while the editor still exists, so it
                // has to come before closeEditor, after which the view disposes of the editor.
                emit self->commitData(edit);
                emit self->closeEditor(edit);
            },
            Qt::QueuedConnection);
        return edit;
    }
    // Deliberately empty: the editor opens blank instead of on the old key, so leaving it without
    // pressing anything reaches setModelData with an empty sequence and the old key stays.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* edit = static_cast<QKeySequenceEdit*>(editor);
        if (edit->keySequence().isEmpty()) return;
        // Only the first combination of the sequence counts. A code of 0 is treated as no usable
        // key, and the row is checked against the core because the list may have become shorter
        // while the editor was open.
        const int code = HotkeyCodeFromKey(edit->keySequence()[0]);
        const int row = index.row();
        if (code == 0 || row >= int(m_core.Rows().size())) return;
        // The row's own code is let through before the free test, since that code is in use by
        // this very row; pressing the same key again is thus not taken for a clash.
        if (code != m_core.Rows()[size_t(row)].code && !m_core.IsFree(code)) return;
        if (m_core.SetKey(row, code) && m_changed) m_changed();
    }

private:
    CHotkeysPageCore& m_core;
    std::function<void()> m_changed;
};

QLineEdit* MakeEdit(QWidget* parent, int control) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(Control(control));
    return edit;
}

QPushButton* MakeButton(QWidget* parent, int control, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(Control(control));
    return button;
}
}  // namespace

// color is both input and output: the dialog opens on it and it changes only when the answer is
// true. The caller then has to store it through its core, since this function does not touch the
// colour being edited.
bool PickOptionsColor(QWidget* parent, S_CONFIGURATION& config, COLORREF& color) {
    // Qt keeps the custom colours of the dialog for the whole process, so the record's 16 are
    // loaded before every use.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ToQColor(config.CustomColors[size_t(i)]));
    const QColor chosen = QColorDialog::getColor(ToQColor(color), parent);
    // The custom colours are read back before the check for a cancel, so a colour the user mixed
    // is kept in the record even when the dialog is left without choosing one.
    for (int i = 0; i < 16; ++i) config.CustomColors[size_t(i)] = FromQColor(QColorDialog::customColor(i));
    if (!chosen.isValid()) return false;
    color = FromQColor(chosen);
    return true;
}

// ---- the page base -----------------------------------------------------------------------------

COptPage::COptPage(int templateId, COptions& dialog, S_GAMECONFIGURATION* game)
    : QWidget(nullptr), m_dialog(dialog), m_templateId(templateId) {
    // The template id names the page's window and, in KeepColumnWidths, the profile section of its
    // column widths, so two pages must not share one.
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
    SetGameConfiguration(game);
}

// The answer is the dialog's own record, not a copy. The cores keep references into it, so the
// record must stay where it is for as long as a page lives.
S_CONFIGURATION& COptPage::Config() { return m_dialog.Config(); }

void COptPage::Modified() { m_dialog.PageModified(); }

QCheckBox* COptPage::MakeCheck(int control, int textId) {
    auto* box = new QCheckBox(LoadResString(textId), this);
    box->setObjectName(Control(control));
    return box;
}

// Restores the column widths from the profile and saves them from then on. keys and defaults go by
// column position, so their order must match the captions given to MakeList, and the columns must
// exist before the call.
void COptPage::KeepColumnWidths(QTableWidget* table, const QStringList& keys, const QList<int>& defaults) {
    const QString section = QStringLiteral("Dialog\\%1").arg(m_templateId);
    // Stored widths below 10 are raised to 10, so a column dragged shut can still be seen and
    // grabbed next time; a stored 3 comes back as 10. A column with a key but no default gets 80.
    // Without a profile the plain defaults are used.
    if (CProfile* profile = CProfile::App())
        for (int i = 0; i < keys.size() && i < table->columnCount(); ++i)
            table->setColumnWidth(i, std::max(10, profile->GetInt(section, keys[i], defaults.value(i, 80))));
    else
        for (int i = 0; i < defaults.size() && i < table->columnCount(); ++i) table->setColumnWidth(i, defaults[i]);
    // Connected after the widths are set, so restoring them does not write them back. One resize
    // writes all the columns, and the profile is fetched anew on each signal instead of being
    // captured, because it may not be there by then.
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [table, keys, section] {
        CProfile* profile = CProfile::App();
        if (!profile) return;
        for (int i = 0; i < keys.size() && i < table->columnCount(); ++i)
            profile->WriteInt(section, keys[i], table->columnWidth(i));
    });
}

namespace {
// The list's width less a scroll bar, as the column defaults are reckoned.
int ListWidth() { return 460 - 18; }
}  // namespace

// ---- General -----------------------------------------------------------------------------------

COptPageMain::COptPageMain(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptGeneral, dialog, game), m_core(dialog.Config(), ModifiedCallback()) {
    S_CONFIGURATION& c = Config();
    auto* layout = new QVBoxLayout(this);
    // The position i ties four things together: the control number, the caption (consecutive
    // string ids from OptionsSmoothText), the flag in MapFlags and the index given to the core.
    // Reordering one of them without the others would connect a box to the wrong flag.
    const int flagControls[5] = {1001, 1420, 1421, 1426, 1431};
    for (int i = 0; i < 5; ++i) {
        QCheckBox* box = MakeCheck(flagControls[i], STRID::OptionsSmoothText + i);
        box->setChecked(c.MapFlags[size_t(i)]);
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { m_core.SetMapFlag(i, on); });
        layout->addWidget(box);
    }
    QCheckBox* escape = MakeCheck(1551, STRID::OptionsEscapeCloses);
    escape->setChecked(c.CloseMapOnEscape);
    connect(escape, &QCheckBox::toggled, this, [this](bool on) { m_core.SetCloseMapOnEscape(on); });
    layout->addWidget(escape);

    auto* quality = new QGroupBox(LoadResString(STRID::OptionsQuality), this);
    auto* qualityLayout = new QHBoxLayout(quality);
    const int qualityControls[3] = {1026, 1287, 1288};
    // A stored quality outside 0 to 2 is shown as the first choice, but the record keeps the odd
    // value until the user picks a button.
    const int shown = c.MapQuality >= 0 && c.MapQuality <= 2 ? c.MapQuality : 0;
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(LoadResString(STRID::OptionsQualityLow + i), quality);
        radio->setObjectName(Control(qualityControls[i]));
        radio->setChecked(i == shown);
        // A change of choice sends toggled twice, once from the button going off and once from the
        // one going on; only the latter stores, so one click is one change.
        connect(radio, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) m_core.SetMapQuality(i);
        });
        qualityLayout->addWidget(radio);
    }
    layout->addWidget(quality);

    auto* form = new QFormLayout();
    // The range must be set before the value, since a new slider's range does not start at 1. A
    // stored value outside 1 to 9 is clamped by the slider, and as the signal is connected last,
    // the clamped value is shown but not written to the record.
    auto makeSlider = [this](int control, int value, std::function<void(int)> store) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(Control(control));
        slider->setRange(1, 9);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setValue(value);
        connect(slider, &QSlider::valueChanged, this, std::move(store));
        return slider;
    };
    form->addRow(LoadResString(STRID::OptionsObjectsSize),
                 makeSlider(1427, c.ObjectsSize, [this](int v) { m_core.SetObjectsSize(v); }));
    form->addRow(LoadResString(STRID::OptionsZoomStep),
                 makeSlider(1428, c.ZoomStep, [this](int v) { m_core.SetZoomStep(v); }));
    m_radius = MakeEdit(this, 1464);
    m_radius->setText(QString::number(c.RadiusNum));
    m_radius->setMaximumWidth(60);
    m_radius->installEventFilter(this);
    // Every keystroke is offered to the core, which ignores what is no whole number from 1 to 8.
    // Typing \"12\" therefore stores 1 at the first digit and leaves it there at the second; the
    // check when the focus leaves then asks for a valid number.
    connect(m_radius, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_starting) m_core.SetRadiusText(text);
    });
    form->addRow(LoadResString(STRID::OptionsRadius), m_radius);
    layout->addLayout(form);
    layout->addStretch(1);
    m_starting = false;
}

// Runs when the radius edit loses the focus. The event is passed on to the base in every case, so
// the edit still does its own work on losing the focus.
bool COptPageMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_radius && event->type() == QEvent::FocusOut) {
        if (!m_core.SetRadiusText(m_radius->text())) {
            // Back to the edit until the user gives a number of the range.
            QTimer::singleShot(0, m_radius, [edit = m_radius] { edit->setFocus(); });
            ShowBalloonById(STRID::OptionsRadiusTitle, STRID::OptionsRadiusText, m_radius);
        }
    }
    return COptPage::eventFilter(watched, event);
}

// ---- Fonts -------------------------------------------------------------------------------------

COptPageFont::COptPageFont(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptFonts, dialog, game), m_core(dialog.Config(), ModifiedCallback()) {
    auto* layout = new QVBoxLayout(this);
    m_list = MakeList(this, 1282,
                      {LoadResString(COLUMNID::Name), LoadResString(STRID::OptionsFont), LoadResString(COLUMNID::Size),
                       LoadResString(STRID::OptionsWeight), LoadResString(STRID::OptionsDecorate)});
    const int w = ListWidth() / 5 - 2;
    KeepColumnWidths(m_list,
                     {QStringLiteral("Name"), QStringLiteral("Font"), QStringLiteral("Size"), QStringLiteral("Weight"),
                      QStringLiteral("Decorate")},
                     {w, w, w, w, w});
    // The family list is fetched once and copied into the delegate, so opening an editor does not
    // enumerate the installed fonts again.
    const QStringList families = CFontsPageCore::FontFamilies();
    m_list->setItemDelegate(new CEditDelegate(
        m_list,
        [families](const QModelIndex& index) -> QStringList {
            // Columns 1, 3 and 4 offer a fixed choice; the size in column 2 gets a free text edit.
            // The name never opens an editor because Refresh takes the editable flag from its
            // items.
            switch (index.column()) {
                case 1:
                    return families;
                case 3:
                    return {QStringLiteral("Bold"), QStringLiteral("Normal")};
                case 4:
                    return {QStringLiteral("Italic"), QStringLiteral("Normal")};
                default:
                    return {};
            }
        },
        [this](const QModelIndex& index, const QString& text) { EndEdit(index.row(), index.column(), text); }));
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(m_list);
    Refresh();
}

// Rebuilds every row, not just the edited one, because one edit can change all selected rows.
void COptPageFont::Refresh() {
    m_list->setRowCount(m_core.RowCount());
    for (int r = 0; r < m_core.RowCount(); ++r) {
        const S_FONTROW row = m_core.Row(r);
        auto* name = TextItem(row.name);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        m_list->setItem(r, 0, name);
        m_list->setItem(r, 1, TextItem(row.face));
        m_list->setItem(r, 2, TextItem(row.size, Qt::AlignRight | Qt::AlignVCenter));
        m_list->setItem(r, 3, TextItem(row.weight, Qt::AlignCenter));
        m_list->setItem(r, 4, TextItem(row.decorate, Qt::AlignCenter));
    }
}

void COptPageFont::EndEdit(int row, int column, const QString& text) {
    // The selection is read when the edit ends, so the rows selected at that moment get the new
    // value along with the edited one.
    m_core.Edit(SelectedRows(m_list), row, column, text);
    // This runs inside the delegate's setModelData, while the view is still busy with the open
    // editor. Refresh replaces the items of the table, so it waits until control is back in the
    // event loop. The lists of hot keys and passwords do the same.
    QTimer::singleShot(0, this, [this] { Refresh(); });
}

// ---- Colors ------------------------------------------------------------------------------------

COptPageColors::COptPageColors(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptColors, dialog, game), m_core(dialog.Config(), ModifiedCallback()) {
    auto* layout = new QVBoxLayout(this);
    m_list = MakeList(
        this, 1244,
        {LoadResString(STRID::OptionsScreen), LoadResString(STRID::OptionsPrinter), LoadResString(COLUMNID::Name)});
    const int w = ListWidth() / 3 - 2;
    KeepColumnWidths(m_list, {QStringLiteral("Screen"), QStringLiteral("Printer"), QStringLiteral("Name")}, {w, w, w});
    m_list->setItemDelegate(new CSwatchDelegate(m_list));
    m_list->horizontalHeader()->setSectionsClickable(true);
    // A click on another column sorts it ascending, a further click on the same one turns the
    // order round. The core reorders its rows and the list is filled again; the widget's own
    // sorting must stay off, or a clicked row would no longer be the core's row.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_ascending = column == m_sortColumn ? !m_ascending : true;
        m_sortColumn = column;
        m_core.Sort(column, m_ascending);
        Refresh();
    });
    connect(m_list, &QTableWidget::cellClicked, this, &COptPageColors::OnClicked);
    layout->addWidget(m_list);
    QPushButton* restore = MakeButton(this, 1284, LoadResString(STRID::OptionsRestoreColors));
    connect(restore, &QPushButton::clicked, this, [this] {
        m_core.RestoreDefaults();
        Refresh();
    });
    layout->addWidget(restore, 0, Qt::AlignLeft);
    Refresh();
}

void COptPageColors::Refresh() {
    m_list->setRowCount(m_core.RowCount());
    for (int r = 0; r < m_core.RowCount(); ++r) {
        const S_COLORITEM& item = m_core.Item(r);
        auto* screen = new QTableWidgetItem();
        screen->setData(kColorRole, ToQColor(item.screen));
        m_list->setItem(r, 0, screen);
        auto* printer = new QTableWidgetItem();
        if (item.hasPrinterColor) printer->setData(kColorRole, ToQColor(item.printer));
        m_list->setItem(r, 1, printer);
        m_list->setItem(r, 2, TextItem(m_core.Name(r)));
    }
}

// CanPick filters the cells that open no picker, so past it the column is 0 for the screen colour
// or 1 for the printer's. The picker opens on the present colour, and a cancel leaves the row as
// it was.
void COptPageColors::OnClicked(int row, int column) {
    if (!m_core.CanPick(row, column)) return;
    const S_COLORITEM& item = m_core.Item(row);
    COLORREF color = column == 0 ? item.screen : item.printer;
    if (!PickOptionsColor(this, Config(), color)) return;
    m_core.SetColor(row, column, color);
    Refresh();
}

// ---- Background --------------------------------------------------------------------------------

COptPageBkgImage::COptPageBkgImage(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptBackground, dialog, game) {
    const bool gameLevel = game != nullptr;
    // The page edits either the game's own picture settings or the application's, and all that
    // follows works on this one reference. The core exists only after this choice, which is why it
    // is created here and not in the initializer list.
    S_BACKGROUNDIMAGE& image = gameLevel ? game->Background : Config().BackgroundImage;
    m_core = std::make_unique<CBackgroundPageCore>(image, gameLevel, ModifiedCallback());
    auto* layout = new QVBoxLayout(this);
    QCheckBox* useDefault = MakeCheck(1393, STRID::OptionsUseDefault);
    useDefault->setVisible(gameLevel);
    useDefault->setChecked(m_core->UseDefault());
    // The core must have the new state before UpdateEnabling, which asks the core and not the
    // boxes what may be edited.
    connect(useDefault, &QCheckBox::toggled, this, [this](bool on) {
        m_core->SetUseDefault(on);
        UpdateEnabling();
    });
    layout->addWidget(useDefault);
    QCheckBox* enabled = MakeCheck(1001, STRID::OptionsBackgroundShow);
    enabled->setChecked(image.enabled);
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_core->SetEnabled(on);
        UpdateEnabling();
    });
    layout->addWidget(enabled);

    auto* form = new QFormLayout();
    auto* pathRow = new QHBoxLayout();
    QLineEdit* path = MakeEdit(this, 1418);
    path->setText(QString::fromStdU16String(image.fileName));
    // editingFinished comes on Enter or when the focus leaves, so the path is stored once and not
    // for each letter.
    connect(path, &QLineEdit::editingFinished, this, [this, path] { m_core->SetPath(path->text()); });
    pathRow->addWidget(path, 1);
    QPushButton* browse = MakeButton(this, 1578, LoadResString(STRID::OptionsBrowse));
    connect(browse, &QPushButton::clicked, this, [this, path] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), path->text(), LoadResString(STRID::OptionsImages));
        if (file.isEmpty()) return;
        // setText does not send editingFinished, so a file chosen through the dialog has to be
        // given to the core explicitly.
        path->setText(file);
        m_core->SetPath(file);
    });
    pathRow->addWidget(browse);
    form->addRow(LoadResString(STRID::OptionsPicture), pathRow);

    const int numberControls[4] = {1579, 1580, 1581, 1582};
    QLineEdit* numbers[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = MakeEdit(this, numberControls[i]);
        auto* validator = new QDoubleValidator(numbers[i]);
        // The numbers are written and read with a decimal point whatever the user's locale;
        // without this the validator could demand a comma that the reading below would not accept.
        validator->setLocale(QLocale::c());
        numbers[i]->setValidator(validator);
        numbers[i]->setText(QString::number(double(image.position[i]), 'g', 6));
        form->addRow(LoadResString(STRID::OptionsScaleX + i), numbers[i]);
    }
    // Reads two neighbouring edits: 0 and 1 are the scale, 2 and 3 the offset. An edit whose text
    // is no number leaves its value as the caller set it. The array of pointers is copied into the
    // lambda, since the local one is gone when the signals arrive.
    auto readPair = [numbers](int first, float& a, float& b) {
        bool okA = false, okB = false;
        const float x = QLocale::c().toFloat(numbers[first]->text(), &okA);
        const float y = QLocale::c().toFloat(numbers[first + 1]->text(), &okB);
        if (okA) a = x;
        if (okB) b = y;
    };
    for (int i = 0; i < 4; ++i) {
        connect(numbers[i], &QLineEdit::editingFinished, this, [this, i, readPair] {
            const S_BACKGROUNDIMAGE& now = m_core->Image();
            // The core takes x and y together, so the untouched half comes along. With a scale of
            // 1 and 2.5, typing 1.5 in the first edit calls SetScale(1.5, 2.5). The pair is read
            // into locals so that the record still holds the old values when the core compares.
            if (i < 2) {
                float x = now.position[0], y = now.position[1];
                readPair(0, x, y);
                m_core->SetScale(x, y);
            } else {
                float x = now.position[2], y = now.position[3];
                readPair(2, x, y);
                m_core->SetOffset(x, y);
            }
        });
    }
    auto* level = new QSlider(Qt::Horizontal, this);
    level->setObjectName(Control(1577));
    level->setRange(0, 100);
    level->setTickInterval(10);
    level->setTickPosition(QSlider::TicksBelow);
    level->setValue(image.opacity);
    connect(level, &QSlider::valueChanged, this, [this](int v) { m_core->SetLevel(v); });
    form->addRow(LoadResString(STRID::OptionsLevel), level);
    layout->addLayout(form);
    layout->addStretch(1);
    UpdateEnabling();
}

// The numbers are the path, its browse button, the four number edits and the slider; 1001 is the
// box that shows the picture. The \"use the default\" box, 1393, is not among them, so the user
// can always switch back from the default.
void COptPageBkgImage::UpdateEnabling() {
    for (int control : {1418, 1578, 1579, 1580, 1581, 1582, 1577})
        if (auto* w = findChild<QWidget*>(Control(control))) w->setEnabled(m_core->FieldsEnabled());
    if (auto* w = findChild<QWidget*>(Control(1001))) w->setEnabled(m_core->EnableBoxEnabled());
}

// ---- Hotkeys -----------------------------------------------------------------------------------

COptPageHotkeys::COptPageHotkeys(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptHotkeys, dialog, game), m_core(dialog.Config().Hotkeys, ModifiedCallback()) {
    auto* layout = new QVBoxLayout(this);
    m_list = MakeList(this, 1422,
                      {LoadResString(STRID::KeyColumn), LoadResString(STRID::OptionsDestination),
                       LoadResString(STRID::OptionsAction)});
    const int w = ListWidth() / 3 - 1;
    KeepColumnWidths(m_list, {QStringLiteral("Key"), QStringLiteral("Destination"), QStringLiteral("Action")},
                     {w, w, w});
    // A delegate set for a column takes precedence over the list's own, so column 0 captures keys
    // while the general delegate below serves only the destination and the action.
    m_list->setItemDelegateForColumn(
        0, new CKeyDelegate(m_list, m_core, [this] { QTimer::singleShot(0, this, [this] { Refresh(); }); }));
    m_list->setItemDelegate(new CEditDelegate(
        m_list,
        [this](const QModelIndex& index) -> QStringList {
            if (index.column() == 1) return m_core.DestinationNames();
            // The actions offered are those of the row's present destination. The row is checked
            // first because it indexes the core's rows directly.
            if (index.column() == 2 && index.row() < int(m_core.Rows().size()))
                return m_core.ActionNames(m_core.Rows()[size_t(index.row())].destination);
            return {};
        },
        [this](const QModelIndex& index, const QString& text) {
            if (index.column() == 1) m_core.SetDestination(index.row(), text);
            if (index.column() == 2) m_core.SetAction(index.row(), text);
            QTimer::singleShot(0, this, [this] { Refresh(); });
        }));
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &COptPageHotkeys::ContextMenu);
    layout->addWidget(m_list);

    auto* presetRow = new QHBoxLayout();
    presetRow->addWidget(new QLabel(LoadResString(STRID::OptionsPreset), this));
    m_preset = new QComboBox(this);
    m_preset->setObjectName(Control(1424));
    m_preset->addItems({LoadResString(STRID::OptionsPresetDefault), LoadResString(STRID::OptionsPresetSecond),
                        LoadResString(STRID::OptionsPresetKeep)});
    // The third entry keeps the present keys and is shown first, so opening the page picks no
    // preset. activated comes only from the user's choice and not from setCurrentIndex; choosing
    // even the entry already shown reports again.
    m_preset->setCurrentIndex(2);
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        m_core.ChoosePreset(index);
        Refresh();
    });
    presetRow->addWidget(m_preset, 1);
    layout->addLayout(presetRow);
    Refresh();
}

void COptPageHotkeys::Refresh() {
    const auto& rows = m_core.Rows();
    m_list->setRowCount(int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        auto* key = TextItem(rows[r].key);
        key->setData(Qt::UserRole, rows[r].code);
        m_list->setItem(int(r), 0, key);
        m_list->setItem(int(r), 1, TextItem(rows[r].destination));
        m_list->setItem(int(r), 2, TextItem(rows[r].action));
    }
}

// Copy is offered for exactly one row, delete for one or more, since selected.front() needs a row
// to exist.
void COptPageHotkeys::ContextMenu(const QPoint& pos) {
    const std::vector<int> selected = SelectedRows(m_list);
    QMenu menu(this);
    QAction* add = menu.addAction(LoadResString(STRID::OptionsAdd));
    QAction* remove = menu.addAction(LoadResString(STRID::OptionsDelete));
    QAction* copy = menu.addAction(LoadResString(STRID::OptionsCopy));
    QAction* removeAll = menu.addAction(LoadResString(STRID::OptionsDeleteAll));
    remove->setEnabled(!selected.empty());
    copy->setEnabled(selected.size() == 1);
    removeAll->setEnabled(m_list->rowCount() > 0);
    // exec answers null when the menu is dismissed; that equals none of the four actions, so
    // nothing is changed and edit stays -1.
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    int edit = -1;
    if (chosen == add) edit = m_core.Add();
    if (chosen == copy) edit = m_core.Copy(selected.front());
    if (chosen == remove) m_core.Delete(selected);
    if (chosen == removeAll) m_core.DeleteAll();
    // The list must have the new row before its editor can open, so Refresh comes first. The key
    // cell of an added or copied row then opens at once for the user to press a key.
    Refresh();
    if (edit >= 0) m_list->edit(m_list->model()->index(edit, 0));
}

// ---- Transport ---------------------------------------------------------------------------------

namespace {
// The transport library's panel fills the page; without the library the page says it is missing.
void ShowPanelOrUnavailable(QVBoxLayout& layout, QWidget* panel) {
    // The caller passes null both when no factory is registered and when there are no settings to
    // edit, so the label appears in either case.
    if (panel) {
        layout.addWidget(panel, 1);
        return;
    }
    auto* label = new QLabel(LoadResString(STRID::OptionsTransportUnavailable), layout.parentWidget());
    label->setObjectName(QStringLiteral("transportNotAvailable"));
    label->setWordWrap(true);
    layout.addWidget(label);
    layout.addStretch(1);
}
}  // namespace

COptPageTransport::COptPageTransport(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptTransport, dialog, game), m_core(dialog.Config(), game, ModifiedCallback()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QByteArray settings = m_core.Settings();
    // The panel gets the settings as bytes and hands the edited bytes back through Take, so it
    // never holds a pointer into the record. The callback uses this page's core, which must
    // therefore outlive the panel's last call.
    if (IOptionsTransportPanelFactory* factory = GetOptionsTransportPanelFactory(); factory && !settings.isEmpty())
        m_panel = factory->Create(this, m_core.ForGame(), settings,
                                  [this](const QByteArray& edited) { m_core.Take(edited); });
    ShowPanelOrUnavailable(*layout, Panel());
}

COptPageTransport::~COptPageTransport() = default;

QWidget* COptPageTransport::Panel() const { return m_panel ? m_panel->Widget() : nullptr; }

// ---- Chat --------------------------------------------------------------------------------------

COptPageChat::COptPageChat(COptions& dialog) : COptPage(kOptChat, dialog, nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    S_CONFIGURATION& config = Config();
    // Unlike the transport panel, this one receives pointers straight into the dialog's record and
    // only reports that something changed. Those two fields must stay at their address while the
    // panel lives. The page belongs to the application and has no game.
    if (IOptionsChatPanelFactory* factory = GetOptionsChatPanelFactory();
        factory && !config.TransportDefaults.isEmpty())
        m_panel = factory->Create(this, &config.TransportDefaults, &config.ChatSuperusers, ModifiedCallback());
    ShowPanelOrUnavailable(*layout, Panel());
}

COptPageChat::~COptPageChat() = default;

QWidget* COptPageChat::Panel() const { return m_panel ? m_panel->Widget() : nullptr; }

// ---- AI ----------------------------------------------------------------------------------------

COptPageAI::COptPageAI(COptions& dialog, S_GAMECONFIGURATION* game) : COptPage(kOptAI, dialog, game) {
    const bool gameLevel = game != nullptr;
    S_AISETTINGS& ai = gameLevel ? game->AI : Config().AIDefaults;
    m_core = std::make_unique<CAIPageCore>(ai, gameLevel, ModifiedCallback());
    auto* layout = new QVBoxLayout(this);
    QCheckBox* useDefault = MakeCheck(1393, STRID::OptionsAIUseDefault);
    useDefault->setVisible(gameLevel);
    useDefault->setChecked(m_core->UsesDefault());
    connect(useDefault, &QCheckBox::toggled, this, [this](bool on) {
        m_core->SetDefaultSettings(on);
        UpdateEnabling();
    });
    layout->addWidget(useDefault);
    QCheckBox* enable = MakeCheck(1001, STRID::OptionsAIEnable);
    enable->setChecked(ai.Enable);
    connect(enable, &QCheckBox::toggled, this, [this](bool on) { m_core->SetEnable(on); });
    layout->addWidget(enable);
    QCheckBox* autoRun = MakeCheck(1387, STRID::OptionsAIAutoRun);
    autoRun->setChecked(ai.AutoRun);
    connect(autoRun, &QCheckBox::toggled, this, [this](bool on) { m_core->SetAutoRun(on); });
    layout->addWidget(autoRun);
    auto* builtIn = new QRadioButton(LoadResString(STRID::OptionsAIBuiltIn), this);
    builtIn->setObjectName(Control(1026));
    auto* external = new QRadioButton(LoadResString(STRID::OptionsAIExternal), this);
    external->setObjectName(Control(1478));
    (ai.ModeAI == 0 ? builtIn : external)->setChecked(true);
    // Because one of the two is always on, the toggled signal of the first tells both directions:
    // on means mode 0, off means mode 1. Connecting the second as well would report each change
    // twice.
    connect(builtIn, &QRadioButton::toggled, this, [this](bool on) {
        m_core->SetMode(on ? 0 : 1);
        UpdateEnabling();
    });
    layout->addWidget(builtIn);
    layout->addWidget(external);

    auto* form = new QFormLayout();
    // Captures by reference, which holds only because addField is called inside this constructor;
    // the lambda connected to the browse button copies what it needs. A buttonControl of 0 makes a
    // row without a button, and 1392 is the one that picks a folder instead of a file.
    auto addField = [&](int editControl, int buttonControl, int labelId, const QString& value,
                        std::function<void(const QString&)> store) {
        QLineEdit* edit = MakeEdit(this, editControl);
        edit->setText(value);
        // textEdited is sent only for the user's typing, not for setText, so filling the field is
        // no edit.
        connect(edit, &QLineEdit::textEdited, this, std::move(store));
        auto* row = new QHBoxLayout();
        row->addWidget(edit, 1);
        if (buttonControl) {
            QPushButton* browse = MakeButton(this, buttonControl, LoadResString(STRID::OptionsBrowse));
            const bool folder = buttonControl == 1392;
            connect(browse, &QPushButton::clicked, this, [this, edit, folder, editControl] {
                const QString chosen = folder ? QFileDialog::getExistingDirectory(
                                                    this, LoadResString(STRID::OptionsAIChooseFolder), edit->text())
                                              : QFileDialog::getOpenFileName(this, QString(), edit->text(),
                                                                             LoadResString(STRID::OptionsAIPrograms));
                if (chosen.isEmpty()) return;
                edit->setText(chosen);
                // For the same reason a path chosen by the browse button must be stored by hand
                // here. The field is recognized by its edit's number; a new field with a button
                // needs its own line.
                if (editControl == 1384) m_core->SetShell(chosen);
                if (editControl == 1388) m_core->SetExe(chosen);
                if (editControl == 1390) m_core->SetDirectory(chosen);
            });
            row->addWidget(browse);
        }
        form->addRow(LoadResString(labelId), row);
    };
    addField(1384, 1385, STRID::OptionsAIShell, ai.Shell, [this](const QString& t) { m_core->SetShell(t); });
    addField(1388, 1391, STRID::OptionsAIExe, ai.Exe, [this](const QString& t) { m_core->SetExe(t); });
    addField(1389, 0, STRID::OptionsAIParameters, ai.Parameters,
             [this](const QString& t) { m_core->SetParameters(t); });
    addField(1390, 1392, STRID::OptionsAIDirectory, ai.Directory,
             [this](const QString& t) { m_core->SetDirectory(t); });
    layout->addLayout(form);
    layout->addStretch(1);
    UpdateEnabling();
}

// The first group follows the \"use the default\" state alone, the second also needs the external
// mode. The box 1393 stays enabled so that a game can leave the defaults again.
void COptPageAI::UpdateEnabling() {
    for (int control : {1001, 1387, 1026, 1478})
        if (auto* w = findChild<QWidget*>(Control(control))) w->setEnabled(m_core->SwitchesEnabled());
    for (int control : {1384, 1385, 1388, 1391, 1389, 1390, 1392})
        if (auto* w = findChild<QWidget*>(Control(control))) w->setEnabled(m_core->ProgramEnabled());
}

// ---- Confirmations -----------------------------------------------------------------------------

COptPageConfirmations::COptPageConfirmations(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptConfirmations, dialog, game) {
    auto* layout = new QVBoxLayout(this);
    // The bit number picks the control, the caption (consecutive string ids) and the bit in the
    // record, so the three orders must agree.
    for (int bit = 0; bit < 8; ++bit) {
        QCheckBox* box = MakeCheck(kConfirmationControls[size_t(bit)], STRID::OptionsConfirmFirst + bit);
        box->setChecked((Config().Confirmations >> bit) & 1);
        // Bits no question of the program reads keep their stored state but are not offered.
        box->setVisible(ConfirmationIsAsked(bit));
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
            uint8_t& c = Config().Confirmations;
            // Only the one bit changes, so the bits of hidden boxes survive. With bits 0 and 2 set
            // (0x05), clearing bit 2 gives 0x05 & ~0x04 = 0x01. This page has no core, so it must
            // call Modified itself.
            c = on ? uint8_t(c | (1u << bit)) : uint8_t(c & ~(1u << bit));
            Modified();
        });
        layout->addWidget(box);
    }
    layout->addStretch(1);
}

// ---- Games -------------------------------------------------------------------------------------

COptPageGames::COptPageGames(COptions& dialog, S_GAMECONFIGURATION* game) : COptPage(kOptGames, dialog, game) {
    // Only an explaining text: the page has no core and edits nothing.
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(LoadResString(STRID::OptionsGamesText), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
}

// ---- a game's rule bits ------------------------------------------------------------------------

COptPageGameMain::COptPageGameMain(COptions& dialog, S_GAMECONFIGURATION* game) : COptPage(kOptGame, dialog, game) {
    // The core needs a record to refer to, so a page made without a game works on this spare one,
    // whose edits never reach the dialog's record. It is static because the core's reference
    // outlives the constructor, and all such pages of this class share it. The other game pages do
    // the same.
    static S_GAMECONFIGURATION none;
    m_core = std::make_unique<CGameMainPageCore>(game ? *game : none, ModifiedCallback());
    auto* layout = new QGridLayout(this);
    int n = 0;
    for (const S_OPTIONBIT& b : kGameOptionBits) {
        // The caption goes by the bit's number and not by its place in the table, so the table can
        // be reordered to rearrange the boxes without touching the strings.
        QCheckBox* box = MakeCheck(b.control, STRID::OptionsRuleFirst + b.bit);
        box->setChecked(m_core->IsChecked(b.bit));
        // Bits every options list sets and nothing reads keep their state, out of sight.
        if (!CGameMainPageCore::IsShown(b.bit)) {
            // The box is a child of the page but in no layout; without hiding it, it would show up
            // in the page's top left corner.
            box->setVisible(false);
            continue;
        }
        connect(box, &QCheckBox::toggled, this, [this, bit = b.bit](bool on) {
            m_core->SetBit(bit, on);
            // Only these two bits decide whether other boxes may be changed, so the rest need no
            // update.
            if (bit == 1 || bit == 4) UpdateEnabling();
        });
        // Fills the grid downwards, 11 boxes to a column: n = 10 is row 10 of column 0, n = 11 is
        // row 0 of column 1. n counts only the boxes shown, so hidden bits leave no gaps. Row 11
        // stays empty and takes the spare height.
        layout->addWidget(box, n % 11, n / 11);
        ++n;
    }
    layout->setRowStretch(11, 1);
    UpdateEnabling();
}

void COptPageGameMain::UpdateEnabling() {
    for (const S_OPTIONBIT& b : kGameOptionBits)
        if (auto* w = findChild<QWidget*>(Control(b.control))) w->setEnabled(m_core->IsEnabled(b.bit));
}

// ---- Passwords ---------------------------------------------------------------------------------

COptPageGamePassword::COptPageGamePassword(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptPasswords, dialog, game) {
    static S_GAMECONFIGURATION none;
    m_core = std::make_unique<CPasswordsPageCore>(game ? *game : none, ModifiedCallback(), nullptr);
    auto* layout = new QVBoxLayout(this);
    m_list = MakeList(this, 1244, {LoadResString(COLUMNID::Name), LoadResString(STRID::Password)});
    const int w = ListWidth() / 2 - 1;
    KeepColumnWidths(m_list, {QStringLiteral("Race"), QStringLiteral("Password")}, {w, w});
    // Without choices both columns get a text edit; whether the text is a name or a password is
    // decided by the column in EndEdit.
    m_list->setItemDelegate(new CEditDelegate(m_list, nullptr, [this](const QModelIndex& index, const QString& text) {
        EndEdit(index.row(), index.column(), text);
    }));
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &COptPageGamePassword::ContextMenu);
    layout->addWidget(m_list);
    Refresh();
}

void COptPageGamePassword::Refresh() {
    const int count = int(m_core->Rows().size());
    m_list->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        const S_OPTRACEENTRY& e = m_core->Entry(r);
        auto* name = TextItem(QString::fromStdU16String(e.info.race));
        // The row's index in the game's race list is not its row number, since removed races stay
        // in that list but are not shown.
        name->setData(Qt::UserRole, m_core->Rows()[size_t(r)]);
        m_list->setItem(r, 0, name);
        // Masked like every other password field; the editor opens on the real one.
        const QString password = QString::fromStdU16String(e.info.password);
        // Always eight dots, whatever the length of the password; an empty one shows an empty
        // cell, so a race without a password can be told apart.
        auto* secret = TextItem(password.isEmpty() ? QString() : QString(8, QChar(0x25CF)));
        secret->setData(kSecretRole, password);
        m_list->setItem(r, 1, secret);
    }
}

// The core gets the text at once, and only the refresh and a possible new editor wait until the
// view has closed the present one. The result is captured by value, as the function has returned
// by then.
void COptPageGamePassword::EndEdit(int row, int column, const QString& text) {
    const auto result = column == 0 ? m_core->SetName(row, text) : m_core->SetPassword(row, text);
    QTimer::singleShot(0, this, [this, row, column, result] {
        Refresh();
        if (result != CPasswordsPageCore::EEdit::Refused) return;
        // The user types another value: the editor opens again over the old one.
        const QModelIndex index = m_list->model()->index(row, column);
        // A refused edit left the core unchanged, so row and column still name the same cell. The
        // editor must open after Refresh, which would otherwise replace the item under it.
        m_list->edit(index);
        const int textId = column == 1 ? STRID::OptionsBadPassword : STRID::OptionsBadName;
        ShowBalloon(m_list->viewport(), LoadResString(column == 1 ? int(STRID::Password) : int(COLUMNID::Name)),
                    LoadResString(textId));
    });
}

void COptPageGamePassword::ContextMenu(const QPoint& pos) {
    const std::vector<int> selected = SelectedRows(m_list);
    QMenu menu(this);
    QAction* add = menu.addAction(LoadResString(STRID::OptionsAdd));
    QAction* remove = menu.addAction(LoadResString(STRID::OptionsDelete));
    QAction* copy = menu.addAction(LoadResString(STRID::OptionsCopy));
    QAction* removeAll = menu.addAction(LoadResString(STRID::OptionsDeleteAll));
    remove->setEnabled(!selected.empty());
    // Several races can be copied at once, unlike hot keys, so no editor opens for the copies;
    // only an added race goes straight to editing its name.
    copy->setEnabled(!selected.empty());
    removeAll->setEnabled(m_list->rowCount() > 0);
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    int edit = -1;
    if (chosen == add) edit = m_core->Add();
    if (chosen == copy) m_core->Copy(selected);
    if (chosen == remove) m_core->Delete(selected);
    if (chosen == removeAll) m_core->DeleteAll();
    Refresh();
    if (edit >= 0) m_list->edit(m_list->model()->index(edit, 0));
}

// ---- Race colors -------------------------------------------------------------------------------

COptPageGameColor::COptPageGameColor(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptRaceColors, dialog, game) {
    static S_GAMECONFIGURATION none;
    // The default colours are worked out from the dialog's colour table, which includes changes
    // not yet applied. This happens once, when the page is built.
    m_core = std::make_unique<CRaceColorsPageCore>(
        game ? *game : none, CRaceColorsPageCore::ProgramDefaults(Config().Colors), ModifiedCallback());
    auto* layout = new QVBoxLayout(this);
    m_list =
        MakeList(this, 1357,
                 {LoadResString(COLUMNID::Name), LoadResString(STRID::OptionsPeace), LoadResString(STRID::OptionsWar)});
    const int w = ListWidth() / 5 - 1;
    KeepColumnWidths(m_list, {QStringLiteral("Race"), QStringLiteral("Peace"), QStringLiteral("War")}, {3 * w, w, w});
    m_list->setItemDelegate(new CSwatchDelegate(m_list));
    m_list->setFont(QFont(QStringLiteral("Courier")));
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_ascending = column == m_sortColumn ? !m_ascending : true;
        m_sortColumn = column;
        m_core->Sort(column, m_ascending);
        Refresh();
    });
    connect(m_list, &QTableWidget::cellClicked, this, &COptPageGameColor::OnClicked);
    layout->addWidget(m_list);
    Refresh();
}

void COptPageGameColor::Refresh() {
    m_list->setRowCount(m_core->RowCount());
    for (int r = 0; r < m_core->RowCount(); ++r) {
        auto* name = TextItem(QString::fromStdU16String(m_core->Name(r)));
        // A race without own colours has its name in the grey of disabled text, yet its swatches
        // are drawn as usual, since Color answers the defaults for it.
        if (!m_core->HasOwnColors(r)) name->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        m_list->setItem(r, 0, name);
        for (int column : {1, 2}) {
            auto* item = new QTableWidgetItem();
            item->setData(kColorRole, ToQColor(m_core->Color(r, column)));
            m_list->setItem(r, column, item);
        }
    }
}

// The name column switches the race's own colours on or off; any other column is a colour, peace
// in 1 and war in 2. A cancelled picker returns before SetColor, so the race does not get own
// colours just by looking.
void COptPageGameColor::OnClicked(int row, int column) {
    if (column == 0) {
        m_core->ToggleOwn(row);
    } else {
        COLORREF color = m_core->Color(row, column);
        if (!PickOptionsColor(this, Config(), color)) return;
        m_core->SetColor(row, column, color);
    }
    Refresh();
}

// ---- Scheduler ---------------------------------------------------------------------------------

COptPageGameScheduler::COptPageGameScheduler(COptions& dialog, S_GAMECONFIGURATION* game)
    : COptPage(kOptScheduler, dialog, game) {
    static S_GAMECONFIGURATION none;
    m_core = std::make_unique<CSchedulerPageCore>(game ? *game : none, ModifiedCallback());
    auto* form = new QFormLayout(this);
    auto* date = new QDateEdit(m_core->Date(), this);
    date->setObjectName(Control(1455));
    date->setCalendarPopup(true);
    connect(date, &QDateEdit::dateChanged, this, [this](const QDate& d) { m_core->SetDate(d); });
    form->addRow(LoadResString(STRID::OptionsDate), date);
    for (int day = 0; day < 7; ++day) {
        // The edits have the consecutive numbers 1456 to 1462, and the day index also picks the
        // caption and the day in the core. m_days is kept so that the event filter can tell which
        // day was left.
        m_days[day] = MakeEdit(this, 1456 + day);
        m_days[day]->setText(m_core->DayText(day));
        m_days[day]->installEventFilter(this);
        form->addRow(LoadResString(STRID::OptionsDayFirst + day), m_days[day]);
    }
    QCheckBox* gmt = MakeCheck(1001, STRID::OptionsTimesGmt);
    gmt->setChecked(m_core->Gmt());
    connect(gmt, &QCheckBox::toggled, this, [this](bool on) { m_core->SetGmt(on); });
    form->addRow(gmt);
}

// A day's times are taken over when its edit loses the focus, not while typing, because half a
// text would be read as other times. The edit then shows what LeaveDay answers, so the user sees
// how the text was understood. The event goes on to the base either way.
bool COptPageGameScheduler::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        for (int day = 0; day < 7; ++day)
            if (watched == m_days[day]) m_days[day]->setText(m_core->LeaveDay(day, m_days[day]->text()));
    return COptPage::eventFilter(watched, event);
}
