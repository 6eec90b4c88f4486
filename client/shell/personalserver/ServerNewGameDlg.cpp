/*
 * Builds a form for a new game and turns it into an S_SERVERNEWGAME and back. The rows of the race
 * table are the state the rest follows: the race count adds or drops rows at the end, and a
 * changed name or automated mark rebuilds the list of races to play, whose entries carry their
 * table row as data. Value() splits the rows into players and automated races and turns the chosen
 * row into an index among the players; SetValue() lays them out again, players first. OK runs
 * Check() on Value(), and the dialog closes only when the returned text is empty.
 */
#include "client/shell/personalserver/ServerNewGameDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/foundation/GameName.h"
#include "client/shell/personalserver/LocalGame.h"

namespace {

constexpr int kMinRaces = 2;
constexpr int kMaxRaces = 40;
// kColumns comes last so that it equals the number of real columns. The header labels in the
// constructor follow the same order, so a new column needs its label at the same place.
enum EColumn { kName, kPassword, kAddress, kAutomated, kColumns };

// A race name must stand as one word of an order and of a report line.
bool IsRaceName(const QString& name) {
    // The length counts UTF-16 units: 20 pass, 21 do not. An empty name passes the whole test, so
    // Check handles empty names before calling this.
    if (name.size() > 20) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))) return false;
    return true;
}

// A cell may have no item at all, which reads as empty text. Blanks around the text are dropped
// here, so neither the list of races nor Value() sees them.
QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

// A missing item counts as a player's race. SetRaceCount puts the name item into a new row before
// the automated one, so a row can exist for a moment without its mark.
bool IsAutomated(const QTableWidget* table, int row) {
    const QTableWidgetItem* item = table->item(row, kAutomated);
    return item && item->checkState() == Qt::Checked;
}

}  // namespace

CServerNewGameDlg::CServerNewGameDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("New game on the personal server"));
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setMaxLength(32);
    form->addRow(tr("Game name:"), m_name);
    m_options = new QLineEdit(this);
    m_options->setToolTip(tr("The game's option letters, as the server knows them (empty: a regular game)."));
    form->addRow(tr("Options:"), m_options);
    m_count = new QSpinBox(this);
    // The range lifts the value from 0 to 2. The slot is not connected yet, so no rows are made
    // here.
    m_count->setRange(kMinRaces, kMaxRaces);
    form->addRow(tr("Races:"), m_count);
    m_planets = new QSpinBox(this);
    m_planets->setRange(1, 100);
    m_planets->setValue(8);
    form->addRow(tr("Planets a race:"), m_planets);
    m_size = new QSpinBox(this);
    m_size->setRange(0, 100000);
    // The special text replaces the number at the range's minimum, so 0 shows as these words while
    // Value() still returns 0.
    m_size->setSpecialValueText(tr("the least the rules allow"));
    form->addRow(tr("Map size:"), m_size);

    m_races = new QTableWidget(0, kColumns, this);
    m_races->setHorizontalHeaderLabels({tr("Race"), tr("Password"), tr("Mail address"), tr("Automated")});
    m_races->horizontalHeader()->setSectionResizeMode(kAddress, QHeaderView::Stretch);
    m_races->verticalHeader()->setDefaultSectionSize(22);
    m_races->setToolTip(
        tr("A race left without a name gets one from the server's name dictionary. An automated race is "
           "played by the automated player on this server: it needs no player, password or address."));
    m_play = new QComboBox(this);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CServerNewGameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CServerNewGameDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_races, 1);
    auto* playForm = new QFormLayout;
    playForm->addRow(tr("You play:"), m_play);
    layout->addLayout(playForm);
    layout->addWidget(m_message);
    layout->addWidget(buttons);

    // Connected only now because the slot fills m_races and m_play, which must both exist.
    connect(m_count, &QSpinBox::valueChanged, this, &CServerNewGameDlg::SetRaceCount);
    // Passwords and addresses do not appear in the list of races to play, so their edits need no
    // refresh. RefreshPlay writes nothing to the table and so cannot set this off again.
    connect(m_races, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == kName || item->column() == kAutomated) RefreshPlay();
    });
    m_count->setValue(3);
    // Going from 2 to 3 above has already run the slot; this call then finds three rows and adds
    // none. It makes the rows certain even if the value had not changed.
    SetRaceCount(3);
    if (m_races->item(0, kName)) m_races->item(0, kName)->setText(QStringLiteral("Player"));
    // Entry 0 is "No race", and no row is automated yet, so entry 1 is row 0, the race just named.
    m_play->setCurrentIndex(1);
    resize(520, 440);
}

