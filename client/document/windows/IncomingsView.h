#pragma once
// CIncomingsView: the table of the groups of other races flying towards the
// player's planets, with their arrival turns (the incomings window's table,
// and a tab of the map's tables pane). Its mode (only groups bound for the
// selected planets, no light groups) is edited in its mode panel, saved in
// its window context ("TypesTableIncoming") and shared with every
// incomings table of the window. Its rows drag onto the suggest pane, and a
// double click hands the marked ones to the pane of its window. UI thread only;
// the fill routine runs on the document's worker.
#include "client/document/windows/IncomingsCore.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/ModePanelRules.h"
#include "client/tables/ObjectTableView.h"

class CIncomingsSuggest;

// The table's mode record: a fresh one per change, so a running fill keeps the one it started with.
struct CIncomingsModeRecord : public IBaseViewMode {
    S_INCOMINGSVIEWMODE values;
};

class CIncomingsView : public CObjectTableView, public IModeAccess<S_INCOMINGMODEVALUES> {
    Q_OBJECT
public:
    static constexpr int32_t kTableId = VIEWID::Incomings;

    CIncomingsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = kTableId, QWidget* parent = nullptr);

    static CTableHeader DefaultColumns();
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId = kTableId);
    // One row per incoming group of the turn that the record's mode lets through (link: the
    // group's record; "#" and the number for a planet without a name).
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    S_INCOMINGSVIEWMODE ViewMode() const;
    // The panel's access: first the selected-destinations flag, second the light-groups flag.
    S_INCOMINGMODEVALUES Mode() const override;
    void SetMode(const S_INCOMINGMODEVALUES& values) override;

    // The pane the marked rows go to on a double click (none: a beep).
    void SetSuggest(CIncomingsSuggest* pane) { m_suggest = pane; }
    // The marked rows' groups go to the pane, the heaviest chosen; false when none could be read.
    bool SendMarkedTo(CIncomingsSuggest& pane);

protected:
    QWidget* CreateModeDialog() override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;

private:
    CIncomingsSuggest* m_suggest = nullptr;
};
