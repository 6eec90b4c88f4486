#pragma once
// CGroupsInBattleView: the groups of one battle in a window (a pane of the
// battle viewer), over CGroupsInBattleTable. It shows the battle last chosen
// in the battles table (ShowBattle, with a key and a battle link), not the
// document's current turn. Marked rows are told to the frame's windows so
// that the battle picture picks them out; command
// 32949 hands the first marked group's ship type to the ship calculator. Its
// mode is edited in CGroupsInBattleModeDialog and shared with every battle
// groups table of the document. UI thread only.
#include <functional>

#include "client/objectviews/windows/GroupsInBattleTable.h"
#include "client/tables/ObjectTableView.h"
#include "client/turndata/DropRecords.h"

class CGameParts;
class QMenu;

// The marked groups of a battle.
struct S_BATTLEMARKS {
    TableRows rows;
    S_GAMEKEY key;
    S_STORAGELINK battle;
};

// A window that picks out the groups marked in the battle groups table of its frame.
class IBattleMarksListener {
public:
    virtual ~IBattleMarksListener() = default;
    // The marks are valid during the call.
    virtual void OnBattleGroupsMarked(const S_BATTLEMARKS& marks) = 0;
};

class CGroupsInBattleView : public CObjectTableView {
    Q_OBJECT
public:
    static constexpr int kCmdShipCalculator = 32949;

    CGroupsInBattleView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CGroupsInBattleTable::kTableId,
                        QWidget* parent = nullptr);

    // The ship calculator takes a ship type.
    void SetShipCalculator(std::function<void(const std::vector<DROP::S_DROPSHIPTYPE>&)> calculator) {
        m_shipCalculator = std::move(calculator);
    }

    CGroupsInBattleMode Mode() const;
    // The battle to show; a refill follows.
    void ShowBattle(const S_GAMEKEY& key, const S_STORAGELINK& battle);
    // The mode dialog's setters: the flag changes for every battle groups table of the document.
    void SetColorOtherRaces(bool on);
    void SetGroupTotals(bool on);

    bool BuildMenu(QMenu& menu) override;
    // Command 32949: answers whether the ship calculator was given a type.
    bool OpenInShipCalculator();
    void UpdateStatusLine() override;

protected:
    QWidget* CreateModeDialog() override;
    void RunMenuCommand(int command) override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;

private:
    void Broadcast(const CGroupsInBattleMode& mode);

    std::function<void(const std::vector<DROP::S_DROPSHIPTYPE>&)> m_shipCalculator;
};