// Rows that stay keep what was typed. Going from 3 to 5 fills rows 3 and 4; going back to 3 drops
// them with their contents, and growing again draws new passwords.
void CServerNewGameDlg::SetRaceCount(int count) {
    const int old = m_races->rowCount();
    // The rows must exist before the loop, because setItem works only inside the table's present
    // size.
    m_races->setRowCount(count);
    for (int r = old; r < count; ++r) {
        m_races->setItem(r, kName, new QTableWidgetItem);
        m_races->setItem(r, kPassword, new QTableWidgetItem(QString::fromStdString(CLocalGame::DrawPassword())));
        m_races->setItem(r, kAddress, new QTableWidgetItem);
        auto* automated = new QTableWidgetItem;
        // Without Qt::ItemIsEditable the cell can be ticked but not typed into; only its check
        // state is read.
        automated->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        automated->setCheckState(Qt::Unchecked);
        m_races->setItem(r, kAutomated, automated);
    }
    // Needed when the table shrinks too, since the list could otherwise still offer a removed row.
    RefreshPlay();
}

// Does nothing for a row without a mark item. A changed check state raises itemChanged, which
// refreshes the list of races to play.
void CServerNewGameDlg::SetAutomated(int row, bool automated) {
    if (QTableWidgetItem* item = m_races->item(row, kAutomated))
        item->setCheckState(automated ? Qt::Checked : Qt::Unchecked);
}

void CServerNewGameDlg::RefreshPlay() {
    // The choice follows its row; an automated race cannot be the player's.
    const int chosenRow = m_play->currentIndex() >= 0 ? m_play->currentData().toInt() : -1;
    // Clearing and refilling moves the current index several times; with signals blocked, nobody
    // listening to the list sees those passing states.
    const QSignalBlocker block(m_play);
    m_play->clear();
    // The data -1 is no table row, and is also what S_SERVERNEWGAME::play holds for no race.
    m_play->addItem(tr("No race (the game is only hosted here)"), -1);
    // Stays 0, "No race", when the chosen row was removed or became automated.
    int current = 0;
    for (int r = 0; r < m_races->rowCount(); ++r) {
        // Skipped rows make list positions differ from table rows. With row 1 of three automated,
        // the entries are none, row 0 and row 2, so code must read the entry's data and not its
        // index.
        if (IsAutomated(m_races, r)) continue;
        const QString name = Cell(m_races, r, kName);
        m_play->addItem(name.isEmpty() ? tr("Race %1 (name still to give)").arg(r + 1) : name, r);
        if (r == chosenRow) current = m_play->count() - 1;
    }
    m_play->setCurrentIndex(current);
}

S_SERVERNEWGAME CServerNewGameDlg::Value() const {
    S_SERVERNEWGAME v;
    v.game.name = m_name->text().trimmed().toStdString();
    v.game.options = m_options->text().trimmed().toStdString();
    v.game.size = m_size->value();
    v.planetsPerRace = m_planets->value();
    const int playedRow = m_play->currentIndex() >= 0 ? m_play->currentData().toInt() : -1;
    v.play = -1;
    for (int r = 0; r < m_races->rowCount(); ++r) {
        // An automated race keeps only its name; the password drawn for its row and any address
        // are left behind.
        if (IsAutomated(m_races, r)) {
            v.game.automated.push_back(Cell(m_races, r, kName).toStdString());
            continue;
        }
        // The size before the push is the index this player is about to get. If row 1 is automated
        // and row 2 is chosen, one player is already in the list and play becomes 1.
        if (r == playedRow) v.play = int(v.game.players.size());
        KORBAST_HOST::SNewGamePlayer p;
        p.name = Cell(m_races, r, kName).toStdString();
        p.password = Cell(m_races, r, kPassword).toStdString();
        p.address = Cell(m_races, r, kAddress).toStdString();
        v.game.players.push_back(p);
    }
    // Automated races get planets as well: 8 a race with two players and one automated race makes
    // 24.
    v.game.planets = v.planetsPerRace * int(v.game.players.size() + v.game.automated.size());
    return v;
}

void CServerNewGameDlg::SetValue(const S_SERVERNEWGAME& value) {
    m_name->setText(QString::fromStdString(value.game.name));
    m_options->setText(QString::fromStdString(value.game.options));
    m_size->setValue(int(value.game.size));
    m_planets->setValue(value.planetsPerRace);
    // The players' rows first, then the automated races'.
    const size_t players = value.game.players.size();
    // One race still gives two rows, and no more than 40 rows are filled.
    m_count->setValue(std::clamp(int(players + value.game.automated.size()), kMinRaces, kMaxRaces));
    // The spin box signals only a changed value, so the call is made directly as well.
    SetRaceCount(m_count->value());
    for (int r = 0; r < m_races->rowCount(); ++r) {
        const size_t i = size_t(r);
        // Testing i >= players first keeps the unsigned subtraction from wrapping. With two
        // players and one automated race, row 2 gives 2 - 2 = 0, the first automated name.
        const bool automated = i >= players && i - players < value.game.automated.size();
        // Set for each row, also to false, because the form may still hold marks from earlier use.
        SetAutomated(r, automated);
        if (automated) {
            m_races->item(r, kName)->setText(QString::fromStdString(value.game.automated[i - players]));
        } else if (i < players) {
            const KORBAST_HOST::SNewGamePlayer& p = value.game.players[i];
            m_races->item(r, kName)->setText(QString::fromStdString(p.name));
            m_races->item(r, kPassword)->setText(QString::fromStdString(p.password));
            m_races->item(r, kAddress)->setText(QString::fromStdString(p.address));
        }
    }
    // The list must match the filled rows before the lookup below. A row it does not hold gives
    // -1, which becomes entry 0.
    RefreshPlay();
    // The played race's row is its index among the players.
    m_play->setCurrentIndex(std::max(0, m_play->findData(value.play)));
}

