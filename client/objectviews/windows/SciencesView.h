#pragma once
// CSciencesView: the sciences table (view id VIEWID::Sciences) in a window, over
// CSciencesTable, with the default mode. Commands: delete the marked
// sciences (186) and those not in use (33005) with "H" lines after a
// question, and a new science (187) through CScienceNew. Sciences may be
// dragged onto the star map of the same game, which takes them and does
// nothing with them. UI thread only.
#include <functional>

#include "client/foundation/ViewIds.h"
#include "client/objectviews/windows/SciencesTable.h"
#include "client/tables/ObjectTableView.h"

class CGameParts;
class CScienceNew;
class QMenu;

class CSciencesView : public CObjectTableView {
    Q_OBJECT
public:
    CSciencesView(CTableCatalog& catalog, CGameParts* document, int32_t tableId = CSciencesTable::kTableId,
                  QWidget* parent = nullptr);
    static CViewTablesContainer::ViewFactory Factory(CTableCatalog& catalog, CGameParts* document);

    // The document of the star map a window is (null: none).
    void SetMapDocument(std::function<CGameParts*(QWidget*)> map) { m_mapDocument = std::move(map); }
    void SetNewScienceRunner(std::function<bool(CScienceNew&)> run) { m_runNew = std::move(run); }
    void SetInform(std::function<void(const QString&)> inform) { m_inform = std::move(inform); }

    bool BuildMenu(QMenu& menu) override;
    void RunCommand(int command);
    std::u16string DeleteMarked();
    std::u16string DeleteUnused();
    std::u16string NewScience();

protected:
    void RunMenuCommand(int command) override { RunCommand(command); }
    bool CanDragRows() const override { return true; }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override;
    void DropRows(QWidget*, const S_MARKEDROWS&) override {}

private:
    std::u16string Delete(const CSciencesTable::S_DELETEPLAN& plan);

    std::function<CGameParts*(QWidget*)> m_mapDocument;
    std::function<bool(CScienceNew&)> m_runNew;
    std::function<void(const QString&)> m_inform;
};
