#include "client/script/DirectProgram.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "client/script/ScriptNumber.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableItem.h"

namespace {

using Value = CDirectProgram::Value;
using Node = CDirectProgram::Node;

// Deeper trees run on the general evaluator (the direct one recurses).
constexpr int kMaxTreeDepth = 64;

// The general evaluator's number of a value: a text reads as its leading number.
inline float NumberOf(const Value& v) {
    return v.text ? float(ScriptNumber::WToF(std::u16string_view(v.text, v.length))) : v.number;
}

inline void SetNumber(Value& v, float n) {
    v.text = nullptr;
    v.number = n;
}

// A column the row does not have reads as the number 0.
inline bool ReadColumn(const CTableItem* row, int32_t index, Value& v) {
    return CDirectProgram::ReadCell(row, index, v);
}

// -1, 0, 1, or 2 for a NaN (only unequal); false when the general evaluator
// would compare a number's formatted text.
inline bool Compare(const Value& l, const Value& r, int& c) {
    if (!l.text && !r.text) {
        const float a = l.number, b = r.number;
        c = a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
        return true;
    }
    if (!l.text || !r.text) return false;
    const int t = std::u16string_view(l.text, l.length).compare(std::u16string_view(r.text, r.length));
    c = t < 0 ? -1 : (t > 0 ? 1 : 0);
    return true;
}

using Operand = CDirectProgram::Operand;
using Term = CDirectProgram::Term;

// The operands that are literals, read the same whatever the rows are kept in; false for a column.
inline bool FetchLiteral(const Operand& o, Value& v) {
    switch (o.kind) {
        case Operand::NUMBER:
            SetNumber(v, o.number);
            return true;
        case Operand::TEXT:
            v.text = o.text;
            v.length = o.length;
            return true;
        default:
            return false;
    }
}

[[gnu::always_inline]] inline bool Fetch(const Operand& o, const S_TABLECELL* cells, size_t size, Value& v) {
    switch (o.kind) {
        case Operand::NUMBER:
        case Operand::TEXT:
            return FetchLiteral(o, v);
        case Operand::COLUMN:
            return CDirectProgram::ReadCellOf(cells, size, o.index, v);
        case Operand::LEN_COLUMN:
            if (!CDirectProgram::ReadCellOf(cells, size, o.index, v) || !v.text) return false;
            SetNumber(v, float(v.length));
            return true;
    }
    return false;
}

template <CDirectProgram::Kind K>
inline bool Decide(int c) {
    switch (K) {
        case CDirectProgram::EQ:
            return c == 0;
        case CDirectProgram::NE:
            return c != 0;
        case CDirectProgram::GE:
            return c == 0 || c == 1;
        case CDirectProgram::LE:
            return c == 0 || c == -1;
        case CDirectProgram::LT:
            return c == -1;
        default:
            return c == 1;
    }
}

// The comparison K of two numbers as Decide<K> takes Compare's answer (a
// NaN is only unequal), without a branch on either.
template <CDirectProgram::Kind K>
[[gnu::always_inline]] inline bool DecideNumbers(float a, float b) {
    switch (K) {
        case CDirectProgram::EQ:
            return a == b;
        case CDirectProgram::NE:
            return !(a == b);
        case CDirectProgram::GE:
            return a >= b;
        case CDirectProgram::LE:
            return a <= b;
        case CDirectProgram::LT:
            return a < b;
        default:
            return a > b;
    }
}

// 0 or 1 for the comparison K of two values, -1 when the general evaluator
// must compare them. Texts of different lengths are unequal whatever their
// units, so "==" and "!=" read the units only when the lengths match (a
// long text lies apart from its cell).
template <CDirectProgram::Kind K>
[[gnu::always_inline]] inline int Decided(const Value& l, const Value& r) {
    if constexpr (K == CDirectProgram::EQ || K == CDirectProgram::NE) {
        if (l.text && r.text) {
            const bool same =
                l.length == r.length && std::char_traits<char16_t>::compare(l.text, r.text, l.length) == 0;
            return same == (K == CDirectProgram::EQ) ? 1 : 0;
        }
    }
    if (!l.text && !r.text) return DecideNumbers<K>(l.number, r.number) ? 1 : 0;
    int c;
    if (!Compare(l, r, c)) return -1;
    return Decide<K>(c) ? 1 : 0;
}

// A term on a row given by its cells and their count.
template <CDirectProgram::Kind K>
[[gnu::always_inline]] inline int TestCells(const Term& t, const S_TABLECELL* cells, size_t size) {
    Value l{}, r{};
    if (!Fetch(t.left, cells, size, l) || !Fetch(t.right, cells, size, r)) return -1;
    return Decided<K>(l, r);
}

// An operand whose kind is known when the walk is made.
template <Operand::Kind A>
[[gnu::always_inline]] inline bool FetchAs(const Operand& o, const S_TABLECELL* cells, size_t size, Value& v) {
    if constexpr (A == Operand::NUMBER) {
        SetNumber(v, o.number);
        return true;
    } else if constexpr (A == Operand::TEXT) {
        v.text = o.text;
        v.length = o.length;
        return true;
    } else if constexpr (A == Operand::COLUMN) {
        return CDirectProgram::ReadCellOf(cells, size, o.index, v);
    } else {
        if (!CDirectProgram::ReadCellOf(cells, size, o.index, v) || !v.text) return false;
        SetNumber(v, float(v.length));
        return true;
    }
}

template <CDirectProgram::Kind K, Operand::Kind A, Operand::Kind B>
[[gnu::always_inline]] inline int TestCellsAs(const Term& t, const S_TABLECELL* cells, size_t size) {
    Value l{}, r{};
    if (!FetchAs<A>(t.left, cells, size, l) || !FetchAs<B>(t.right, cells, size, r)) return -1;
    return Decided<K>(l, r);
}

template <CDirectProgram::Kind K>
int Test(const Term& t, const CTableItem* row) {
    // No row: every column reads as the number 0, as in a row without cells.
    return row ? TestCells<K>(t, row->m_cells.data(), row->m_cells.size()) : TestCells<K>(t, nullptr, 0);
}

// What a column the row lacks reads as: the number 0.
const S_TABLECELL kMissingCell = [] {
    S_TABLECELL c;
    c.SetFloat(0.0f);
    return c;
}();

// The cell of a column in a row, or kMissingCell, without a branch; when
// Whole, the row is known to have it.
template <bool Whole>
[[gnu::always_inline]] inline const S_TABLECELL& CellAt(const S_TABLECELL* cells, uint32_t size, int32_t index) {
    if constexpr (Whole) return cells[size_t(index)];
    return uint32_t(index) < size ? cells[size_t(index)] : kMissingCell;
}

[[gnu::always_inline]] inline bool IsNumberCell(const S_TABLECELL& c) {
    static_assert(S_TABLECELL::CK_INT + 1 == S_TABLECELL::CK_FLOAT);
    return uint32_t(c.m_kind - S_TABLECELL::CK_INT) <= 1u;
}

// A text as ReadCell reads it (an empty text, or one already formatted).
[[gnu::always_inline]] inline bool IsTextCell(const S_TABLECELL& c) {
    return ((c.m_kind == S_TABLECELL::CK_TEXT) | (c.m_kind == S_TABLECELL::CK_EMPTY)) & (c.m_textValid != 0);
}

// The number an operand of a kind known when the walk is made reads as: a
// literal, a number cell, or the length of a text cell; false when it reads
// otherwise (the number is then meaningless). Without a branch on the cell.
template <Operand::Kind A, bool Whole>
[[gnu::always_inline]] inline bool NumberIn(const Operand& o, const S_TABLECELL* cells, uint32_t size, float& n) {
    if constexpr (A == Operand::NUMBER) {
        n = o.number;
        return true;
    } else if constexpr (A == Operand::COLUMN) {
        const S_TABLECELL& c = CellAt<Whole>(cells, size, o.index);
        n = c.m_float;
        return IsNumberCell(c);
    } else if constexpr (A == Operand::LEN_COLUMN) {
        const S_TABLECELL& c = CellAt<Whole>(cells, size, o.index);
        n = float(uint32_t(c.m_text.size()));
        return IsTextCell(c);
    } else {
        return false;
    }
}

// The literal texts short enough to be compared unit by unit without a branch.
constexpr uint32_t kShortText = 8;

// "==" (or "!=") of a text cell and a literal text of at most kShortText
// units: the lengths, then the units, without a branch on either; the
// cell's units are read only when the lengths match (a long text lies apart
// from its cell). 1 or 0, -1 when the cell is no text.
template <CDirectProgram::Kind K, bool Whole>
[[gnu::always_inline]] inline int EqualsShortText(const Operand& column, const Operand& text, const S_TABLECELL* cells,
                                                  uint32_t size) {
    const S_TABLECELL& c = CellAt<Whole>(cells, size, column.index);
    const bool sameLength = c.m_text.size() == text.length;
    const char16_t* units = sameLength ? c.m_text.data() : text.text;
    char16_t differ = 0;
    for (uint32_t k = 0; k < text.length; ++k) differ |= char16_t(units[k] ^ text.text[k]);
    const bool same = sameLength & (differ == 0);
    const int answer = int(same == (K == CDirectProgram::EQ));
    return IsTextCell(c) ? answer : -1;
}

// A term on one row by way of Decided, for the rows the walks below cannot
// decide on the cells alone: out of line, so that the walks keep their
// state in registers.
template <CDirectProgram::Kind K, Operand::Kind A, Operand::Kind B>
[[gnu::noinline]] int TestCellsApart(const Term& t, const S_TABLECELL* cells, uint32_t size) {
    return TestCellsAs<K, A, B>(t, cells, size);
}

// One term over the rows of a block in open, Whole when every row has the
// cells it reads.
template <CDirectProgram::Kind K, Operand::Kind A, Operand::Kind B, bool Whole>
[[gnu::always_inline]] inline uint64_t WalkRows(const Term& t, const CDirectProgram::RowBlock& b, uint64_t open,
                                                uint64_t& unknown) {
    constexpr bool numbers = A != Operand::TEXT && B != Operand::TEXT;
    constexpr bool equality = K == CDirectProgram::EQ || K == CDirectProgram::NE;
    constexpr bool columnAndText =
        equality && ((A == Operand::COLUMN && B == Operand::TEXT) || (A == Operand::TEXT && B == Operand::COLUMN));
    const Operand& literal = A == Operand::TEXT ? t.left : t.right;
    const Operand& column = A == Operand::TEXT ? t.right : t.left;
    const bool shortText = columnAndText && literal.length <= kShortText;
    // A literal of the units a cell holds in itself is compared in one step:
    // the units as one number, those past its length masked off.
    const bool inlineText = columnAndText && literal.length <= CCellText::kInline;
    uint64_t literalUnits = 0, unitMask = 0;
    if (inlineText && literal.length) {
        std::memcpy(&literalUnits, literal.text, literal.length * sizeof(char16_t));
        unitMask = literal.length >= CCellText::kInline ? ~uint64_t(0) : (uint64_t(1) << (16 * literal.length)) - 1;
    }
    // The next term's cell of a row this one leaves open is fetched now, to
    // be there when the next term reads it; for a row it decides, the
    // address fetched is one already here.
    const uintptr_t ahead =
        t.nextColumn < 0 ? 0 : uintptr_t(t.nextColumn) * sizeof(S_TABLECELL) + S_TABLECELL::kFetchOffset;
    const bool staysOn = !t.anyOf;
    uint64_t yes = 0, unread = 0;
    for (uint64_t m = open; m; m &= m - 1) {
        const unsigned k = unsigned(__builtin_ctzll(m));
        const S_TABLECELL* cells = b.cells[k];
        const uint32_t size = Whole ? 0 : b.sizes[k];
        int r;
        if constexpr (numbers) {
            float x, y;
            if (NumberIn<A, Whole>(t.left, cells, size, x) & NumberIn<B, Whole>(t.right, cells, size, y)) [[likely]] {
                const bool held = DecideNumbers<K>(x, y);
                yes |= uint64_t(held) << k;
                __builtin_prefetch(
                    reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(cells) + (held == staysOn ? ahead : 0)));
                continue;
            }
            r = TestCellsApart<K, A, B>(t, cells, b.sizes[k]);
        } else if constexpr (columnAndText) {
            if (inlineText) {
                // The cell's units are read only when the lengths match (a
                // text may keep a buffer apart from its cell), else the
                // literal's own.
                const S_TABLECELL& c = CellAt<Whole>(cells, size, column.index);
                const bool sameLength = c.m_text.size() == literal.length;
                const void* units = sameLength ? static_cast<const void*>(c.m_text.data()) : &literalUnits;
                uint64_t read;
                std::memcpy(&read, units, sizeof read);
                const bool same = sameLength & (((read ^ literalUnits) & unitMask) == 0);
                r = IsTextCell(c) ? int(same == (K == CDirectProgram::EQ)) : -1;
            } else if (shortText) {
                r = EqualsShortText<K, Whole>(column, literal, cells, size);
            } else {
                r = TestCellsApart<K, A, B>(t, cells, b.sizes[k]);
            }
        } else {
            r = TestCellsApart<K, A, B>(t, cells, b.sizes[k]);
        }
        yes |= uint64_t(r > 0) << k;
        unread |= uint64_t(r < 0) << k;
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(cells) +
                                                         (r >= 0 && (r > 0) == staysOn ? ahead : 0)));
    }
    unknown = unread;
    return yes;
}

