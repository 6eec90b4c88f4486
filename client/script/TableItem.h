#pragma once
// CTableItem: one table row, holding the cells of one game object, and at the
// same time a script object. Rows travel between threads in
// AUTO::CSmartPtr<CTableItem> (made with CreateNew); the filling thread writes
// a row, and once published it is only read (the view may still set the
// selected flag and its own cells).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/GameKey.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/TableCell.h"

// Memory of table rows and of their cells. A refill makes tens of thousands
// of rows at once and the view drops them all at once: while a
// CTableRowArena is active on a thread, the rows and cell arrays made on that
// thread are cut one after another from large blocks instead of being asked
// of the heap one by one; elsewhere they come from the heap as usual. Either
// way each piece is freed on its own, on any thread (rows outlive the refill
// that made them and travel to the views): a block is given back once the
// arena has moved past it and its last piece is freed.
namespace TableMemory {
// The byte at skew (a multiple of 16 below 64: a piece keeps the heap's
// alignment) of the piece starts a cache line; with skew 0 a cell array
// starts on one.
void* Allocate(size_t bytes, size_t skew = 0);
void Free(void* pointer) noexcept;
}  // namespace TableMemory

class CTableRowArena {
public:
    // Active on this thread until destroyed (arenas nest: the one made last wins).
    CTableRowArena();
    ~CTableRowArena();
    CTableRowArena(const CTableRowArena&) = delete;
    CTableRowArena& operator=(const CTableRowArena&) = delete;

    struct S_BLOCK;
    // The arena of this thread, or null.
    static CTableRowArena* Current();
    // A piece of the current block, its byte at skew on a line start (see
    // TableMemory::Allocate); null when the piece is too large for a block.
    void* Take(size_t bytes, size_t skew = 0);
    // Blocks of all arenas not given back yet (an arena's current block, and
    // blocks still holding rows).
    static int64_t BlocksInUse();
    // Blocks kept for the next refills (all their rows gone); at most 64 MiB
    // of them stay, the rest goes back to the system.
    static int64_t BlocksKept();
    // Gives the kept blocks back to the system (those whose memory holds no
    // row at all): once a game closes, nothing may refill tables that large soon.
    static void ReleaseKept();

private:
    void Retire();
    CTableRowArena* m_previous;
    S_BLOCK* m_block = nullptr;
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    int64_t m_given = 0;  // pieces of the current block handed out
    size_t m_nextSize;
};

// The cells' allocator: every array through TableMemory. Stateless, so
// arrays move and swap between rows as with the plain allocator.
template <typename T>
struct CTableCellAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    CTableCellAllocator() = default;
    template <typename U>
    CTableCellAllocator(const CTableCellAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(TableMemory::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { TableMemory::Free(p); }
    template <typename U>
    friend bool operator==(const CTableCellAllocator&, const CTableCellAllocator<U>&) {
        return true;
    }
};

using TableCells = std::vector<S_TABLECELL, CTableCellAllocator<S_TABLECELL>>;

// Aligned to 16, the heap's alignment: the array form's count before a row
// then takes 16 bytes, so that the piece that puts the row on a line start
// keeps that alignment (see operator new[]).
class alignas(16) CTableItem : public S_STORAGELINK,
                               public S_COORDINATE,
                               public S_TABLEELEMCOLOR,
                               public IObjectsAccess {
public:
    CTableItem() = default;
    CTableItem(const CTableItem&) = default;
    CTableItem& operator=(const CTableItem&) = default;

    // Rows are made through TableMemory (see above), also in the array form
    // the program's shared pointer uses. The array form puts its element
    // count before the row (what bytes holds beyond whole rows): the row
    // itself starts a cache line, so that its cell array's pointers lie in
    // one line, and its cells, cut right after it, start two lines on, next
    // to that line (a filter reads it and the cells after it, nothing else).
    static void* operator new(size_t bytes) { return TableMemory::Allocate(bytes); }
    static void* operator new[](size_t bytes) { return TableMemory::Allocate(bytes, bytes % sizeof(CTableItem)); }
    static void operator delete(void* p) noexcept { TableMemory::Free(p); }
    static void operator delete[](void* p) noexcept { TableMemory::Free(p); }

    // index >= 0: that cell, growing the row with new cells when it is shorter;
    // a negative index appends one new cell.
    S_TABLECELL& GetCell(int index) {
        if (index >= 0 && size_t(index) < m_cells.size()) return m_cells[size_t(index)];
        return GrowCell(index);
    }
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

    // The text first: the cell array's pointers then lie in the row's second
    // cache line, whole, and end it with the two flags.
    std::u16string m_appendix;
    TableCells m_cells;
    int32_t m_selected = 0;
    int32_t m_important = 0;

private:
    S_TABLECELL& GrowCell(int index);
};

// Fetches, ahead of a walk over rows in their order, what reading the cells
// of those columns of later rows will need. A row is reached through the
// pointer the list holds, then its cells (and a long text through its cell):
// each is fetched rows ahead, the farther the earlier it comes in that
// chain, so that a walk calling this before reading row i of [0, end) rarely
// waits on memory. Forced inline: out of line, the compiler takes a function
// that only prefetches for one without effect and drops its calls.
[[gnu::always_inline]] inline void FetchRowsAhead(const AUTO::CSmartPtr<CTableItem>* rows, size_t i, size_t end,
                                                  const int32_t* columns, size_t count) {
    constexpr size_t kRowAhead = 32, kCellsAhead = 16, kTextAhead = 8;
    if (i + kRowAhead < end)
        if (const CTableItem* ahead = rows[i + kRowAhead].Get()) __builtin_prefetch(&ahead->m_cells);
    if (i + kCellsAhead < end)
        if (const CTableItem* ahead = rows[i + kCellsAhead].Get())
            for (size_t k = 0; k < count; ++k)
                if (size_t(columns[k]) < ahead->m_cells.size())
                    __builtin_prefetch(reinterpret_cast<const char*>(&ahead->m_cells[size_t(columns[k])]) +
                                       S_TABLECELL::kFetchOffset);
    if (i + kTextAhead < end)
        if (const CTableItem* ahead = rows[i + kTextAhead].Get())
            for (size_t k = 0; k < count; ++k)
                if (size_t(columns[k]) < ahead->m_cells.size()) {
                    const S_TABLECELL& cell = ahead->m_cells[size_t(columns[k])];
                    if (cell.m_kind == S_TABLECELL::CK_TEXT) __builtin_prefetch(cell.m_text.data());
                }
}
