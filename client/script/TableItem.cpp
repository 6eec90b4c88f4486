#include "client/script/TableItem.h"

#include <sys/mman.h>

#include <QChar>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "client/script/NameTables.h"
#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"

namespace {
// Case-insensitive order of two texts: <0, 0, >0 for a before, equal, after b.
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t ca = a[i], cb = b[i];
        if (ca == cb) continue;
        char16_t la = QChar(ca).toLower().unicode();
        char16_t lb = QChar(cb).toLower().unicode();
        if (la != lb) return la < lb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int Sign(T v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Cells that lack a number for some row are compared by the sign of (b - a).
int TextOrder(S_TABLECELL& a, S_TABLECELL& b) {
    a.UpdateText();
    b.UpdateText();
    return Sign(CompareNoCase(b.m_text, a.m_text));
}

// The method name as scripts write it (lower case) or as the table holds it.
const NameTables::NameToCode::const_iterator FindMethod(const std::u16string& name) {
    const auto& methods = NameTables::TableRowMethods();
    auto it = methods.find(name);
    if (it == methods.end() && name == u"cell") it = methods.find(u"CELL");
    return it;
}
}  // namespace

// ---- row memory --------------------------------------------------------------------------

namespace {

constexpr size_t kAlign = 64;
constexpr size_t kFirstBlock = size_t(32) << 10;
constexpr size_t kLargestBlock = size_t(64) << 10;
// A block's count starts this high while the arena still cuts pieces from
// it, so frees on other threads cannot bring it to zero meanwhile; leaving
// the block takes back what its pieces did not use.
constexpr int64_t kOpenBlock = int64_t(1) << 48;

// What lies just before every piece: its block, or for a piece of its own
// the start of its heap allocation.
struct S_PIECE {
    CTableRowArena::S_BLOCK* block;
    void* base;
};

thread_local CTableRowArena* t_arena = nullptr;
std::atomic<int64_t> g_blocks{0};

char* AlignUp(char* p) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + kAlign - 1) & ~(kAlign - 1));
}

S_PIECE& PieceOf(void* p) { return static_cast<S_PIECE*>(p)[-1]; }

// A skew as pieces take it: below a line, and keeping the heap's alignment.
constexpr size_t kPieceAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kPieceAlign >= alignof(S_PIECE) && kAlign % kPieceAlign == 0);
size_t SkewOf(size_t skew) { return skew % kAlign / kPieceAlign * kPieceAlign; }
// Where a piece goes at or past from: its header below it, its byte at skew on a line start.
char* PlaceAt(char* from, size_t skew) { return AlignUp(from + sizeof(S_PIECE) + skew) - skew; }

}  // namespace

struct CTableRowArena::S_BLOCK {
    S_BLOCK(size_t bytes, bool pooled) : size(bytes), pooled(pooled) {}
    std::atomic<int64_t> count{kOpenBlock};
    size_t size;
    bool pooled;  // a block of the pool below, else of the heap
};

namespace {

// Blocks of the largest size are cut from regions of 2 MiB mapped apart from
// the heap, and the system is asked to back each region with one large page:
// a refill's rows spread over tens of MiB, and in pages of 4 KiB nearly every
// row it clears, fills, sorts or hands back needs an address translation of
// its own (a walk of the page tables, dear under a virtual machine) and
// costs a fault when first touched; in pages of 2 MiB a few dozen do.
//
// A block whose rows are all gone stays in the pool for the next refill:
// given back to the system, its pages would have to be faulted in again.
// Once more than kKeptBlocks blocks (64 MiB) are free, a region whose blocks
// are all free is given back.
constexpr size_t kRegion = size_t(2) << 20;
constexpr size_t kBlocksPerRegion = kRegion / kLargestBlock;
constexpr size_t kKeptBlocks = 1024;
static_assert(kRegion % kLargestBlock == 0);

class CBlockPool {
public:
    // A block of kLargestBlock bytes; null when no region can be mapped.
    void* Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty() && !MapRegion()) return nullptr;
        char* block = m_free.back();
        m_free.pop_back();
        --RegionOf(block).free;
        return block;
    }

    void Give(void* p) {
        char* block = static_cast<char*>(p);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(block);
        S_REGION& region = RegionOf(block);
        if (++region.free < kBlocksPerRegion || m_free.size() <= kKeptBlocks) return;
        char* const base = region.base;
        std::erase_if(m_free, [base](char* b) { return b >= base && b < base + kRegion; });
        std::erase_if(m_regions, [base](const S_REGION& r) { return r.base == base; });
        ::munmap(base, kRegion);
    }

    size_t Kept() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_free.size();
    }

    // Gives back every region whose blocks are all free.
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<char*> idle;
        for (const S_REGION& r : m_regions)
            if (r.free == kBlocksPerRegion) idle.push_back(r.base);
        if (idle.empty()) return;
        auto isIdle = [&idle](const char* p) {
            const auto base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kRegion - 1));
            return std::find(idle.begin(), idle.end(), base) != idle.end();
        };
        std::erase_if(m_free, isIdle);
        std::erase_if(m_regions, [&isIdle](const S_REGION& r) { return isIdle(r.base); });
        for (char* base : idle) ::munmap(base, kRegion);
    }

