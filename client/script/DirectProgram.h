#pragma once
// CDirectProgram: the form of a compiled expression that runs straight on a
// row's cells, for the expressions tables filter with - columns, literals,
// comparisons, arithmetic, "&&", "||" and a few pure functions. It is the
// program's tree; a value is a number or a view of a text that lives in the
// row or in the program, so a run allocates nothing. "&&" and "||" skip their
// right side once the left decides, which no result can tell apart because
// nothing in this form has an effect or can fail.
//
// Whenever a value's kind would make the general evaluator convert, format or
// report an error, Run answers false and leaves everything as it was: the
// caller then runs the general evaluator, which gives the answer it always
// gave. Immutable once built; any number of threads may run it at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/script/TableItem.h"
#include "client/script/Variable.h"

class CDirectProgram {
public:
    // A text of length units when text is set, else a number. Trivial, so
    // that a value costs nothing to set up.
    struct Value {
        const char16_t* text;
        float number;
        uint32_t length;
    };

    // Null when the program uses anything beyond this form or would not leave
    // exactly one value.
    static std::shared_ptr<const CDirectProgram> Build(const std::vector<S_VARIABLE>& program);

    // The one value the program leaves, evaluated on the row (null: every
    // column reads as the number 0). False: the general evaluator must run.
    bool Run(const CTableItem* row, Value& result) const {
        if (m_terms.empty()) return Eval(m_nodes[m_root], row, result);
        const int r = RunTerms(row);
        if (r < 0) return false;
        result.text = nullptr;
        result.number = float(r);
        return true;
    }

    // The cell indexes the program reads, for reading ahead; ascending, each once.
    const std::vector<int32_t>& Columns() const { return m_columns; }

    // A cell as this form reads it (a column the row lacks, or no row, reads
    // as the number 0); false for a text still to be formatted.
    static bool ReadCell(const CTableItem* row, int32_t index, Value& value) {
        return row ? ReadCellOf(row->m_cells.data(), row->m_cells.size(), index, value)
                   : ReadCellOf(nullptr, 0, index, value);
    }
    // The same of a row given by its cells and their count.
    [[gnu::always_inline]] static bool ReadCellOf(const S_TABLECELL* cells, size_t size, int32_t index, Value& value) {
        if (uint32_t(index) >= size) {
            value.text = nullptr;
            value.number = 0.0f;
            return true;
        }
        const S_TABLECELL& cell = cells[size_t(index)];
        if (cell.m_kind == S_TABLECELL::CK_INT || cell.m_kind == S_TABLECELL::CK_FLOAT) {
            value.text = nullptr;
            value.number = cell.m_float;
            return true;
        }
        if ((cell.m_kind == S_TABLECELL::CK_TEXT || cell.m_kind == S_TABLECELL::CK_EMPTY) && cell.m_textValid) {
            value.text = cell.m_text.data();
            value.length = uint32_t(cell.m_text.size());
            return true;
        }
        return false;  // a text still to be formatted
    }

    // A cell kept in a compact column: a number (length kNumber, bits the
    // float's), a text (bits its start in the column's texts), or kUnread for
    // a cell ReadCell cannot read (the row then runs on the general evaluator).
    struct CompactCell {
        uint32_t bits;
        uint32_t length;
    };
    static constexpr uint32_t kNumber = 0xFFFFFFFEu;
    static constexpr uint32_t kUnread = 0xFFFFFFFFu;
    struct CompactColumn {
        const CompactCell* cells;
        const char16_t* texts;
    };

    // Whether the program is a flat list of tests (see Term), the form that
    // also runs on compact columns.
    bool Flat() const { return !m_terms.empty(); }
    // The answers of a flat program for rows of compact columns, columns[k]
    // holding the cells of Columns()[k] row by row. The rows are decided
    // term by term over those still undecided, so that no row's answer steers
    // a branch (in a filter that keeps rows at random, a branch per row is
    // mispredicted half the time). open[0..count) are the rows to decide (it is overwritten); the rows that
    // pass go to passed and those the general evaluator must decide to
    // general, each in the order of open within a term. Returns the number
    // passed; generals is the number of general rows. Each array holds count.
    size_t RunColumnsOver(const CompactColumn* columns, size_t* open, size_t count, size_t* passed, size_t* general,
                          size_t& generals) const {
        size_t passes = 0;
        generals = 0;
        for (const Term& t : m_terms) {
            size_t kept = 0;
            for (size_t k = 0; k < count; ++k) {
                const size_t row = open[k];
                const int r = t.compact(t, columns, row);
                const bool known = r >= 0, decided = known && (r != 0) == m_anyOf;
                general[generals] = row;
                generals += size_t(!known);
                passed[passes] = row;
                passes += size_t(decided & m_anyOf);
                open[kept] = row;
                kept += size_t(known & !decided);
            }
            count = kept;
        }
        // Rows no term decided: all held for "&&", none for "||".
        if (!m_anyOf)
            for (size_t k = 0; k < count; ++k) passed[passes++] = open[k];
        return passes;
    }

    // A block of table rows as a flat program reads them in place
    // (RunRowBlock): each row's cells and their count, found once for all
    // the terms. A block's rows are the bits of a mask, row k bit k.
    static constexpr size_t kRowBlock = 64;
    struct RowBlock {
        const S_TABLECELL* cells[kRowBlock];
        uint32_t sizes[kRowBlock];
        uint32_t fewest;  // the fewest cells a row of the block has
    };

