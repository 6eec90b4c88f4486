#pragma once
// CPlanetCalculator: the planet calculator in a window (a tab of the planets'
// tables container), over CPlanetCalcTable: one row per coming turn of the
// document's current planet development. Its commands edit the plans of the
// marked turns (production kind, arriving capital, colonists and materials),
// delete or clear them, and save or load them as a ".pdr" file; every change
// is stored in the document, which refills the calculators.
// The number of turns is edited in CPlanetCalcModeDialog and shared with
// every calculator of the document. As a tab of the planets window it follows
// the planets marked above: the first own planet marked becomes the document's
// current planet development (its plans kept when it has some for that turn).
// When the document shows another turn (a new turn came, or the player went
// to another) the pane follows it: the same planet as that turn has it, with
// the plans of the turns still to come, or nothing when the race no longer
// holds the planet there.
// UI thread only.
#include <functional>
#include <optional>

#include "client/objectviews/windows/PlanetCalcTable.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class QMenu;

class CPlanetCalculator : public CObjectTableView, public IFrameMarksListener {
    Q_OBJECT
public:
    enum ECommand : int {
        CMD_DELETE_PLANS = 32930,
        CMD_CLEAR_PLANS = 32931,
        CMD_KIND_CAPITAL = 32932,
        CMD_KIND_MATERIALS = 32933,
        CMD_KIND_RESEARCH = 32934,
        CMD_KIND_TECHNOLOGY = 32935,
        CMD_KIND_SHIPS = 32995,
        CMD_CAPITAL_ARRIVING = 32936,
        CMD_COLONISTS_ARRIVING = 32937,
        CMD_MATERIALS_ARRIVING = 32938,
        CMD_SAVE_PLANS = 33008,
        CMD_LOAD_PLANS = 33009,
    };

    CPlanetCalculator(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CPlanetCalcTable::kTableId,
                      QWidget* parent = nullptr);

    // ---- hooks (tests answer them) -----------------------------------------------------------------
    // Asks for an amount (prompt, start value); nothing on Cancel.
    void SetNumberInput(std::function<std::optional<float>(const QString&, float)> ask) {
        m_askNumber = std::move(ask);
    }
    // Asks for a plan file (save: true for saving); empty on Cancel.
    void SetFileChooser(std::function<QString(bool save)> choose) { m_chooseFile = std::move(choose); }
    // Shows an error message.
    void SetErrorReporter(std::function<void(const QString&)> report) { m_reportError = std::move(report); }

    int Turns() const { return CPlanetCalcTable::TurnsOf(const_cast<CPlanetCalculator*>(this)->State().Mode()); }
    // The mode panel's setter: every calculator of the document takes the number.
    void SetTurns(int turns);

    // Takes the document's current element and the marked turns; false without a current planet.
    bool FetchWorkingElement();
    const CPlanetDevElement& WorkingElement() const { return m_element; }
    const std::vector<uint16_t>& MarkedTurns() const { return m_turns; }
    // The menu; false when there is no current planet (no menu then).
    bool BuildMenu(QMenu& menu) override;
    // Runs a command on the working element and the marked turns (fetch them first).
    void RunCommand(int command);
    void OnPlanetsMarked(const S_MARKEDROWS& rows) override;
    // The document's current planet development, or its plans, changed: the rows are made again.
    void DevelopmentChanged() { RequestRefill(); }

protected:
    QWidget* CreateModeDialog() override;
    void OnActivateCell(int columnId, const TableRows& marked, const S_GAMEKEY& key) override;
    void OnActivateRows(const TableRows&, const S_GAMEKEY&) override {}
    void OnRowsShown() override;
    void RunMenuCommand(int command) override { RunCommand(command); }
    void SaveModeState(S_WINDOWCONTEXT& context) override;
    void RestoreModeState(S_WINDOWCONTEXT& context) override;
    bool OnModeChanged(int32_t tableId, const AUTO::CSmartPtr<IBaseViewMode>& mode) override;

private:
    void Store();
    // Retakes the current planet from the turn the document shows, when its plan is of another.
    void FollowShownTurn();
    void EditAmount(CPlanetCalcTable::EAmount which, int prompt);
    uint32_t Options() const;

    CPlanetDevElement m_element;
    std::vector<uint16_t> m_turns;
    std::function<std::optional<float>(const QString&, float)> m_askNumber;
    std::function<QString(bool)> m_chooseFile;
    std::function<void(const QString&)> m_reportError;
};