private:
    struct S_REGION {
        char* base;
        size_t free;
    };

    bool MapRegion() {
        // Twice the size, then cut to the aligned 2 MiB within.
        const size_t span = 2 * kRegion;
        void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        char* const start = static_cast<char*>(mapped);
        char* const base =
            reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kRegion - 1) & ~uintptr_t(kRegion - 1));
        if (base > start) ::munmap(start, size_t(base - start));
        if (base + kRegion < start + span) ::munmap(base + kRegion, size_t(start + span - (base + kRegion)));
        (void)::madvise(base, kRegion, MADV_HUGEPAGE);
        m_regions.push_back(S_REGION{base, kBlocksPerRegion});
        // The lowest block is taken first: a refill goes up through the region.
        for (size_t i = kBlocksPerRegion; i-- > 0;) m_free.push_back(base + i * kLargestBlock);
        return true;
    }

    S_REGION& RegionOf(const char* block) {
        const auto base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kRegion - 1));
        for (S_REGION& r : m_regions)
            if (r.base == base) return r;
        std::abort();  // not a block of this pool
    }

    std::mutex m_mutex;
    std::vector<char*> m_free;  // the next one last
    std::vector<S_REGION> m_regions;
};

// Never destroyed: rows may be freed by static objects at exit.
CBlockPool& BlockPool() {
    static CBlockPool* pool = new CBlockPool;
    return *pool;
}

void FreeBlock(CTableRowArena::S_BLOCK* block) {
    g_blocks.fetch_sub(1, std::memory_order_relaxed);
    const bool pooled = block->pooled;
    block->~S_BLOCK();
    if (pooled)
        BlockPool().Give(block);
    else
        ::operator delete(static_cast<void*>(block));
}

// Drops n references to the block, freeing it with the last one.
void ReleaseBlock(CTableRowArena::S_BLOCK* block, int64_t n) {
    if (block->count.fetch_sub(n, std::memory_order_acq_rel) == n) FreeBlock(block);
}

}  // namespace

void* TableMemory::Allocate(size_t bytes, size_t skew) {
    skew = SkewOf(skew);
    if (CTableRowArena* arena = CTableRowArena::Current())
        if (void* p = arena->Take(bytes, skew)) return p;
    if (bytes > size_t(-1) - 2 * kAlign) throw std::bad_alloc();
    // The header and the skew fit below the first line start past them.
    char* base = static_cast<char*>(::operator new(bytes + kAlign + sizeof(S_PIECE)));
    char* p = PlaceAt(base, skew);
    PieceOf(p) = S_PIECE{nullptr, base};
    return p;
}

void TableMemory::Free(void* p) noexcept {
    if (!p) return;
    const S_PIECE piece = PieceOf(p);
    if (piece.block)
        ReleaseBlock(piece.block, 1);
    else
        ::operator delete(piece.base);
}

CTableRowArena::CTableRowArena() : m_previous(t_arena), m_nextSize(kFirstBlock) { t_arena = this; }

CTableRowArena::~CTableRowArena() {
    Retire();
    t_arena = m_previous;
}

CTableRowArena* CTableRowArena::Current() { return t_arena; }

int64_t CTableRowArena::BlocksInUse() { return g_blocks.load(std::memory_order_relaxed); }

int64_t CTableRowArena::BlocksKept() { return int64_t(BlockPool().Kept()); }

void CTableRowArena::ReleaseKept() { BlockPool().Release(); }

void* CTableRowArena::Take(size_t bytes, size_t skew) {
    if (bytes > kLargestBlock / 4) return nullptr;
    skew = SkewOf(skew);
    char* p = m_block ? PlaceAt(m_cursor, skew) : nullptr;
    if (!p || p > m_end || bytes > size_t(m_end - p)) {
        Retire();
        const size_t size = std::max(m_nextSize, bytes + sizeof(S_BLOCK) + sizeof(S_PIECE) + kAlign);
        m_nextSize = std::min(m_nextSize * 2, kLargestBlock);
        // Pieces are aligned as they are cut: the block itself needs no alignment.
        char* start = size == kLargestBlock ? static_cast<char*>(BlockPool().Take()) : nullptr;
        const bool pooled = start != nullptr;
        if (!start) start = static_cast<char*>(::operator new(size));
        m_block = new (start) S_BLOCK(size, pooled);
        g_blocks.fetch_add(1, std::memory_order_relaxed);
        m_cursor = start + sizeof(S_BLOCK);
        m_end = start + size;
        m_given = 0;
        p = PlaceAt(m_cursor, skew);
    }
    PieceOf(p) = S_PIECE{m_block, nullptr};
    m_cursor = p + bytes;
    ++m_given;
    return p;
}

