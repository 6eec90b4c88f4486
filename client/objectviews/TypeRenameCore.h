#pragma once
// CTypeRenameCore: what the rename ship type dialog does without a window:
// one row per ship type to rename, the names it may take from the race's
// other types of exactly the same design, and the "T <name> <new name>" order
// lines of the rows whose new name differs from the old one. Plain values.
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"

class CTypeRenameCore {
public:
    // marked: the types to rename, in the caller's order; all: every ship type of the race.
    CTypeRenameCore(std::vector<DROP::S_DROPSHIPTYPE> marked, std::vector<DROP::S_DROPSHIPTYPE> all);

    size_t RowCount() const { return m_marked.size(); }
    const std::u16string& OldName(size_t row) const { return m_marked[row].name; }
    const std::u16string& NewName(size_t row) const { return m_newNames[row]; }
    // The typed name of the row; white space becomes "_" (an order word holds none).
    void SetNewName(size_t row, const std::u16string& name);
    // The names of the race's other types with the same drive, weapons,
    // shields, cargo and armament as the row's type, in the race's order.
    std::vector<std::u16string> Choices(size_t row) const;
    // "T <old> <new>\n" for each row with a new name that differs from its old one.
    std::u16string Orders() const;

    static bool SameDesign(const DROP::S_DROPSHIPTYPE& a, const DROP::S_DROPSHIPTYPE& b);

private:
    std::vector<DROP::S_DROPSHIPTYPE> m_marked;
    std::vector<DROP::S_DROPSHIPTYPE> m_all;
    std::vector<std::u16string> m_newNames;
};
