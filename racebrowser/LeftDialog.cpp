/*
 * Builds the panel's widgets and turns their events into signals, while the switches, column
 * widths and row building are left to m_core. Each check box starts from the core's stored value
 * and writes back through it when toggled. A search or completion leaves as a signal, and its
 * answer later arrives in OnRaceList or OnCompletion, which ask the core whether and how to apply
 * it. Column widths are set at the first show and saved whenever a header section is resized.
 */
#include "racebrowser/LeftDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

CLeftDialog::CLeftDialog(CProfile* profile, QWidget* parent) : QWidget(parent), m_core(profile) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Race:")), 0, 0);
    m_raceName = new QLabel;
    grid->addWidget(m_raceName, 0, 1, 1, 2);
    m_tally = new QLabel(QStringLiteral("0/0/0"));
    m_tally->setToolTip(tr("Wins / survived / lost"));
    grid->addWidget(m_tally, 0, 3, Qt::AlignRight);
    m_list = new QTreeWidget;
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({tr("Racename"), tr("Games"), tr("WN")});
    m_list->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    grid->addWidget(m_list, 1, 0, 1, 4);
    m_name = new QLineEdit;
    grid->addWidget(m_name, 2, 0, 1, 3);
    m_search = new QPushButton(tr("search"));
    m_search->setDefault(true);
    grid->addWidget(m_search, 2, 3);
    m_case = new QCheckBox(tr("Case"));
    m_strict = new QCheckBox(tr("Strict"));
    m_hideDuels = new QCheckBox(tr("Hide duels"));
    grid->addWidget(m_case, 3, 0);
    grid->addWidget(m_strict, 3, 1);
    grid->addWidget(m_hideDuels, 3, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // The stored switches are shown before the toggled signals are connected below, so that
    // restoring them neither writes the settings again nor clears the list.
    m_case->setChecked(m_core.CaseSensitive());
    m_strict->setChecked(m_core.Strict());
    m_hideDuels->setChecked(m_core.HideDuels());
    m_name->setFocus();

    connect(m_search, &QPushButton::clicked, this, [this] { emit searchRequested(m_core.Request(m_name->text())); });
    connect(m_name, &QLineEdit::returnPressed, m_search, &QPushButton::click);
    // textEdited fires for the user's typing but not for setText, so the text that OnCompletion
    // puts in does not ask for another completion.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_core.CompletesWhileTyping()) emit completionRequested(text);
    });
    connect(m_case, &QCheckBox::toggled, this, [this](bool on) { m_core.SetCaseSensitive(on); });
    connect(m_strict, &QCheckBox::toggled, this, [this](bool on) { m_core.SetStrict(on); });
    connect(m_hideDuels, &QCheckBox::toggled, this, [this](bool on) {
        m_core.SetHideDuels(on);
        m_list->clear();  // filled again by the next race list
    });
    // Column 1 holds the game's name, whichever column was clicked.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { emit gameRequested(item->text(1)); });
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { SaveWidths(); });
}

void CLeftDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_widthsSet) return;
    // The list has its width only once shown: the default splits it in three.
    m_widthsSet = true;
    // With a viewport of 320 pixels and a scroll bar of 17, each column gets (320 - 17) / 3 - 1 =
    // 100. A very narrow list still gives 30 per column.
    const int defaultWidth =
        std::max((m_list->viewport()->width() - m_list->verticalScrollBar()->sizeHint().width()) / 3 - 1, 30);
    // Without the blocker, each setColumnWidth would fire sectionResized, and SaveWidths would
    // overwrite the stored widths of columns not yet restored.
    const QSignalBlocker quiet(m_list->header());
    for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, m_core.ColumnWidth(c, defaultWidth));
}

QString CLeftDialog::RaceName() const { return m_raceName->text(); }
QString CLeftDialog::Tally() const { return m_tally->text(); }

void CLeftDialog::SaveWidths() {
    m_core.SaveColumnWidths(m_list->columnWidth(0), m_list->columnWidth(1), m_list->columnWidth(2));
}

// The remainder by 5 picks the colour and a code of 5 or more makes the mark hollow: 7 gives 7 % 5
// = 2, the survived colour, drawn as a ring. The clamp keeps a negative code inside the table by
// using the first colour.
QIcon CLeftDialog::StateIcon(int image) {
    // Lost, other, survived, won, special; an alias entry's marks are hollow.
    static const QColor colours[] = {QColor(200, 40, 40), QColor(140, 140, 140), QColor(220, 170, 0),
                                     QColor(30, 160, 60), QColor(40, 90, 200)};
    const bool alias = image >= 5;
    const QColor colour = colours[std::clamp(image % 5, 0, 4)];
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2));
    p.setBrush(alias ? QBrush(Qt::NoBrush) : QBrush(colour));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

// The field may have changed since the request was sent, so the proposal is checked against its
// present text, caret and selection. The added tail is left selected, so the next key typed
// replaces it.
void CLeftDialog::OnCompletion(const QString& name) {
    const auto c = CLeftPanelCore::Complete(m_name->text(), m_name->cursorPosition(), m_name->hasSelectedText(), name);
    if (!c.apply) return;
    m_name->setText(c.text);
    m_name->setSelection(c.selectFrom, int(c.text.size()) - c.selectFrom);
}

// The old rows go first, so a result that Rows refuses leaves an empty list, while the name and
// tally labels keep their previous texts.
void CLeftDialog::OnRaceList(const S_RACE_LIST_RESULT& result) {
    m_list->clear();
    std::vector<CLeftPanelCore::S_ROW> rows;
    QString name, tally;
    if (!m_core.Rows(result, rows, name, tally)) return;
    QList<QTreeWidgetItem*> items;
    for (const CLeftPanelCore::S_ROW& row : rows) {
        auto* item = new QTreeWidgetItem({row.race, row.game, row.winners});
        item->setIcon(0, StateIcon(row.image));
        item->setTextAlignment(2, Qt::AlignCenter);
        item->setData(0, Qt::UserRole, qlonglong(row.id));
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
    m_raceName->setText(name);
    m_tally->setText(tally);
}