void CTableRowArena::Retire() {
    if (!m_block) return;
    ReleaseBlock(std::exchange(m_block, nullptr), kOpenBlock - m_given);
    m_cursor = m_end = nullptr;
}

// ---- row ---------------------------------------------------------------------------------------

S_TABLECELL& CTableItem::GrowCell(int index) {
    if (index < 0) {
        m_cells.emplace_back();
        return m_cells.back();
    }
    if (size_t(index) >= m_cells.size()) m_cells.resize(size_t(index) + 1);
    return m_cells[size_t(index)];
}

int CTableItem::Compare(int column, CTableItem& other, bool invert) {
    if ((m_important != 0) != (other.m_important != 0)) return other.m_important ? 1 : -1;
    if (column < 0 || size_t(column) >= m_cells.size() || size_t(column) >= other.m_cells.size()) return 0;
    S_TABLECELL& a = m_cells[size_t(column)];
    S_TABLECELL& b = other.m_cells[size_t(column)];
    int result = 0;
    if (a.m_kind != b.m_kind) {
        if (a.m_kind == S_TABLECELL::CK_DATETIME) {
            b.UpdateText();
            if (b.m_text.empty()) return invert ? 1 : -1;
            result = TextOrder(a, b);
        } else if (b.m_kind == S_TABLECELL::CK_DATETIME) {
            a.UpdateText();
            if (a.m_text.empty()) return invert ? -1 : 1;
            result = TextOrder(a, b);
        } else if (a.m_kind != S_TABLECELL::CK_TEXT && b.m_kind != S_TABLECELL::CK_TEXT) {
            result = Sign(double(b.m_float) - double(a.m_float));
        } else {
            result = TextOrder(a, b);
        }
    } else {
        switch (a.m_kind) {
            case S_TABLECELL::CK_EMPTY:
                result = 0;
                break;
            case S_TABLECELL::CK_TEXT:
                result = TextOrder(a, b);
                break;
            case S_TABLECELL::CK_INT:
                result = Sign(int64_t(b.m_int) - int64_t(a.m_int));
                break;
            case S_TABLECELL::CK_FLOAT:
                result = Sign(double(b.m_float) - double(a.m_float));
                break;
            case S_TABLECELL::CK_DATETIME:
                result = b.m_time > a.m_time ? 1 : (b.m_time < a.m_time ? -1 : 0);
                break;
            default:
                result = TextOrder(a, b);
                break;
        }
    }
    return invert ? -result : result;
}

void CTableItem::GetMembers(S_VARIABLE& result) {
    result = S_VARIABLE(VK_ARRAY);
    result.GetElements() = {u"size", u"is_selected", u"is_important", u"appendix"};
}

void CTableItem::GetMethods(S_VARIABLE& result) {
    result = S_VARIABLE(VK_ARRAY);
    auto& e = result.GetElements();
    e.clear();
    for (const auto& [name, code] : NameTables::TableRowMethods())
        e.push_back(MethodSignature(name, NameTables::TableRowMethodParams().at(code)));
}

void CTableItem::GetMember(S_VARIABLE& result, const std::u16string& name) {
    const auto& members = NameTables::TableRowMembers();
    auto it = members.find(name);
    if (it == members.end()) throw CPostfixProcException(ScriptErrors::kInvalidMember);
    switch (it->second) {
        case 0:
            result = S_VARIABLE(float(m_cells.size()));
            break;
        case 1:
            result = S_VARIABLE(float(m_selected));
            break;
        case 2:
            result = S_VARIABLE(float(m_important));
            break;
        case 3:
            result = S_VARIABLE(m_appendix);
            break;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

void CTableItem::CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) {
    auto it = FindMethod(name);
    if (it == NameTables::TableRowMethods().end()) throw CPostfixProcException(ScriptErrors::kInvalidMethod);
    if (int(args.size()) != NameTables::TableRowMethodParams().at(it->second))
        throw CPostfixProcException(ScriptErrors::kInvalidParamCount);
    switch (it->second) {
        case 0:
            GetItem(result, args[0]);
            break;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

int CTableItem::GetMethodParamCount(const std::u16string& name) {
    auto it = FindMethod(name);
    if (it == NameTables::TableRowMethods().end()) throw CPostfixProcException(ScriptErrors::kInvalidMethod);
    return NameTables::TableRowMethodParams().at(it->second);
}

void CTableItem::GetItem(S_VARIABLE& result, S_VARIABLE& index) {
    if (m_cells.empty()) {
        result = S_VARIABLE(0.0f);
        return;
    }
    const int count = int(m_cells.size());
    int n = ScriptNumber::RoundAddHalf(double(index.GetNumber()));
    if (n < 0 || n > count) n = count;
    result = S_VARIABLE(m_cells[size_t(n > 0 ? n - 1 : 0)]);
}
