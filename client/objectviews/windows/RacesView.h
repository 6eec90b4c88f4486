#pragma once
// CRacesView: the races table in a window (the races frame VIEWID::Races, the tab
// STRID::PlanetsFrameRacesTab under the planets table, or STRID::RacesTable in other containers), over
// CRacesTable. Its mode is edited in CRacesModeDialog and shared with every
// view of the same id; under the planets table it shows the races at the
// planets marked there. Whenever the marks change the windows of its frame
// hear them.
//
// Commands on the marked races: peace and war ("A", "W"), the vote ("V"),
// trust on and off ("O TRUSTON", "O TRUSTOFF", with game option 0x2), the
// description, copying the names, a message to the race (through the host's
// mail hook) and the race colour. Races dragged onto the ship types table
// show that race's types there; other targets are reached through hooks.
// UI thread only.
#include <QColor>
#include <functional>

#include "client/foundation/ViewIds.h"
#include "client/objectviews/windows/RacesTable.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class QMenu;

class CRacesView : public CObjectTableView, public IModeAccess<S_RACESMODEVALUES>, public IFrameMarksListener {
    Q_OBJECT
public:
    CRacesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CRacesTable::kTableId,
               QWidget* parent = nullptr);
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document);

    // ---- hooks ------------------------------------------------------------------------------------
    // Starts a message to the race in the game's mail frame.
    void SetMailStarter(std::function<void(const std::u16string& race)> start) { m_mail = std::move(start); }
    // Windows that take dropped races (calculators, the incomings pane).
    struct S_RACESDROP {
        std::function<bool(QWidget* window)> accepts;
        std::function<void(QWidget* window, const std::vector<DROP::S_DROPRACE>& races)> drop;
    };
    void SetRacesDrop(S_RACESDROP drop) { m_drop = std::move(drop); }
    // Dialog runners (tests answer them).
    void SetTextInput(std::function<bool(QString& text)> input) { m_input = std::move(input); }
    // The colour dialog with the profile's custom colours; false when nothing was chosen.
    void SetColorChooser(std::function<bool(COLORREF& color)> choose) { m_choose = std::move(choose); }
    // Under the planets table the view shows the races at the planets marked there.
    void SetFrameCommandId(int id);

    // ---- IModeAccess ------------------------------------------------------------------------------
    S_RACESMODEVALUES Mode() const override { return FullMode().values; }
    void SetMode(const S_RACESMODEVALUES& values) override;
    int FrameCommandId() const override { return m_frameId; }
    CRacesViewMode FullMode() const;

    // ---- commands ---------------------------------------------------------------------------------
    bool BuildMenu(QMenu& menu) override;
    // Answers the order text handed to the document (empty: none).
    std::u16string RunCommand(int command);
    void UpdateStatusLine() override;

protected:
    QWidget* CreateModeDialog() override;
    void RunMenuCommand(int command) override { RunCommand(command); }
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;
    // Under the planets table the view shows the races at the planets marked there.
    void OnPlanetsMarked(const S_MARKEDROWS& rows) override;

private:
    QWidget* DropTargetOf(QWidget* target) const;
    void EditDescription(const std::vector<CRacesTable::S_MARKEDRACE>& races);
    void ChooseColor(const std::vector<CRacesTable::S_MARKEDRACE>& races);

    int m_frameId = 0;
    std::function<void(const std::u16string&)> m_mail;
    S_RACESDROP m_drop;
    std::function<bool(QString&)> m_input;
    std::function<bool(COLORREF&)> m_choose;
};