// One term over the rows of a block in open (CDirectProgram::RunRowBlock):
// the rows it holds, those it cannot decide in unknown. Numbers are
// compared straight on the cells, and "==" and "!=" of a column and a short
// literal text unit by unit, without a branch on any row's answer; what
// these cannot read goes the way of Decided. The cells are read without a
// check on the row's size where every row of the block has them.
template <CDirectProgram::Kind K, Operand::Kind A, Operand::Kind B>
uint64_t WalkBlock(const Term& t, const CDirectProgram::RowBlock& b, uint64_t open, uint64_t& unknown) {
    if (b.fewest > uint32_t(t.lastColumn)) return WalkRows<K, A, B, true>(t, b, open, unknown);
    return WalkRows<K, A, B, false>(t, b, open, unknown);
}

using WalkFunction = uint64_t (*)(const Term&, const CDirectProgram::RowBlock&, uint64_t, uint64_t&);

// The walk made for a term's comparison and the kinds of its operands.
template <CDirectProgram::Kind K, Operand::Kind A>
WalkFunction WalkFor(Operand::Kind b) {
    switch (b) {
        case Operand::NUMBER:
            return &WalkBlock<K, A, Operand::NUMBER>;
        case Operand::TEXT:
            return &WalkBlock<K, A, Operand::TEXT>;
        case Operand::COLUMN:
            return &WalkBlock<K, A, Operand::COLUMN>;
        case Operand::LEN_COLUMN:
            return &WalkBlock<K, A, Operand::LEN_COLUMN>;
    }
    return nullptr;
}

