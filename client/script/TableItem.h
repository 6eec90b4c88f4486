#pragma once
// CTableItem: one table row, holding the cells of one game object, and at the
// same time a script object. Rows travel between threads in
// AUTO::CSmartPtr<CTableItem> (made with CreateNew); the filling thread writes
// a row, and once published it is only read (the view may still set the
// selected flag and its own cells).
#include <string>
#include <vector>

#include "client/script/GameKey.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/TableCell.h"

class CTableItem : public S_STORAGELINK, public S_COORDINATE, public S_TABLEELEMCOLOR, public IObjectsAccess {
public:
    CTableItem() = default;
    CTableItem(const CTableItem&) = default;
    CTableItem& operator=(const CTableItem&) = default;

    // index >= 0: that cell, growing the row with new cells when it is shorter;
    // a negative index appends one new cell.
    S_TABLECELL& GetCell(int index);
    // -1, 0 or 1 for the order of this row against another on one column:
    // important rows first whatever the direction; a column one row lacks
    // compares equal; otherwise larger values first, smaller first when inverted.
    int Compare(int column, CTableItem& other, bool invert);

    // Script object: members "size", "is_selected", "is_important",
    // "appendix"; method "CELL" (also "cell") with one argument; indexing by
    // position reads cells.
    void GetMembers(S_VARIABLE& result) override;
    void GetMethods(S_VARIABLE& result) override;
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;
    void CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) override;
    int GetMethodParamCount(const std::u16string& name) override;
    // Index rounded by adding 0.5; 0 and 1 give the first cell, beyond the
    // end or negative the last. A row without cells gives the number 0.
    void GetItem(S_VARIABLE& result, S_VARIABLE& index) override;

    std::vector<S_TABLECELL> m_cells;
    int32_t m_selected = 0;
    int32_t m_important = 0;
    std::u16string m_appendix;
};