    // The answers of a flat program for the rows of a block, read from the
    // rows' own cells: term by term over the rows still undecided (open,
    // taken out as they are decided), so that a term reads only the cells
    // it compares and only of the rows it may still decide, and no row's
    // answer steers a branch. RunTerms runs the terms [first, last), adding
    // to the rows that passed and to those the general evaluator must
    // decide, so that a caller may run a block's first term ahead of the
    // others; Passed gives the rows that pass once all the terms ran.
    void RunTerms(const RowBlock& block, size_t first, size_t last, uint64_t& open, uint64_t& passed,
                  uint64_t& general) const {
        for (size_t i = first; i < last && open; ++i) {
            const Term& t = m_terms[i];
            uint64_t unknown = 0;
            const uint64_t yes = t.walk(t, block, open, unknown);
            general |= unknown;
            open &= ~unknown;
            // "||": a row a term holds passes; "&&": a row a term does not hold fails.
            passed |= m_anyOf ? yes : 0;
            open &= m_anyOf ? ~yes : yes;
        }
    }
    // Rows no term decided: all held for "&&", none for "||".
    uint64_t Passed(uint64_t open, uint64_t passed) const { return m_anyOf ? passed : open; }
    size_t TermCount() const { return m_terms.size(); }

    // The cell indexes the first term reads, of its left and right operand
    // (side 0 and 1; -1 for a literal): every row of a block needs them.
    int32_t FirstTermColumn(int side) const { return m_terms.empty() ? -1 : m_terms[0].columns[side]; }

    enum Kind : uint8_t {
        NUMBER,
        TEXT,
        COLUMN,
        LEN,
        ABS,
        ROUND,
        TRUNC,
        NEGATE,
        NOT,
        EQ,
        NE,
        GE,
        LE,
        LT,
        GT,
        ADD,
        SUB,
        MUL,
        DIV,
        MOD,
        BITAND,
        BITOR,
        BITXOR,
        LOGIC_XOR,
        AND,
        OR,
    };
    struct Node {
        Kind kind;
        int32_t left;   // child node; the cell index of a column; the text index of a text
        int32_t right;  // child node of a binary operator
        float number;
        const char16_t* text;
        uint32_t length;
    };

    // The most common filter - comparisons of columns, their lengths and
    // literals joined by "&&" alone or by "||" alone - also as a flat list of
    // tests, each a function made for its comparison: 0 or 1, or -1 when
    // the general evaluator must run.
    struct Operand {
        enum Kind : uint8_t { NUMBER, TEXT, COLUMN, LEN_COLUMN } kind;
        int32_t index;
        float number;
        const char16_t* text;
        uint32_t length;
        int32_t slot = -1;  // a column's place in Columns()
    };
    struct Term {
        int (*test)(const Term&, const CTableItem*);
        Operand left, right;
        int (*compact)(const Term&, const CompactColumn*, size_t) = nullptr;
        // The term over the rows of a block in open: the rows it holds, and
        // in unknown those the general evaluator must decide.
        uint64_t (*walk)(const Term&, const RowBlock&, uint64_t open, uint64_t& unknown) = nullptr;
        int32_t columns[2] = {-1, -1};  // the cell indexes its operands read (-1: a literal)
        int32_t lastColumn = -1;        // the largest of them (INT32_MAX for a negative one)
        int32_t nextColumn = -1;        // a cell index the next term reads (-1: none)
        bool anyOf = false;             // the program's terms are joined by "||"
    };

private:
    bool Eval(const Node& n, const CTableItem* row, Value& v) const;
    int RunTerms(const CTableItem* row) const {
        // All must pass (anyOf false) or one must (anyOf true).
        for (const Term& t : m_terms) {
            const int r = t.test(t, row);
            if (r < 0) return -1;
            if ((r != 0) == m_anyOf) return r;
        }
        return m_anyOf ? 0 : 1;
    }
    bool Flatten(int32_t node, Kind join);
    inline bool Child(int32_t index, const CTableItem* row, Value& v) const;

    std::vector<Node> m_nodes;
    std::vector<std::u16string> m_texts;
    std::vector<int32_t> m_columns;
    size_t m_root = 0;
    std::vector<Term> m_terms;
    bool m_anyOf = false;

    friend class CDirectBuilder;
};

struct S_COMPILEDEXPRESSION;
class CEvent;

// The flat direct form of a compiled expression (the one its program was
// made into, and flat), or null.
const CDirectProgram* FlatDirectForm(const S_COMPILEDEXPRESSION& expression);

// S_COMPILEDEXPRESSION::FilterRows over compact copies of the cells the
// expression reads (see CDirectProgram::RunColumnsOver; columns[k] for its
// Columns()[k]), for an expression with a flat direct form: a row runs only
// where pass is set on entry, and pass then tells whether it passed; a row
// the columns cannot decide runs as FilterRows runs it. Gives how many passed.
size_t FilterColumns(const S_COMPILEDEXPRESSION& expression, VALUE_STACK& stack,
                     const AUTO::CSmartPtr<CTableItem>* rows, size_t count,
                     const CDirectProgram::CompactColumn* columns, int32_t tableId, CEvent* stop, VARIABLE_SCOPE* scope,
                     std::vector<uint8_t>& pass);
