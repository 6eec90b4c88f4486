#pragma once
// CFleetsView: the fleets of the turn on show, one row per fleet of every
// race (fleets that were destroyed or merged left out), and the orders the
// player gives to marked fleets: regrouping in the fleet manipulations dialog,
// taking groups out of fleets by a criterion ("B"), destroying them ("K"),
// upgrading them one step ("X"), giving them away, and sending them through
// the star map. Lines go to the game's order writer. Their groups also go to
// the battle simulator's sides (the document's, under their lock). UI thread only.
#include <QMessageBox>
#include <functional>
#include <optional>

#include "client/foundation/ViewIds.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class QDialog;
class QMenu;

class CFleetsView : public CObjectTableView {
    Q_OBJECT
public:
    static constexpr int32_t kTableId = VIEWID::Fleets;
    enum ECommand : int {
        CMD_MANIPULATE = 184,
        CMD_SEND_ON_MAP = 185,
        CMD_TAKE_OUT_SLOWER = 33024,
        CMD_TAKE_OUT_UNARMED = 33025,
        CMD_TAKE_OUT_UNSHIELDED = 33026,
        CMD_TAKE_OUT_WEAK = 33027,
        CMD_TAKE_OUT_CARGO = 33028,
        CMD_TAKE_OUT_SLOWEST = 33029,
        CMD_DISSOLVE = 33030,
        CMD_DESTROY = 33032,
        CMD_UPGRADE_STEP = 33033,
        CMD_GIFT = 33037,
        // The battle simulator: one side per owner race, side i of the sides menu, no sides at all.
        CMD_SIMULATOR_BY_RACE = 32974,
        CMD_CLEAR_SIMULATOR = 32975,
        CMD_FIRST_SIDE = 6144,
        CMD_LAST_SIDE = 6399,
    };

    CFleetsView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = kTableId, QWidget* parent = nullptr);
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId = kTableId);
    // One row per fleet of every race of the turn (fleets gone or merged left out).
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // ---- hooks (tests answer them; a missing hook: the command does nothing) -------------------
    void SetDialogRunner(std::function<bool(QDialog&)> run) { m_runDialog = std::move(run); }
    using Question = std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons,
                                                               QMessageBox::StandardButton defaultButton)>;
    void SetQuestion(Question ask) { m_ask = std::move(ask); }
    // A real number asked with a prompt (string id) and a start value; none on Cancel.
    void SetNumberInput(std::function<std::optional<float>(int prompt, float start)> ask) {
        m_askNumber = std::move(ask);
    }
    // The star map takes fleet names to send; false when it takes none.
    void SetSendOnMap(std::function<bool(const std::vector<std::u16string>& fleets)> send) {
        m_sendOnMap = std::move(send);
    }
    // The document's simulator sides changed (side: the side that took the
    // groups, -1 several or none; cleared: every side went).
    void SetSimulatorChanged(std::function<void(int side, bool cleared)> changed) {
        m_simulatorChanged = std::move(changed);
    }
    // The star map centres on a planet ("#" and its number).
    void SetMapSearch(std::function<void(const QString&)> search) { m_mapSearch = std::move(search); }
    // Whether a window under dragged fleets is a star map: sameDocument, of this game;
    // insideMap, the point lies on its picture.
    using MapTarget = std::function<bool(QWidget*, const QPoint&, bool& sameDocument, bool& insideMap)>;
    void SetMapTarget(MapTarget target) { m_mapTarget = std::move(target); }

    // Fleets may be dragged; the map of their game takes them beside its picture and
    // refuses them on it (they are sent by their command), another game's map refuses them.
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override;

    // The marked fleets (with their groups) read from the turn of the rows.
    std::vector<DROP::S_DROPFLEET> CollectMarkedFleets(S_GAMEKEY& key, uint32_t& options);
    // Which commands the marked fleets allow.
    std::map<int, bool> Enabling();
    bool BuildMenu(QMenu& menu) override;
    // Runs a command; answers the order text it handed to the game (empty: none).
    std::u16string RunCommand(int command);

    // The lines of the take-out commands (B), in the order the commands give them; limit: the entered value.
    static std::u16string TakeOutLines(int command, const std::vector<DROP::S_DROPFLEET>& fleets, float limit = 0);
    // One upgrade step per group ("X %d %s %d %.02f", or "X %d ALL" when no block can be raised).
    static std::u16string UpgradeStepLines(const std::vector<DROP::S_DROPFLEET>& fleets);

protected:
    void RunMenuCommand(int command) override { RunCommand(command); }
    void OnActivateRows(const TableRows& marked, const S_GAMEKEY& key) override;

private:
    std::u16string Post(const S_GAMEKEY& key, const std::u16string& text);
    void Simulator(int command, const std::vector<DROP::S_DROPFLEET>& fleets);

    std::function<bool(QDialog&)> m_runDialog;
    Question m_ask;
    std::function<std::optional<float>(int, float)> m_askNumber;
    std::function<bool(const std::vector<std::u16string>&)> m_sendOnMap;
    std::function<void(const QString&)> m_mapSearch;
    MapTarget m_mapTarget;
    std::function<void(int, bool)> m_simulatorChanged;
};
