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
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/DirectProgram.h"
#include "client/script/TableItem.h"
#include "platform/Memory.h"

// An array of plain values that a table's size makes large: its memory comes
// in large pages and grows without copying (see Memory::CLargeBuffer), since
// a first pass over a million rows would otherwise spend most of its time
// faulting in fresh pages and copying texts as the array doubles.
template <typename T>
class CCompactArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Room for n values; n becomes the size, the values unspecified.
    void Resize(size_t n) {
        Room(n);
        m_size = n;
    }
    // Room for n values in all before more are appended.
    void Room(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        m_buffer.Reserve(n * sizeof(T));
    }
    void Append(const T* values, size_t n) {
        if (n > Capacity() - m_size) Room(std::max(m_size + n, 2 * Capacity()));
        if (n) std::memcpy(Data() + m_size, values, n * sizeof(T));
        m_size += n;
    }
    T* Data() { return static_cast<T*>(m_buffer.Data()); }
    const T* Data() const { return static_cast<const T*>(m_buffer.Data()); }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_buffer.Capacity() / sizeof(T); }
    T& operator[](size_t i) { return Data()[i]; }
    const T& operator[](size_t i) const { return Data()[i]; }

private:
    Memory::CLargeBuffer m_buffer;
    size_t m_size = 0;
};

class CCompactColumns {
public:
    using Rows = std::vector<AUTO::CSmartPtr<CTableItem>>;

    struct S_COLUMN {
        CCompactArray<CDirectProgram::CompactCell> cells;  // CDirectProgram::ReadCell's value of each row
        CCompactArray<char16_t> texts;                     // the texts of the cells, one after another
        const void* rows = nullptr;                        // the rows it was made from
        size_t count = 0;
        CDirectProgram::CompactColumn View() const { return {cells.Data(), texts.Data()}; }
    };
    struct S_PRESENCE {
        CCompactArray<uint8_t> present;  // 1: the row is there (an empty pointer never passes a filter)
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
    // Reads the rows into the columns of the cell indexes missing (made[k]
    // for missing[k]) and marks the rows there in present (when not null).
    static void Walk(const Rows& rows, const std::vector<int32_t>& missing,
                     const std::vector<std::shared_ptr<S_COLUMN>>& made, uint8_t* present);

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
