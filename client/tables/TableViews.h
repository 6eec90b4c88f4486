#pragma once
// CTableViews: the program's open table views, the display options they
// show and what their dialogs open and remember (the expression editors, the
// filters' history). Every open view of a table follows a sort, a filter, a
// column or a status bar change of another through it, and a change of the
// options refreshes every open view. The program owns one; the hosts of
// windows hand it to the views they make (HandTableViews), and a view joins it
// then. A view no host handed it is alone, with the options at their defaults,
// no expression editors and no history.
//
// Lifetime: views leave it as they go; the views still in it when it goes are
// left alone. UI thread only.
#include <cstdint>
#include <set>
#include <vector>

class CDisplaySettings;
class CInputHistory;
class CTableView;
struct S_TABLEEDITORS;
class QWidget;

// The display options of the program that the table views read.
struct S_TABLEDISPLAYOPTIONS {
    bool autoWidths = false;     // the columns that are not fixed follow the shown texts
    bool keepRowColors = false;  // marked rows keep their own text colour
    // The program's fonts and colours the views draw with (null: the built-in ones); they
    // outlive the views.
    const CDisplaySettings* display = nullptr;
};

class CTableViews {
public:
    CTableViews() = default;
    ~CTableViews();
    CTableViews(const CTableViews&) = delete;
    CTableViews& operator=(const CTableViews&) = delete;

    // A view joins or leaves (CTableView::SetTableViews and its destructor).
    void Add(CTableView& view) { m_views.insert(&view); }
    void Remove(CTableView& view) { m_views.erase(&view); }
    // The open views of the table.
    std::vector<CTableView*> OfTable(int32_t tableId) const;

    const S_TABLEDISPLAYOPTIONS& DisplayOptions() const { return m_options; }
    // Every open view shows the new options at once.
    void SetDisplayOptions(const S_TABLEDISPLAYOPTIONS& options);

    // The program's expression editors and the filters' history the views' dialogs use (null:
    // none); they outlive the open views.
    void SetEditors(const S_TABLEEDITORS* editors) { m_editors = editors; }
    const S_TABLEEDITORS* Editors() const { return m_editors; }
    void SetFilterHistory(CInputHistory* history) { m_history = history; }
    CInputHistory* FilterHistory() const { return m_history; }

private:
    std::set<CTableView*> m_views;
    S_TABLEDISPLAYOPTIONS m_options;
    const S_TABLEEDITORS* m_editors = nullptr;
    CInputHistory* m_history = nullptr;
};

// Hands the open views to every table view in the window (the window itself included), which
// joins them, and to every tables container there, which hands them to the views it adds.
void HandTableViews(QWidget* window, CTableViews* views);