template <CDirectProgram::Kind K>
WalkFunction WalkFor(const Term& t) {
    switch (t.left.kind) {
        case Operand::NUMBER:
            return WalkFor<K, Operand::NUMBER>(t.right.kind);
        case Operand::TEXT:
            return WalkFor<K, Operand::TEXT>(t.right.kind);
        case Operand::COLUMN:
            return WalkFor<K, Operand::COLUMN>(t.right.kind);
        case Operand::LEN_COLUMN:
            return WalkFor<K, Operand::LEN_COLUMN>(t.right.kind);
    }
    return nullptr;
}

// Fetch from compact columns: the same values, kept row by row.
inline bool FetchCompact(const Operand& o, const CDirectProgram::CompactColumn* columns, size_t row, Value& v) {
    switch (o.kind) {
        case Operand::NUMBER:
        case Operand::TEXT:
            return FetchLiteral(o, v);
        case Operand::COLUMN:
        case Operand::LEN_COLUMN: {
            const CDirectProgram::CompactColumn& column = columns[o.slot];
            const CDirectProgram::CompactCell c = column.cells[row];
            if (c.length == CDirectProgram::kNumber) {
                if (o.kind == Operand::LEN_COLUMN) return false;
                float n;
                std::memcpy(&n, &c.bits, sizeof n);
                SetNumber(v, n);
                return true;
            }
            if (c.length == CDirectProgram::kUnread) return false;
            if (o.kind == Operand::LEN_COLUMN) {
                SetNumber(v, float(c.length));
                return true;
            }
            v.text = column.texts + c.bits;
            v.length = c.length;
            return true;
        }
    }
    return false;
}

