#pragma once
// The order docking bar: one order editor per open game, the active game's
// shown. Orders written elsewhere (tables, dialogs, the map) reach a game's
// editor through the document's orders-changed notice; the send commands and
// the end of a game go through the editor, so that what the player typed and
// did not yet leave is checked and sent too, and nothing posted is lost.
//
// UI thread only.
#include <QPointer>
#include <QStackedWidget>
#include <map>

#include "client/orders/windows/OrderEdit.h"

class CGameWindows;
class CZELKApp;
class CGameParts;
class QLabel;

// The editor as the program shows it: its messages go to the program log and
// into a message box that does not stop the program.
class CProgramOrderEdit : public COrderEdit {
public:
    using COrderEdit::COrderEdit;
    // Where an error is logged besides its message box (the application's frame).
    QPointer<CZELKApp> app;

protected:
    void ShowError(const QString& text) override;
};

class COrderBar : public QStackedWidget {
    Q_OBJECT
public:
    explicit COrderBar(CGameWindows& games, QWidget* parent = nullptr);
    ~COrderBar() override;

    // The editor of the game; null when the game is not open.
    COrderEdit* Editor(const CGameParts* document) const;
    // The bar of the program's games (null before the frame is set up).
    static COrderBar* Of(const CGameWindows& games);

    // Sends the game's orders through its editor: all, or those after the last
    // "Sent at" line. False when there is nothing to send.
    bool Send(CGameParts* document, bool newOnly);
    bool CanSend(CGameParts* document, bool newOnly) const;
    // Ends the game's turn: the orders after the last mark of a send go with
    // the end of the turn, so the server counts the race ready. False when
    // the game is not open.
    bool EndTurn(CGameParts* document);

private:
    void GameOpened(CGameParts* document);
    void GameClosing(CGameParts* document);
    void OrdersChanged(CGameParts* document);
    void ShowActive();
    // An editor's text changed: the frame's send commands are enabled anew.
    void SendStateChanged();

    CGameWindows& m_games;
    bool m_commandsPending = false;
    QLabel* m_empty;
    std::map<const CGameParts*, COrderEdit*> m_editors;
};
