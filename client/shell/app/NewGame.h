#pragma once
// CNewGame: the modal new-game dialog (game name, race name, password), a
// thin window over CNewGameCore. Each caption turns red while its field holds
// nothing valid, a line under the fields says what is wrong, and OK stays
// disabled until all three are valid; a field shows its cleaned text when it
// loses the focus. When a network game search is installed, its button fills
// the game name and the server from the game chosen there.
// Cancel leaves the caller's values as they were.
//
// User-interface thread only.
#include <QDialog>
#include <functional>
#include <optional>

#include "client/shell/app/NewGameCore.h"

class CLabel;
class QLabel;
class QLineEdit;
class QPushButton;

// A game found by a network search.
struct S_FOUNDGAME {
    QString server;
    int port = CNewGameCore::kDefaultPort;
    QString game;
};

class CNewGame : public QDialog {
public:
    static constexpr int kDialogId = 167;
    enum Control : int {
        kGameEdit = 1015,
        kRaceEdit = 1016,
        kPasswordEdit = 1017,
        kGameLabel = 1526,
        kRaceLabel = 1471,
        kPasswordLabel = 1472,
        kSearchButton = 1435,
    };
    // The network game search the button runs (the game chosen, none when cancelled).
    using Search = std::function<std::optional<S_FOUNDGAME>(QWidget* parent)>;
    // Installs the program's search for every later dialog; none hides the button.
    static void SetNetworkSearch(Search search);

    CNewGame(bool gameNameFixed, const QString& game, const QString& race, const QString& password,
             CNewGameCore::GameExists exists = {}, QWidget* parent = nullptr);

    // After Accepted: the cleaned values and the chosen server.
    S_NEWGAMERESULT Result() const { return m_core.Result(); }
    const CNewGameCore& Core() const { return m_core; }
    // Runs the network search as its button does.
    void RunSearch();
    // The text that says why OK is disabled (empty when it is not).
    QString ProblemText() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateState();
    void Clean(CNewGameCore::EField field);

    CNewGameCore m_core;
    QLineEdit* m_edits[3] = {};
    CLabel* m_labels[3] = {};
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_search = nullptr;
};