template <CDirectProgram::Kind K>
int TestCompact(const Term& t, const CDirectProgram::CompactColumn* columns, size_t row) {
    Value l{}, r{};
    if (!FetchCompact(t.left, columns, row, l) || !FetchCompact(t.right, columns, row, r)) return -1;
    return Decided<K>(l, r);
}

}  // namespace

bool CDirectProgram::Flatten(int32_t index, Kind join) {
    const Node& n = m_nodes[size_t(index)];
    if (n.kind == join) return Flatten(n.left, join) && Flatten(n.right, join);
    int (*test)(const Term&, const CTableItem*) = nullptr;
    int (*compact)(const Term&, const CompactColumn*, size_t) = nullptr;
    WalkFunction (*walkFor)(const Term&) = nullptr;
    switch (n.kind) {
        case EQ:
            test = &Test<EQ>;
            compact = &TestCompact<EQ>;
            walkFor = &WalkFor<EQ>;
            break;
        case NE:
            test = &Test<NE>;
            compact = &TestCompact<NE>;
            walkFor = &WalkFor<NE>;
            break;
        case GE:
            test = &Test<GE>;
            compact = &TestCompact<GE>;
            walkFor = &WalkFor<GE>;
            break;
        case LE:
            test = &Test<LE>;
            compact = &TestCompact<LE>;
            walkFor = &WalkFor<LE>;
            break;
        case LT:
            test = &Test<LT>;
            compact = &TestCompact<LT>;
            walkFor = &WalkFor<LT>;
            break;
        case GT:
            test = &Test<GT>;
            compact = &TestCompact<GT>;
            walkFor = &WalkFor<GT>;
            break;
        default:
            return false;
    }
    Term term{test, {}, {}, compact};
    auto simple = [&](int32_t child, Operand& o) {
        const Node& c = m_nodes[size_t(child)];
        o = Operand{Operand::NUMBER, 0, c.number, c.text, c.length, -1};
        switch (c.kind) {
            case NUMBER:
                return true;
            case TEXT:
                o.kind = Operand::TEXT;
                return true;
            case COLUMN:
                o.kind = Operand::COLUMN;
                o.index = c.left;
                return true;
            case LEN:
                if (m_nodes[size_t(c.left)].kind != COLUMN) return false;
                o.kind = Operand::LEN_COLUMN;
                o.index = m_nodes[size_t(c.left)].left;
                return true;
            default:
                return false;
        }
    };
    if (!simple(n.left, term.left) || !simple(n.right, term.right)) return false;
    term.walk = walkFor(term);
    m_terms.push_back(term);
    return true;
}

