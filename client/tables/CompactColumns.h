#pragma once
// CCompactColumns: the cells a refill's filters read, copied column by column
// into a compact form the first time a view pass filters on them, so that
// later passes over the same rows (the user editing a filter, another view of
// the same table) read a few bytes a row instead of walking every row's cells.
// With them the sums of the cells, which the refill makes as it goes.
//
// A refill's rows are not written once handed to views; a view that changes a
// cell in place (a check cell) drops the copies (Drop). A copy is made again
// whenever the rows it was made from are no longer the table's rows.
// Threads: any number of view passes may ask at once.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/DirectProgram.h"
#include "client/script/TableItem.h"

class CCompactColumns {
public:
    using Rows = std::vector<AUTO::CSmartPtr<CTableItem>>;

    struct S_COLUMN {
        std::vector<CDirectProgram::CompactCell> cells;  // CDirectProgram::ReadCell's value of each row
        std::u16string texts;                            // the texts of the cells, one after another
        const void* rows = nullptr;                      // the rows it was made from
        size_t count = 0;
        CDirectProgram::CompactColumn View() const { return {cells.data(), texts.data()}; }
    };
    struct S_PRESENCE {
        std::vector<uint8_t> present;  // 1: the row is there (an empty pointer never passes a filter)
        const void* rows = nullptr;
        size_t count = 0;
    };

    // The columns of the cell indexes over the rows, in their order; those
    // not made yet are made now, in one walk over the rows.
    std::vector<std::shared_ptr<const S_COLUMN>> Columns(const Rows& rows, const std::vector<int32_t>& indexes);
    // Which rows are there; made with the columns when they are made.
    std::shared_ptr<const S_PRESENCE> Presence(const Rows& rows);
    // The sums of the float values of cell positions over the rows, in their
    // order (a row lacking the position adds nothing): the refill adds each
    // row in while its cells are still at hand, so that a totals row over all
    // the rows needs no walk over them. Only the positions the totals row
    // sums are summed (summed[i] != 0); the others read 0.
    struct S_SUMS {
        std::vector<double> values;
        std::vector<uint8_t> summed;
        bool Has(int32_t cell) const { return cell >= 0 && size_t(cell) < summed.size() && summed[size_t(cell)]; }
    };
    void SetSums(const Rows& rows, std::vector<double> sums, std::vector<uint8_t> summed);
    // The sums when they were made over these rows, else null.
    std::shared_ptr<const S_SUMS> Sums(const Rows& rows);
    // Forgets every copy: a row's cell was changed in place.
    void Drop();

private:
    std::vector<std::shared_ptr<const S_COLUMN>> Current(const std::vector<int32_t>& indexes);

    std::mutex m_mutex;
    std::map<int32_t, std::shared_ptr<const S_COLUMN>> m_columns;
    std::shared_ptr<const S_PRESENCE> m_presence;
    std::shared_ptr<const S_SUMS> m_sums;
    const void* m_sumsRows = nullptr;
    size_t m_sumsCount = 0;
};

// The copies of one S_TABLEDATA. A copy of the record starts with none of
// its own: its rows may change apart from the original's.
struct S_COMPACTCOLUMNS {
    S_COMPACTCOLUMNS() = default;
    S_COMPACTCOLUMNS(const S_COMPACTCOLUMNS&) {}
    S_COMPACTCOLUMNS& operator=(const S_COMPACTCOLUMNS&) {
        columns = std::make_shared<CCompactColumns>();
        return *this;
    }
    std::shared_ptr<CCompactColumns> columns = std::make_shared<CCompactColumns>();
};
