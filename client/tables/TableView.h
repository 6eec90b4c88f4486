#pragma once
// CTableView: the owner-drawn grid of one report table over a
// CTableViewState. It draws the column captions with the sort arrows (red for
// the first key, blue for the second), the rows (zebra, marked rows, the
// cells' own colours), the totals row and the status bar. A double click on a
// caption sorts (Shift: the second key); every open view of the same table
// adopts the new keys and asks for a view pass. UI thread only.
#include <QWidget>
#include <functional>

#include "client/tables/TableViewState.h"

class CTableView : public QWidget {
    Q_OBJECT
public:
    CTableView(int32_t tableId, TABLE_RASTERIZATOR::FillRoutine fill, QWidget* parent = nullptr);
    ~CTableView() override;

    CTableViewState& State() { return m_state; }
    // Called when the view needs a view pass of its rows (the document's RequestTableReload).
    void SetViewPassRequest(std::function<void(CTableView&)> request) { m_requestPass = std::move(request); }

    // The fill cycle's hand-overs (the document's UI side calls them on the UI thread).
    void TakeTableData(const TableDataPtr& data) { m_state.TakeTableData(data); }
    void TakeViewData(const TableViewDataPtr& data);
    // The same in the document's terms (IDocumentUi): a fill context of this
    // view appended to the job's list, its output taken; a view pass stored
    // under this view's window, its result taken.
    void AddTableTask(TableTaskList& tasks);
    void TakeTaskOutput(const AUTO::CSmartPtr<CTableTask>& task);
    void AddReloadJob(ReloadJobMap& jobs);
    void TakeReloadOutput(const AUTO::CSmartPtr<CReloadJob>& job);

    int RowHeight() const;
    int HeaderHeight() const;
    // The cell index of the column whose caption lies under x, -1 when none.
    int ColumnAt(int x) const;
    void SetStatusBarShown(bool shown);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SortChanged();
    void ApplyPendingSelection();

    CTableViewState m_state;
    std::function<void(CTableView&)> m_requestPass;
    bool m_statusBar = true;
};