// Returns the first problem met, in the order name, number of races, automated races, players,
// played race, sizes. It needs no dialog, so it repeats limits the widgets already set.
QString CServerNewGameDlg::Check(const S_SERVERNEWGAME& value, const SizeRules& rules) {
    const QString name = QString::fromStdString(value.game.name);
    if (name.isEmpty()) return tr("Give the game a name.");
    if (!IsValidGameName(name.toStdU16String()))
        return tr("\"%1\" cannot be a game's name: use letters, digits, \"_\" and \"-\".").arg(name);
    if (value.game.players.size() + value.game.automated.size() < size_t(kMinRaces))
        return tr("A game needs at least %1 races.").arg(kMinRaces);
    // Lower-case names of both kinds of race, so an automated "Orc" and a player's "orc" collide.
    QSet<QString> names;
    for (const std::string& automated : value.game.automated) {
        const QString race = QString::fromStdString(automated);
        // Several races may be left unnamed; empty names are not compared with each other.
        if (race.isEmpty()) continue;
        if (!IsRaceName(race))
            return tr("\"%1\" cannot be a race's name: one word of letters, digits, \"_\" and \"-\", "
                      "at most 20 characters.")
                .arg(race);
        // A name that begins with a digit would choose the server's player program by number.
        if (race[0].isDigit()) return tr("An automated race's name cannot begin with a digit: \"%1\".").arg(race);
        if (names.contains(race.toLower())) return tr("Two races are named \"%1\".").arg(race);
        names.insert(race.toLower());
    }
    for (size_t i = 0; i < value.game.players.size(); ++i) {
        const KORBAST_HOST::SNewGamePlayer& p = value.game.players[i];
        const QString race = QString::fromStdString(p.name);
        if (!race.isEmpty()) {
            if (!IsRaceName(race))
                return tr("\"%1\" cannot be a race's name: one word of letters, digits, \"_\" and \"-\", "
                          "at most 20 characters.")
                    .arg(race);
            if (names.contains(race.toLower())) return tr("Two races are named \"%1\".").arg(race);
            names.insert(race.toLower());
        }
        const QString password = QString::fromStdString(p.password);
        if (password.isEmpty()) return tr("Race %1 has no password.").arg(i + 1);
        // 126 is "~", the last printable ASCII character.
        for (QChar c : password)
            if (c.isSpace() || c.unicode() > 126)
                return tr("The password of race %1 may hold only letters, digits and signs, no blanks.").arg(i + 1);
        const QString address = QString::fromStdString(p.address);
        if (!address.isEmpty() && (!address.contains(QLatin1Char('@')) || address.contains(QLatin1Char(' '))))
            return tr("\"%1\" is not a mail address.").arg(address);
    }
    // A play of -1 passes this test and the next one.
    if (value.play >= int(value.game.players.size())) return tr("Choose the race you play.");
    if (value.play >= 0 && value.game.players[size_t(value.play)].name.empty())
        return tr("Give the race you play a name.");
    const int races = int(value.game.players.size());
    int minimumPlanets = 0, minimumSize = 0;
    if (rules && rules(value.game.options, races, value.game.planets, minimumPlanets, minimumSize)) {
        if (value.game.planets < minimumPlanets)
            return tr("%1 races need at least %2 planets here: give each race at least %3.")
                .arg(races)
                .arg(minimumPlanets)
                .arg((minimumPlanets + races - 1) / races);
        // A size of 0 is not compared, as it asks for the least size.
        if (value.game.size > 0 && value.game.size < minimumSize)
            return tr("The map must be at least %1 across for these planets (0 takes the least).").arg(minimumSize);
    }
    return {};
}

void CServerNewGameDlg::accept() {
    m_error = Check(Value(), m_rules);
    // Set on success as well, which clears the message of an earlier refusal.
    m_message->setText(m_error);
    if (m_error.isEmpty()) QDialog::accept();
}
