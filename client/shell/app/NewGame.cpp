/*
 * Shows the fields of a new game and keeps them in step with the core that judges them. Each edit
 * passes its text to m_core, and UpdateState then redraws captions, message and OK from the core's
 * verdict, so the rules about names stay in the core. The network search takes the same way: its
 * result goes into the core first and the name field is filled from there. The installed search is
 * shared by all dialogs of the process.
 */
#include "client/shell/app/NewGame.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/gamesearch/LanGameSearchDialog.h"
#include "client/widgets/Label.h"

namespace {

// A static inside the function is built on first use, so SetNetworkSearch may run at any point of
// the start-up. The reference lets it replace the stored function in place.
CNewGame::Search& InstalledSearch() {
    static CNewGame::Search search;
    return search;
}
// The installed search, else the program's network game search when the program installed its access.
CNewGame::Search EffectiveSearch() {
    if (InstalledSearch()) return InstalledSearch();
    if (!GetLanGameSearchAccess()) return {};
    return [](QWidget* parent) -> std::optional<S_FOUNDGAME> {
        S_LANSERVER server;
        QString game;
        if (!RunLanGameSearch(parent, server, game)) return std::nullopt;
        return S_FOUNDGAME{server.Server, server.Port, game};
    };
}
}  // namespace

void CNewGame::SetNetworkSearch(Search search) { InstalledSearch() = std::move(search); }

CNewGame::CNewGame(bool gameNameFixed, const QString& game, const QString& race, const QString& password,
                   CNewGameCore::GameExists exists, QWidget* parent)
    : QDialog(parent), m_core(gameNameFixed, game, race, password, std::move(exists)) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::NewGameTitle));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // These three arrays run in the order of EField (Game 0, Race 1, Password 2); f indexes them,
    // the widgets and the core alike.
    const int labelIds[3] = {kGameLabel, kRaceLabel, kPasswordLabel};
    const int editIds[3] = {kGameEdit, kRaceEdit, kPasswordEdit};
    const int texts[3] = {STRID::NewGameName, STRID::NewGameRace, STRID::NewGamePassword};
    for (int f = 0; f < 3; ++f) {
        // The caption draws itself: no mnemonic marker, and room for the whole text.
        const QString caption = LoadResString(texts[f]).remove(u'&');
        m_labels[f] = new CLabel(caption, this, labelIds[f]);
        m_labels[f]->setObjectName(QStringLiteral("control%1").arg(labelIds[f]));
        m_labels[f]->setMinimumWidth(m_labels[f]->fontMetrics().horizontalAdvance(caption) + 8);
        m_edits[f] = new QLineEdit(m_core.Text(CNewGameCore::EField(f)), this);
        m_edits[f]->setObjectName(QStringLiteral("control%1").arg(editIds[f]));
        m_edits[f]->setMinimumWidth(220);
        m_labels[f]->setBuddy(m_edits[f]);
        grid->addWidget(m_labels[f], f, 0);
        grid->addWidget(m_edits[f], f, 1);
        const auto field = CNewGameCore::EField(f);
        // Connected after the edit got its first text, so UpdateState cannot run before m_problem
        // and m_ok exist.
        connect(m_edits[f], &QLineEdit::textChanged, this, [this, field](const QString& text) {
            m_core.SetText(field, text);
            UpdateState();
        });
        connect(m_edits[f], &QLineEdit::editingFinished, this, [this, field] { Clean(field); });
    }
    m_edits[CNewGameCore::Password]->setEchoMode(QLineEdit::Password);
    m_edits[CNewGameCore::Game]->setEnabled(!gameNameFixed);
    layout->addLayout(grid);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    // Room for two lines from the start, so a message of that length can come and go without
    // shifting the fields.
    m_problem->setMinimumHeight(m_problem->fontMetrics().height() * 2);
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_search = buttons->addButton(LoadResString(STRID::NewGameSearch), QDialogButtonBox::ActionRole);
    m_search->setObjectName(QStringLiteral("control%1").arg(kSearchButton));
    // Decided once, here: a search installed while this dialog is open does not bring the button
    // up.
    m_search->setVisible(bool(EffectiveSearch()));
    connect(m_search, &QPushButton::clicked, this, &CNewGame::RunSearch);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewGame::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    UpdateState();
}

void CNewGame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A given game name: the user starts with the race.
    QLineEdit* first = m_edits[m_core.GameNameFixed() ? CNewGameCore::Race : CNewGameCore::Game];
    // The zero timer waits until the show event has been handled. The edit is also the context
    // object, so the call is dropped if the edit is gone by then.
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
}

QString CNewGame::ProblemText() const {
    switch (m_core.FirstProblem()) {
        case CNewGameCore::EmptyGame:
            return LoadResString(STRID::NewGameBadName);
        case CNewGameCore::ExistingGame:
            return LoadResString(STRID::NewGameExists).arg(m_core.Cleaned(CNewGameCore::Game).toLower());
        case CNewGameCore::EmptyRace:
            return LoadResString(STRID::NewGameBadRace);
        case CNewGameCore::ShortPassword:
            return LoadResString(STRID::NewGameBadPassword);
        case CNewGameCore::None:
            break;
    }
    return {};
}

void CNewGame::UpdateState() {
    for (int f = 0; f < 3; ++f) {
        // One update can ask the core about the game name three times (here, in CanAccept and in
        // ProblemText), and it runs at each change of a text, so the GameExists function should be
        // quick.
        const bool valid = m_core.FieldValid(CNewGameCore::EField(f));
        m_labels[f]->SetTextColor(valid ? palette().color(QPalette::WindowText) : QColor(Qt::red));
        m_labels[f]->setProperty("invalid", !valid);
    }
    m_ok->setEnabled(m_core.CanAccept());
    m_problem->setText(ProblemText());
}

void CNewGame::Clean(CNewGameCore::EField field) {
    // The field shows what will be kept; a text with nothing valid in it stays
    // as typed, so the user sees what to mend.
    const QString cleaned = m_core.Cleaned(field);
    if (!cleaned.isEmpty() && cleaned != m_edits[field]->text()) {
        m_edits[field]->setText(cleaned);
        m_core.SetText(field, cleaned);
    }
    UpdateState();
}

void CNewGame::RunSearch() {
    // A copy, so the function stays alive even if another is installed while its window is open.
    const Search search = EffectiveSearch();
    if (!search) return;
    const std::optional<S_FOUNDGAME> found = search(this);
    if (!found) return;
    m_core.ChooseServer(found->server, found->port, found->game);
    // Read back from the core, not from found: with a fixed name or an empty found name the core
    // has kept its old text.
    m_edits[CNewGameCore::Game]->setText(m_core.Text(CNewGameCore::Game));
    setWindowTitle(
        CStringTable::Format(STRID::NewGameOnServerTitle, {m_core.Server(), QString::number(m_core.Port())}));
    // setText signals nothing when the text is unchanged, so the state is refreshed here in any
    // case.
    UpdateState();
}

void CNewGame::accept() {
    for (int f = 0; f < 3; ++f) m_core.SetText(CNewGameCore::EField(f), m_edits[f]->text());
    if (!m_core.CanAccept()) {
        UpdateState();
        return;
    }
    QDialog::accept();
}
