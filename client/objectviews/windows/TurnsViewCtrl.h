#pragma once
// CTurnsViewCtrl: the turns tree of one game over CTurnsTreeCore. Choosing a
// race or revision item makes that turn database the document's current one
// (the host's turn switch tells the game's views before and after); a turn
// item changes nothing. Turn items show whether the turn's orders wait to be
// sent and whether the game's mail box holds new mail, blinking every 500 ms
// while so. UI thread only. The orders states are read on the game's worker
// (the UI thread never locks a turn database, which an import or the order
// checker may hold for long): the tree shows what it last read until the
// answer comes, and asks again once more when they change meanwhile.
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "client/foundation/CommandIds.h"
#include "client/objectviews/TurnsTreeCore.h"

class CGameParts;

class CTurnsViewCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 500;
    // Document commands of the tree: forward and back through its items.
    static constexpr int kCmdForward = GAMECMD::NextTurnItem, kCmdBack = GAMECMD::PreviousTurnItem;

    // The document outlives the tree.
    explicit CTurnsViewCtrl(CGameParts* document, QWidget* parent = nullptr);

    CGameParts* Document() const { return m_document; }
    const CTurnsTreeCore& Core() const { return m_core; }

    // ---- hooks --------------------------------------------------------------------------------------
    // Makes a turn database the document's current one; by default the
    // document's SetCurrentGameKey with nothing told to other views.
    void SetTurnSwitch(std::function<void(const S_GAMEKEY&)> switchTurn) { m_switch = std::move(switchTurn); }
    // The game's mail state (0 nothing, 1 received, 2 new); none: 0.
    void SetMailState(std::function<int()> mailState) { m_mailState = std::move(mailState); }

    // ---- what the document and the main frame tell it -------------------------------------------------
    // A report was imported (and the initial update): rebuilds; selects the first entry when nothing is.
    void Refill();
    // The document's data changed: selects the current turn's item when another one is selected.
    void DataChanged();
    // The document's orders changed: the current turn's orders state is read again.
    void OrdersChanged();
    // Whether orders states asked for have not been answered yet.
    bool ReadingOrders() const { return m_ordersAsked; }
    // The game's mail box changed: the newest turn's mail state is read again.
    void MailChanged();
    // Next (0) or previous (1) turn of the current race; false when there is none.
    bool StepTurn(int direction);
    // The tree commands.
    bool CanGoForward() const;
    bool CanGoBack() const;
    void GoForward();
    void GoBack();

    // The icon index a turn item shows (-1 for other items).
    int TurnItemIcon(int turnIndex) const;
    bool Blinking() const { return m_blink.isActive(); }
    bool BlinkPhase() const { return m_phase; }
    // One blink step (the timer's).
    void BlinkStep();
    // The item of an entry, null when none.
    QTreeWidgetItem* ItemOfEntry(int id) const;
    static QIcon IconImage(int index);

private:
    void Rebuild();
    void UpdateIcons();
    void SelectionChanged();
    // Reads the keys' orders states on the game's worker; without windows
    // (nothing to hand an answer to) at once.
    void ReadOrdersStates(std::vector<S_GAMEKEY> keys);
    void OrdersStatesRead(const std::vector<std::pair<S_GAMEKEY, int>>& states);
    static QTreeWidgetItem* NextInTree(QTreeWidgetItem* item);

    CGameParts* m_document;
    CTurnsTreeCore m_core;
    QTimer m_blink;
    bool m_phase = false;
    bool m_refilling = false;
    std::function<void(const S_GAMEKEY&)> m_switch;
    std::function<int()> m_mailState;
    // The orders state last read of each key's turn.
    std::map<S_GAMEKEY, int> m_ordersStates;
    // A read is under way; the keys to read again when it is answered.
    bool m_ordersAsked = false;
    std::set<S_GAMEKEY> m_askAgain;
};
