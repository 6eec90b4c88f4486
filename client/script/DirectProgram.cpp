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

inline bool Fetch(const Operand& o, const CTableItem* row, Value& v) {
    switch (o.kind) {
        case Operand::NUMBER:
        case Operand::TEXT:
            return FetchLiteral(o, v);
        case Operand::COLUMN:
            return ReadColumn(row, o.index, v);
        case Operand::LEN_COLUMN:
            if (!ReadColumn(row, o.index, v) || !v.text) return false;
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

template <CDirectProgram::Kind K>
int Test(const Term& t, const CTableItem* row) {
    Value l{}, r{};
    int c;
    if (!Fetch(t.left, row, l) || !Fetch(t.right, row, r) || !Compare(l, r, c)) return -1;
    return Decide<K>(c) ? 1 : 0;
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
    int c;
    if (!FetchCompact(t.left, columns, row, l) || !FetchCompact(t.right, columns, row, r) || !Compare(l, r, c))
        return -1;
    return Decide<K>(c) ? 1 : 0;
}

}  // namespace

bool CDirectProgram::Flatten(int32_t index, Kind join) {
    const Node& n = m_nodes[size_t(index)];
    if (n.kind == join) return Flatten(n.left, join) && Flatten(n.right, join);
    int (*test)(const Term&, const CTableItem*) = nullptr;
    int (*compact)(const Term&, const CompactColumn*, size_t) = nullptr;
    switch (n.kind) {
        case EQ:
            test = &Test<EQ>;
            compact = &TestCompact<EQ>;
            break;
        case NE:
            test = &Test<NE>;
            compact = &TestCompact<NE>;
            break;
        case GE:
            test = &Test<GE>;
            compact = &TestCompact<GE>;
            break;
        case LE:
            test = &Test<LE>;
            compact = &TestCompact<LE>;
            break;
        case LT:
            test = &Test<LT>;
            compact = &TestCompact<LT>;
            break;
        case GT:
            test = &Test<GT>;
            compact = &TestCompact<GT>;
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