// Turns the postfix program into its tree.
class CDirectBuilder {
public:
    CDirectBuilder() : m_program(std::make_shared<CDirectProgram>()) {}

    bool Add(const S_VARIABLE& token) {
        switch (token.Kind()) {
            case VK_NUMBER:
                return Leaf(CDirectProgram::NUMBER, 0, token.Number());
            case VK_STRING:
                m_program->m_texts.push_back(token.Text());
                return Leaf(CDirectProgram::TEXT, int32_t(m_program->m_texts.size() - 1), 0.0f);
            case VK_COLUMN:
                m_program->m_columns.push_back(token.Argument());
                return Leaf(CDirectProgram::COLUMN, token.Argument(), 0.0f);
            case VK_OPERATOR:
                return Operator(token.Code());
            case VK_CALL:
                return Call(token.Code());
            default:
                return false;
        }
    }

    std::shared_ptr<const CDirectProgram> Finish() {
        if (m_stack.size() != 1) return nullptr;
        for (auto& n : m_program->m_nodes)
            if (n.kind == CDirectProgram::TEXT) {
                const std::u16string& t = m_program->m_texts[size_t(n.left)];
                n.text = t.data();
                n.length = uint32_t(t.size());
            }
        CDirectProgram& p = *m_program;
        p.m_root = size_t(m_stack.back().node);
        const CDirectProgram::Kind rootKind = p.m_nodes[p.m_root].kind;
        p.m_anyOf = rootKind == CDirectProgram::OR;
        if (!p.Flatten(int32_t(p.m_root), p.m_anyOf ? CDirectProgram::OR : CDirectProgram::AND)) p.m_terms.clear();
        auto& columns = m_program->m_columns;
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        for (auto& term : p.m_terms)
            for (CDirectProgram::Operand* o : {&term.left, &term.right})
                if (o->kind == CDirectProgram::Operand::COLUMN || o->kind == CDirectProgram::Operand::LEN_COLUMN)
                    o->slot = int32_t(std::lower_bound(columns.begin(), columns.end(), o->index) - columns.begin());
        for (CDirectProgram::Term& term : p.m_terms) {
            term.anyOf = p.m_anyOf;
            for (int side = 0; side < 2; ++side) {
                const CDirectProgram::Operand& o = side == 0 ? term.left : term.right;
                if (o.kind == CDirectProgram::Operand::COLUMN || o.kind == CDirectProgram::Operand::LEN_COLUMN) {
                    term.columns[side] = o.index;
                    // An index no row has is never read in place.
                    term.lastColumn = std::max(term.lastColumn, o.index < 0 ? INT32_MAX : o.index);
                }
            }
        }
        for (size_t t = 0; t + 1 < p.m_terms.size(); ++t) {
            const CDirectProgram::Term& next = p.m_terms[t + 1];
            p.m_terms[t].nextColumn = next.columns[0] >= 0 ? next.columns[0] : next.columns[1];
        }
        return std::move(m_program);
    }

private:
    struct Entry {
        int node;
        int depth;
    };

