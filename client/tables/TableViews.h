#pragma once
// CTableViews: the program's open table views and the display options they
// show. Every open view of a table follows a sort, a filter, a column or a
// status bar change of another through it, and a change of the options
// refreshes every open view. The program owns one; the hosts of windows hand
// it to the views they make (HandTableViews), and a view joins it then. A view
// no host handed it is alone, with the options at their defaults.
//
// Lifetime: views leave it as they go; the views still in it when it goes are
// left alone. UI thread only.
#include <cstdint>
#include <set>
#include <vector>

class CDisplaySettings;
class CTableView;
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

private:
    std::set<CTableView*> m_views;
    S_TABLEDISPLAYOPTIONS m_options;
};

// Hands the open views to every table view in the window (the window itself included), which
// joins them, and to every tables container there, which hands them to the views it adds.
void HandTableViews(QWidget* window, CTableViews* views);
