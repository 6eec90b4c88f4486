#pragma once
// CTreatiesTable: the treaties the player records between races in the game
// document, without a window: the default columns, the fill routine (one row
// per treaty of the document's list, not tied to a turn), which commands the
// marked rows allow, and the commands themselves: new, edit, delete, sign,
// break and close. A treaty only moves forward: new -> signed -> broken, and
// new or signed -> closed.
//
// The fill routine runs on the document's worker and reads a copy of the
// list; the commands run on the user-interface thread and change the
// document's list through its own calls, then ask for a refill.
#include <QString>
#include <functional>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/TableFill.h"
#include "client/tables/sections/TreatiesEditor.h"

class CGameParts;

class CTreatiesTable {
public:
    static constexpr int32_t kTableId = VIEWID::Treaties;
    // Commands of the table's menu.
    static constexpr int kNew = 32904, kDelete = 32905, kSign = 32910, kBreak = 32907, kClose = 32908, kEdit = 32911;
    // "%d": how many treaties are to be deleted.
    static constexpr int kDeleteQuestion = STRID::DeleteTreatiesQuestion;
    // Column ids.
    static constexpr int kFirstTurnColumn = COLUMNID::FromTurn, kLastTurnColumn = COLUMNID::Turn,
                         kCreatedColumn = COLUMNID::Created, kSignedColumn = COLUMNID::Signed,
                         kEndedColumn = COLUMNID::Closed, kFirstRaceColumn = COLUMNID::FromRace,
                         kSecondRaceColumn = COLUMNID::ToRace, kTextColumn = COLUMNID::Description,
                         kStateColumn = COLUMNID::Status;

    static CTableHeader DefaultColumns();
    // Puts the default columns in place when the application holds none for the table.
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId = kTableId);

    // The row of one treaty: its link is (the treaty's id, 0); the columns
    // the set lacks are skipped.
    static void FillTreatyRow(const S_TREATY& treaty, CTableItem& row, const CTableHeader& header);
    static QString StateText(int32_t state);
    // The treaty id a row shows.
    static uint32_t TreatyId(const CTableItem& row) { return uint32_t(row.page); }
    // Reads the document's list (a copy) on every fill. The document outlives its views.
    static TABLE_RASTERIZATOR::FillRoutine FillRoutine(CGameParts* document);

    // Whether a command may run for the states of the marked treaties (0 for
    // an id the document no longer holds).
    static bool IsEnabled(int command, const std::vector<int>& markedStates);

    using Question = std::function<EAnswer(int textId, const QString& text)>;
    // Shows the treaty dialog over the form; true on OK.
    using Editor = std::function<bool(CTreatyForm& form)>;

    // refill: asks for the view's own refill after every command.
    CTreatiesTable(CGameParts& document, std::function<void()> refill);

    std::vector<int> States(const TableRows& marked) const;
    // Runs a command on the marked rows; false when the marked rows do not
    // allow it (nothing changes then).
    bool Execute(int command, const TableRows& marked, const Question& ask, const Editor& edit);

    // The commands one by one (Execute checks first that they are allowed).
    // New and edit need the document's current turn database for the race
    // names; without it no dialog opens.
    bool NewTreaty(const Editor& edit);
    bool EditTreaty(uint32_t id, const Editor& edit);
    // One question for all marked rows (No by default); removes only on Yes.
    bool DeleteTreaties(const std::vector<uint32_t>& ids, const Question& ask);
    void SignTreaties(const std::vector<uint32_t>& ids);
    void BreakTreaties(const std::vector<uint32_t>& ids);
    // A broken or closed treaty stays as it is; a new one gets its signed and
    // ended times now, a signed one its ended time; all become closed. The
    // document is marked modified in every case.
    void CloseTreaties(const std::vector<uint32_t>& ids);

private:
    bool OpenEditor(const S_TREATY& treaty, bool edit, const Editor& editor);

    CGameParts& m_document;
    std::function<void()> m_refill;
};