    bool Push(Node n, int depth) {
        if (depth > kMaxTreeDepth) return false;
        m_program->m_nodes.push_back(n);
        m_stack.push_back({int(m_program->m_nodes.size() - 1), depth});
        return true;
    }

    bool Leaf(CDirectProgram::Kind kind, int32_t argument, float number) {
        return Push({kind, argument, -1, number, nullptr, 0}, 1);
    }

    bool Unary(CDirectProgram::Kind kind) {
        if (m_stack.empty()) return false;
        const Entry child = m_stack.back();
        m_stack.pop_back();
        return Push({kind, child.node, -1, 0.0f, nullptr, 0}, child.depth + 1);
    }

    bool Binary(CDirectProgram::Kind kind) {
        if (m_stack.size() < 2) return false;
        const Entry right = m_stack.back();
        m_stack.pop_back();
        const Entry left = m_stack.back();
        m_stack.pop_back();
        return Push({kind, left.node, right.node, 0.0f, nullptr, 0}, std::max(left.depth, right.depth) + 1);
    }

    bool Operator(uint16_t code) {
        switch (code) {
            case OP_AND:
                return Binary(CDirectProgram::AND);
            case OP_OR:
                return Binary(CDirectProgram::OR);
            case OP_XOR:
                return Binary(CDirectProgram::LOGIC_XOR);
            case OP_EQ:
                return Binary(CDirectProgram::EQ);
            case OP_NE:
                return Binary(CDirectProgram::NE);
            case OP_GE:
                return Binary(CDirectProgram::GE);
            case OP_LE:
                return Binary(CDirectProgram::LE);
            case OP_LT:
                return Binary(CDirectProgram::LT);
            case OP_GT:
                return Binary(CDirectProgram::GT);
            case OP_ADD:
                return Binary(CDirectProgram::ADD);
            case OP_SUB:
                return Binary(CDirectProgram::SUB);
            case OP_MUL:
                return Binary(CDirectProgram::MUL);
            case OP_DIV:
                return Binary(CDirectProgram::DIV);
            case OP_MOD:
                return Binary(CDirectProgram::MOD);
            case OP_BITAND:
                return Binary(CDirectProgram::BITAND);
            case OP_BITOR:
                return Binary(CDirectProgram::BITOR);
            case OP_BITXOR:
                return Binary(CDirectProgram::BITXOR);
            case OP_NOT:
                return Unary(CDirectProgram::NOT);
            case OP_NEGATE:
                return Unary(CDirectProgram::NEGATE);
            case OP_CONCAT:
            case OP_CALLMARK:
                return false;  // they make texts or read variables
            default:
                return true;  // brackets and separators left in a program do nothing
        }
    }

    bool Call(uint16_t code) {
        switch (code) {
            case FN_LEN:
                return Unary(CDirectProgram::LEN);
            case FN_ABS:
                return Unary(CDirectProgram::ABS);
            case FN_ROUND:
                return Unary(CDirectProgram::ROUND);
            case FN_INT:
                return Unary(CDirectProgram::TRUNC);
            default:
                return false;
        }
    }

    std::shared_ptr<CDirectProgram> m_program;
    std::vector<Entry> m_stack;
};

std::shared_ptr<const CDirectProgram> CDirectProgram::Build(const std::vector<S_VARIABLE>& program) {
    CDirectBuilder builder;
    for (const S_VARIABLE& token : program)
        if (!builder.Add(token)) return nullptr;
    return builder.Finish();
}

// Leaves are read in place; only operators recurse.
inline bool CDirectProgram::Child(int32_t index, const CTableItem* row, Value& v) const {
    const Node& n = m_nodes[size_t(index)];
    switch (n.kind) {
        case NUMBER:
            SetNumber(v, n.number);
            return true;
        case TEXT:
            v.text = n.text;
            v.length = n.length;
            return true;
        case COLUMN:
            return ReadColumn(row, n.left, v);
        default:
            return Eval(n, row, v);
    }
}

