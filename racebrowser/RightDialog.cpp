/*
 * Builds the right panel's controls and connects them to m_core, which keeps the options and
 * decides what is listed. A search or a double-click collects the current criteria and leaves as a
 * signal; results come back through the On* slots, where the core makes the rows and ShowRows
 * displays them. Filling a combo box raises the same signals as a user's choice, so m_filling
 * mutes the handlers meanwhile.
 */
#include "racebrowser/RightDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

CRightDialog::CRightDialog(CProfile* profile, QWidget* parent) : QWidget(parent), m_core(profile) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Game:")), 0, 0);
    m_game = new QLabel;
    grid->addWidget(m_game, 0, 1);
    m_list = new QListWidget;
    grid->addWidget(m_list, 1, 0, 12, 2);

    auto* criteria = new QGridLayout;
    m_exact = new QCheckBox(tr("Exact"));
    criteria->addWidget(m_exact, 0, 0, 1, 2);
    m_modes = new QButtonGroup(this);
    const QString modeTexts[] = {tr("All"), tr("Winners"), tr("Survived"), tr("Loosers"), tr("Games")};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(modeTexts[i]);
        // The button's id is the mode handed to the core, so the order of the texts must follow
        // the core's mode numbers.
        m_modes->addButton(radio, i);
        criteria->addWidget(radio, 1 + i, 0);
    }
    for (int k = 0; k < 4; ++k) {
        m_counts[k] = new QSpinBox;
        m_counts[k]->setRange(0, 99999);
        // Count k belongs to radio k + 1 and shares its row: count 0 is in row 2 beside "Winners",
        // count 3 in row 5 beside "Games".
        criteria->addWidget(m_counts[k], 2 + k, 1);
    }
    criteria->addWidget(new QLabel(tr("Server:")), 6, 0);
    m_servers = new QComboBox;
    criteria->addWidget(m_servers, 6, 1);
    criteria->addWidget(new QLabel(tr("Game type:")), 7, 0);
    m_types = new QComboBox;
    criteria->addWidget(m_types, 7, 1);
    criteria->addWidget(new QLabel(tr("Game number:")), 8, 0);
    m_gameNumber = new QLineEdit;
    criteria->addWidget(m_gameNumber, 8, 1);
    m_allGames = new QCheckBox(tr("All games"));
    criteria->addWidget(m_allGames, 9, 0, 1, 2);
    m_sort = new QCheckBox(tr("sort"));
    criteria->addWidget(m_sort, 10, 0);
    m_search = new QPushButton(tr("search"));
    m_search->setDefault(true);
    criteria->addWidget(m_search, 10, 1);
    criteria->setRowStretch(11, 1);
    grid->addLayout(criteria, 0, 2, 13, 1);
    grid->setColumnStretch(1, 1);

    // Until the first server list nothing can be searched.
    m_servers->setEnabled(false);
    m_types->setEnabled(false);
    m_search->setEnabled(false);
    // The saved values are set before the connections are made, so restoring them does not run the
    // handlers that write to the profile.
    m_exact->setChecked(m_core.Exact());
    m_allGames->setChecked(m_core.AllGames());
    m_sort->setChecked(m_core.SortByName());
    m_gameNumber->setText(m_core.GameNumber());
    m_gameNumber->setEnabled(!m_core.AllGames());
    m_modes->button(m_core.Mode())->setChecked(true);
    for (int k = 0; k < 4; ++k) m_counts[k]->setValue(m_core.Count(k));
    UpdateCountEdits();

    connect(m_search, &QPushButton::clicked, this, &CRightDialog::Search);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const long id = long(item->data(Qt::UserRole).toLongLong());
        // A race found by a search is requested together with the criteria as the controls stand
        // now; one from a game's list is requested by its id alone.
        if (m_core.ListFromSearch())
            emit filteredRaceRequested({id, Criteria()});
        else
            emit raceRequested(id);
    });
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) {
        m_core.SetMode(mode);
        UpdateCountEdits();
    });
    for (int k = 0; k < 4; ++k)
        connect(m_counts[k], &QSpinBox::editingFinished, this, [this, k] { m_core.SetCount(k, m_counts[k]->value()); });
    connect(m_exact, &QCheckBox::toggled, this, [this](bool on) { m_core.SetExact(on); });
    connect(m_allGames, &QCheckBox::toggled, this, [this](bool on) {
        m_core.SetAllGames(on);
        m_gameNumber->setEnabled(!on);
    });
    connect(m_sort, &QCheckBox::toggled, this, [this](bool on) {
        m_core.SetSortByName(on);
        if (!on) return;
        // The rows are copied out because ShowRows clears the list first. Switching the sort off
        // leaves the shown order as it is until the next list arrives.
        std::vector<CRightPanelCore::S_ROW> rows;
        for (int i = 0; i < m_list->count(); ++i)
            rows.push_back({m_list->item(i)->text(), long(m_list->item(i)->data(Qt::UserRole).toLongLong())});
        m_core.Sort(rows);
        ShowRows(rows);
    });
    connect(m_gameNumber, &QLineEdit::editingFinished, this, [this] { m_core.SetGameNumber(m_gameNumber->text()); });
    connect(m_servers, &QComboBox::currentIndexChanged, this, [this](int entry) {
        // Without this check, clearing the box for a refill would report entry -1, and
        // ChooseServer would forget the saved server.
        if (m_filling) return;
        m_core.ChooseServer(entry);
        FillTypes();
    });
    connect(m_types, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (!m_filling) m_core.ChooseType(entry, m_types->itemText(entry));
    });
}

QString CRightDialog::Caption() const { return m_game->text(); }

void CRightDialog::UpdateCountEdits() {
    for (int k = 0; k < 4; ++k) m_counts[k]->setEnabled(m_core.CountEnabled(k));
}

S_SEARCH_CRITERIA CRightDialog::Criteria() {
    // The counts and the game number otherwise reach the core when editing finishes, so they are
    // read again here to catch a value still being typed.
    for (int k = 0; k < 4; ++k) m_core.SetCount(k, m_counts[k]->value());
    m_core.SetGameNumber(m_gameNumber->text());
    QString caption;
    const S_SEARCH_CRITERIA c =
        m_core.Criteria(m_servers->currentIndex(), m_types->currentIndex(), m_types->currentText(), caption);
    m_game->setText(caption);
    return c;
}

void CRightDialog::Search() { emit criteriaRequested(Criteria()); }

void CRightDialog::ShowRows(const std::vector<CRightPanelCore::S_ROW>& rows) {
    m_list->clear();
    for (const CRightPanelCore::S_ROW& row : rows) {
        // Constructing the item with the list appends it and gives the list ownership, so a later
        // clear() deletes it. The id in UserRole is what the double-click and sort handlers read
        // back.
        auto* item = new QListWidgetItem(row.text, m_list);
        item->setData(Qt::UserRole, qlonglong(row.id));
    }
}

void CRightDialog::OnRaceList(const S_RACE_LIST_RESULT& result) {
    std::vector<CRightPanelCore::S_ROW> rows;
    // For a single race RaceRows returns false, and the list stays as it is.
    if (m_core.RaceRows(result, rows)) ShowRows(rows);
}

void CRightDialog::OnGameRaces(const S_GAME_RACES_RESULT& result) {
    ShowRows(m_core.GameRows(result));
    m_game->setText(result.game);
}

void CRightDialog::OnServers(const std::vector<S_SERVER>& servers) {
    int selected = 0;
    const QStringList entries = m_core.SetServers(servers, selected);
    m_filling = true;
    m_servers->clear();
    m_servers->addItems(entries);
    m_servers->setCurrentIndex(selected);
    m_filling = false;
    m_servers->setEnabled(true);
    m_types->setEnabled(true);
    // The server box's handler was muted during the fill, so the types are filled from here, after
    // the new server entry has been selected.
    FillTypes();
    m_search->setEnabled(true);
}

void CRightDialog::FillTypes() {
    int selected = 0;
    const QStringList entries = m_core.Types(m_servers->currentIndex(), selected);
    m_filling = true;
    m_types->clear();
    m_types->addItems(entries);
    m_types->setCurrentIndex(selected);
    m_filling = false;
}