bool CDirectProgram::Eval(const Node& n, const CTableItem* row, Value& v) const {
    switch (n.kind) {
        case NUMBER:
            SetNumber(v, n.number);
            return true;
        case TEXT:
            v.text = n.text;
            v.length = n.length;
            return true;
        case COLUMN:
            return ReadColumn(row, n.left, v);
        case LEN:
            if (!Child(n.left, row, v) || !v.text) return false;  // the length of a number's formatted text
            SetNumber(v, float(v.length));
            return true;
        case ABS:
            if (!Child(n.left, row, v) || v.text) return false;  // a text result would be formatted
            v.number = v.number > 0 ? v.number : -v.number;
            return true;
        case ROUND:
            if (!Child(n.left, row, v)) return false;
            SetNumber(v, float(ScriptNumber::RoundHalfAway(NumberOf(v))));
            return true;
        case TRUNC:
            if (!Child(n.left, row, v)) return false;
            SetNumber(v, float(ScriptNumber::ToInt(NumberOf(v))));
            return true;
        case NEGATE:
            // A text operand is made numeric first, or left alone when it is no number.
            if (!Child(n.left, row, v) || v.text) return false;
            v.number = -v.number;
            return true;
        case NOT:
            if (!Child(n.left, row, v) || v.text) return false;
            v.number = ScriptNumber::ToInt(v.number) == 0 ? 1.0f : 0.0f;
            return true;
        case EQ:
        case NE:
        case GE:
        case LE:
        case LT:
        case GT: {
            Value r;
            int c;
            if (!Child(n.left, row, v) || !Child(n.right, row, r) || !Compare(v, r, c)) return false;
            bool yes;
            switch (n.kind) {
                case EQ:
                    yes = c == 0;
                    break;
                case NE:
                    yes = c != 0;
                    break;
                case GE:
                    yes = c == 0 || c == 1;
                    break;
                case LE:
                    yes = c == 0 || c == -1;
                    break;
                case LT:
                    yes = c == -1;
                    break;
                default:
                    yes = c == 1;
                    break;
            }
            SetNumber(v, yes ? 1.0f : 0.0f);
            return true;
        }
        case ADD:
        case SUB:
        case MUL:
        case DIV: {
            Value r;
            // A text on the left would take the result as a text.
            if (!Child(n.left, row, v) || v.text || !Child(n.right, row, r)) return false;
            const float a = v.number, b = NumberOf(r);
            v.number = n.kind == ADD ? a + b : n.kind == SUB ? a - b : n.kind == MUL ? a * b : a / b;
            return true;
        }
        case MOD: {
            Value r;
            if (!Child(n.left, row, v) || !Child(n.right, row, r)) return false;
            const int32_t b = ScriptNumber::ToInt(NumberOf(r));
            // A zero divisor leaves the left value as it is.
            if (b != 0) SetNumber(v, float(ScriptNumber::Remainder(ScriptNumber::ToInt(NumberOf(v)), b)));
            return true;
        }
        case BITAND:
        case BITOR:
        case BITXOR: {
            Value r;
            if (!Child(n.left, row, v) || !Child(n.right, row, r)) return false;
            const int32_t a = ScriptNumber::ToInt(NumberOf(v)), b = ScriptNumber::ToInt(NumberOf(r));
            SetNumber(v, float(n.kind == BITAND ? (a & b) : n.kind == BITOR ? (a | b) : (a ^ b)));
            return true;
        }
        case LOGIC_XOR: {
            Value r;
            if (!Child(n.left, row, v) || !Child(n.right, row, r)) return false;
            const bool a = NumberOf(v) != 0, b = NumberOf(r) != 0;
            SetNumber(v, a != b ? 1.0f : 0.0f);
            return true;
        }
        case AND:
        case OR: {
            if (!Child(n.left, row, v)) return false;
            const bool left = NumberOf(v) != 0;
            if (left == (n.kind == OR)) {
                SetNumber(v, left ? 1.0f : 0.0f);
                return true;
            }
            if (!Child(n.right, row, v)) return false;
            SetNumber(v, NumberOf(v) != 0 ? 1.0f : 0.0f);
            return true;
        }
    }
    return false;
}
