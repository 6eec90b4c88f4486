// The evaluation entry points of S_COMPILEDEXPRESSION and the run of its program.
#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "client/foundation/Log.h"
#include "client/foundation/Text.h"
#include "client/script/CompiledExpression.h"
#include "client/script/DirectProgram.h"
#include "client/script/ObjectsAccess.h"
#include "client/script/PostfixProcException.h"
#include "client/script/ScriptNumber.h"
#include "client/script/ScriptRuntime.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableItem.h"
#include "client/script/VariablesAccess.h"

namespace {

thread_local int t_depth = 0;
thread_local bool t_aborting = false;
thread_local bool t_abortLogged = false;

void LogRuntimeError(const char* what) {
    if (ScriptRuntime::CNestingGuard::Aborting() && !ScriptRuntime::CNestingGuard::ShouldLogAbort()) return;
    WriteLog(QString::fromUtf8(what) + QStringLiteral("\r\n"));
}

// The comparison rule: decided by L's own kind.
int Compare(S_VARIABLE& l, S_VARIABLE& r, bool& comparable) {
    comparable = true;
    if (l.Kind() == VK_NUMBER && r.IsNumber()) {
        float a = l.GetNumber(), b = r.GetNumber();
        return a < b ? -1 : (a > b ? 1 : (a == b ? 0 : 2));
    }
    if (l.Kind() != VK_STRING && l.Kind() != VK_NUMBER) {
        comparable = false;
        return 0;
    }
    std::u16string sa, sb;
    const std::u16string& a = ScriptRuntime::TextOf(l, sa);
    const std::u16string& b = ScriptRuntime::TextOf(r, sb);
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void BinaryOperator(S_RUNCONTEXT& rc, uint16_t code) {
    VALUE_STACK& st = rc.stack;
    if (code == OP_CALLMARK && !rc.scope) throw CPostfixProcException(ScriptErrors::kContextInvalid);
    // Without a left operand the right one goes and the run fails.
    if (st.size() < 2) PopValueRequiringMore(st);
    // R is read in place and removed once L holds the result.
    struct PopRight {
        VALUE_STACK& st;
        ~PopRight() { st.pop_back(); }
    };
    auto top = std::prev(st.end());
    S_VARIABLE& r = *top;
    S_VARIABLE& l = *std::prev(top);
    PopRight pop{st};
    switch (code) {
        case OP_AND:
            l.SetInteger(l.GetNumber() != 0 && r.GetNumber() != 0);
            break;
        case OP_OR: {
            bool a = l.GetNumber() != 0, b = r.GetNumber() != 0;
            l.SetInteger(a || b);
            break;
        }
        case OP_XOR: {
            bool a = l.GetNumber() != 0, b = r.GetNumber() != 0;
            l.SetInteger(a != b);
            break;
        }
        case OP_EQ:
        case OP_NE:
        case OP_GE:
        case OP_LE:
        case OP_LT:
        case OP_GT: {
            bool comparable = false;
            int c = Compare(l, r, comparable);
            bool result = false;
            if (comparable) {
                // c == 2: a NaN took part, which is only unequal.
                switch (code) {
                    case OP_EQ:
                        result = c == 0;
                        break;
                    case OP_NE:
                        result = c != 0;
                        break;
                    case OP_GE:
                        result = c == 0 || c == 1;
                        break;
                    case OP_LE:
                        result = c == 0 || c == -1;
                        break;
                    case OP_LT:
                        result = c == -1;
                        break;
                    default:
                        result = c == 1;
                        break;
                }
            }
            l.SetInteger(result);
            break;
        }
        case OP_ADD: {
            float a = l.GetNumber(), b = r.GetNumber();
            l.SetNumber(a + b);
            break;
        }
        case OP_SUB: {
            float a = l.GetNumber(), b = r.GetNumber();
            l.SetNumber(a - b);
            break;
        }
        case OP_MUL: {
            float a = l.GetNumber(), b = r.GetNumber();
            l.SetNumber(a * b);
            break;
        }
        case OP_DIV: {
            float a = l.GetNumber(), b = r.GetNumber();
            l.SetNumber(a / b);
            break;
        }
        case OP_MOD: {
            int32_t b = ScriptNumber::ToInt(r.GetNumber());
            if (b != 0) l.SetInteger(ScriptNumber::Remainder(ScriptNumber::ToInt(l.GetNumber()), b));
            break;
        }
        case OP_BITAND:
        case OP_BITOR:
        case OP_BITXOR: {
            int32_t a = ScriptNumber::ToInt(l.GetNumber()), b = ScriptNumber::ToInt(r.GetNumber());
            l.SetInteger(code == OP_BITAND ? (a & b) : code == OP_BITOR ? (a | b) : (a ^ b));
            break;
        }
        case OP_CONCAT: {
            std::u16string text = l.GetString();
            text += r.GetString();
            l.SetText(text);
            break;
        }
        case OP_CALLMARK: {
            std::u16string name = l.GetString();
            auto it = rc.scope->find(name);
            if (it == rc.scope->end()) throw CPostfixProcException(ScriptErrors::kVariableName);
            std::u16string value = it->second.GetElement(r.GetString());
            l.SetText(value);
            break;
        }
        default:
            break;
    }
}

void RunOperator(S_RUNCONTEXT& rc, uint16_t code) {
    switch (code) {
        case OP_NEGATE:
        case OP_NOT: {
            if (rc.stack.empty()) throw CPostfixProcException(ScriptErrors::kStackEmpty);
            S_VARIABLE& v = rc.stack.back();
            if (v.MakeNumeric()) return;
            if (code == OP_NEGATE)
                v.SetNumber(-v.GetNumber());
            else
                v.SetInteger(ScriptNumber::ToInt(v.GetNumber()) == 0 ? 1 : 0);
            return;
        }
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_EQ:
        case OP_NE:
        case OP_GE:
        case OP_LE:
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_MOD:
        case OP_BITAND:
        case OP_BITOR:
        case OP_BITXOR:
        case OP_LT:
        case OP_GT:
        case OP_CONCAT:
        case OP_CALLMARK:
            BinaryOperator(rc, code);
            return;
        default:
            return;  // brackets, separators and quotes left open by the compiler
    }
}

CTableItem* AsRow(IBasicAccess* context) {
    if (!context) return nullptr;
    // Rows are nearly always exactly CTableItem: a type compare is cheaper than a cast search.
    if (typeid(*context) == typeid(CTableItem)) return static_cast<CTableItem*>(context);
    return dynamic_cast<CTableItem*>(context);
}

void PushColumn(S_RUNCONTEXT& rc, int32_t index) {
    if (!rc.rowResolved) {
        rc.row = AsRow(rc.context);
        rc.rowResolved = true;
    }
    // A column the row does not have reads as a new cell would (the number
    // 0); reading never grows a row that other threads may be reading too.
    if (!rc.row || index < 0 || size_t(index) >= rc.row->m_cells.size()) {
        S_VARIABLE v(0.0f);
        v.Text() = u"0";
        rc.stack.push_back(std::move(v));
        return;
    }
    S_TABLECELL& cell = rc.row->m_cells[size_t(index)];
    if (cell.m_kind == S_TABLECELL::CK_INT || cell.m_kind == S_TABLECELL::CK_FLOAT) {
        // A number's text is always made anew from the number when read, so
        // the cell's text need not travel with it.
        rc.stack.emplace_back(cell.m_float);
        return;
    }
    rc.stack.emplace_back(cell);
}

void PushSystemVariable(S_RUNCONTEXT& rc, int32_t code) {
    if (code == SV_SID) {
        rc.stack.emplace_back(float(uint32_t(rc.tableId)));
        return;
    }
    if (code == SV_ITEM) {
        rc.stack.emplace_back(rc.context);
        return;
    }
    if (!rc.scope) return;
    IVariablesAccess* game = ScriptRuntime::Game(rc.scope);
    if (!game) return;
    rc.stack.push_back(game->GetSystemVariable(ScriptRuntime::CurrentKey(rc.scope), code));
}

void PushMemberPath(S_RUNCONTEXT& rc, const S_VARIABLE& token) {
    if (!rc.scope) return;
    const auto& path = token.GetElements();
    S_VARIABLE start;
    if (!token.Text().empty()) {
        start = (*rc.scope)[token.Text()];
    } else {
        if (rc.stack.empty()) throw CPostfixProcException(ScriptErrors::kInternal);
        start = std::move(rc.stack.back());
        rc.stack.pop_back();
    }
    if (path.empty()) {
        // A path that ends with "." names the value itself.
        rc.stack.push_back(std::move(start));
        return;
    }
    IObjectsAccess* obj = ScriptRuntime::ObjectsOf(start);
    if (!obj) return;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        S_VARIABLE member;
        obj->GetMember(member, path[i]);
        obj = ScriptRuntime::ObjectsOf(member);
        if (!obj) return;
    }
    S_VARIABLE result;
    if (obj->IsCommonMember(path.back()))
        obj->GetCommonMember(result, path.back());
    else
        obj->GetMember(result, path.back());
    rc.stack.push_back(std::move(result));
}

// The direct form's answer, when there is a direct form for the program as
// it stands and it can answer for this row (see DirectProgram.h).
bool RunDirect(const S_COMPILEDEXPRESSION& e, IBasicAccess* context, CDirectProgram::Value& result) {
    const CDirectProgram* direct = e.m_direct.get();
    if (!direct || e.m_directSource != e.m_program.data() || e.m_directCount != e.m_program.size()) return false;
    // Past the nesting limit the general run reports it.
    if (t_aborting || t_depth >= ScriptRuntime::CNestingGuard::kMaxDepth) return false;
    return direct->Run(AsRow(context), result);
}

}  // namespace

namespace ScriptRuntime {

CNestingGuard::CNestingGuard() {
    if (t_aborting) throw CPostfixProcException(ScriptErrors::kRecursion);
    if (t_depth >= kMaxDepth) {
        t_aborting = true;
        throw CPostfixProcException(ScriptErrors::kRecursion);
    }
    ++t_depth;
}

CNestingGuard::~CNestingGuard() {
    if (--t_depth == 0) {
        t_aborting = false;
        t_abortLogged = false;
    }
}

bool CNestingGuard::Aborting() { return t_aborting; }

bool CNestingGuard::ShouldLogAbort() {
    if (t_abortLogged) return false;
    t_abortLogged = true;
    return true;
}

}  // namespace ScriptRuntime

void S_COMPILEDEXPRESSION::Run(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop,
                               VARIABLE_SCOPE* scope) const {
    ScriptRuntime::CNestingGuard guard;
    S_RUNCONTEXT rc{stack, context, tableId, stop, scope};
    rc.tables = m_tables;
    for (const S_VARIABLE& token : m_program) {
        switch (token.Kind()) {
            case VK_STRING:
            case VK_NUMBER:
                stack.push_back(token);
                break;
            case VK_OPERATOR:
                RunOperator(rc, token.Code());
                break;
            case VK_COLUMN:
                PushColumn(rc, token.Argument());
                break;
            case VK_CALL:
                ScriptRuntime::CallSystemFunction(rc, token.Code(), token.Argument());
                break;
            case VK_NAME:
                if (scope) stack.push_back((*scope)[token.Text()]);
                break;
            case VK_SYSVAR:
                PushSystemVariable(rc, token.Argument());
                break;
            case VK_MEMBERPATH:
                PushMemberPath(rc, token);
                break;
            default:
                break;
        }
    }
}

bool S_COMPILEDEXPRESSION::IsTrue(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop,
                                  VARIABLE_SCOPE* scope) const {
    if (!context) return false;
    if (!m_compiled) return true;
    CDirectProgram::Value direct;
    if (RunDirect(*this, context, direct)) return direct.text ? direct.length != 0 : direct.number != 0;
    try {
        Run(stack, context, tableId, stop, scope);
        if (stack.empty()) return false;
        S_VARIABLE& top = stack.back();
        bool result = top.IsNumber() ? top.GetNumber() != 0 : !top.GetString().empty();
        stack.pop_back();
        return result;
    } catch (const std::exception& e) {
        LogRuntimeError(e.what());
    } catch (...) {
        LogRuntimeError("Runtime error: Internal error.");
    }
    return false;
}

namespace {

// FilterRows for an expression whose direct form is flat: blocks of rows,
// each decided term by term in place (CDirectProgram::RunTerms); the rows
// the direct form cannot decide then run on the general evaluator in their
// order, block by block. pass holds count zeros on entry.
size_t FilterFlat(const S_COMPILEDEXPRESSION& e, const CDirectProgram& direct, VALUE_STACK& stack,
                  const AUTO::CSmartPtr<CTableItem>* rows, size_t count, int32_t tableId, CEvent* stop,
                  VARIABLE_SCOPE* scope, std::vector<uint8_t>& pass) {
    constexpr size_t kBlock = CDirectProgram::kRowBlock;
    // The rows lie far apart, each behind the pointer the list holds and its
    // cells behind the row: a chain of reads from memory per row. The walk
    // runs it as a pipeline over blocks of rows, so that no read waits on
    // memory: in one step, the rows of a block are read (their cell arrays
    // found, and the cells the first term reads fetched) while the rows two
    // blocks on are fetched, the first term runs on the block read in the
    // step before, fetching for the rows it leaves open the cell the next
    // term reads, and the other terms run on the block before that, whose
    // cells have had a whole step to come in. Only the lines a term reads
    // are fetched, of the rows it reads them of. A cell is fetched whether
    // or not the row has it, since fetching never faults. Nothing is
    // allocated.
    // The cells the first term reads (a literal reads none: its other side twice).
    const int32_t firstA = direct.FirstTermColumn(0) >= 0 ? direct.FirstTermColumn(0) : direct.FirstTermColumn(1);
    const int32_t firstB = direct.FirstTermColumn(1) >= 0 ? direct.FirstTermColumn(1) : firstA;
    const uintptr_t offsetA = firstA < 0 ? 0 : uintptr_t(firstA) * sizeof(S_TABLECELL) + S_TABLECELL::kFetchOffset;
    const uintptr_t offsetB = firstB < 0 ? 0 : uintptr_t(firstB) * sizeof(S_TABLECELL) + S_TABLECELL::kFetchOffset;
    // A cell array starts on a cache line: two cells of one line are fetched once.
    const bool twoLines = offsetA / 64 != offsetB / 64;
    auto fetchRow = [&](size_t i) {
        if (const CTableItem* row = rows[i].Get()) __builtin_prefetch(&row->m_cells);
    };
    // Reads the rows of the block at from into block and open, fetching those two blocks on.
    auto readBlock = [&](size_t from, CDirectProgram::RowBlock& block, uint64_t& open) {
        const size_t n = std::min(kBlock, count - from);
        // Gathered in registers: the block lies in memory the loop also writes.
        uint64_t found = 0;
        uint32_t fewest = UINT32_MAX;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = from + k;
            if (i + 2 * kBlock < count) fetchRow(i + 2 * kBlock);
            // An empty pointer is a row without context, which never passes.
            const CTableItem* row = rows[i].Get();
            if (!row) {
                block.cells[k] = nullptr;
                block.sizes[k] = 0;
                continue;
            }
            const S_TABLECELL* cells = row->m_cells.data();
            const uint32_t size = uint32_t(std::min<size_t>(row->m_cells.size(), UINT32_MAX));
            block.cells[k] = cells;
            block.sizes[k] = size;
            fewest = std::min(fewest, size);
            found |= uint64_t(1) << k;
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(cells) + offsetA));
            if (twoLines)
                __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(cells) + offsetB));
        }
        block.fewest = fewest;
        open = found;
    };
    // Three blocks in turn: read in step s, first term in step s + 1, the
    // other terms and the answers in step s + 2.
    constexpr size_t kStages = 3;
    CDirectProgram::RowBlock blocks[kStages];
    uint64_t opens[kStages] = {}, passes[kStages] = {}, generals[kStages] = {};
    const size_t terms = direct.TermCount();
    const size_t blockCount = (count + kBlock - 1) / kBlock;
    for (size_t i = 0; i < std::min(count, 2 * kBlock); ++i) fetchRow(i);
    size_t passed = 0;
    for (size_t step = 0; step < blockCount + kStages - 1; ++step) {
        if (step < blockCount) {
            const size_t b = step % kStages;
            readBlock(step * kBlock, blocks[b], opens[b]);
            passes[b] = generals[b] = 0;
        }
        if (step >= 1 && step - 1 < blockCount) {
            const size_t b = (step - 1) % kStages;
            direct.RunTerms(blocks[b], 0, 1, opens[b], passes[b], generals[b]);
        }
        if (step < 2 || step - 2 >= blockCount) continue;
        const size_t b = (step - 2) % kStages, from = (step - 2) * kBlock;
        direct.RunTerms(blocks[b], 1, terms, opens[b], passes[b], generals[b]);
        const uint64_t held = direct.Passed(opens[b], passes[b]);
        for (uint64_t m = held; m; m &= m - 1) pass[from + size_t(__builtin_ctzll(m))] = 1;
        passed += size_t(__builtin_popcountll(held));
        for (uint64_t m = generals[b]; m; m &= m - 1) {
            const size_t i = from + size_t(__builtin_ctzll(m));
            const bool yes = e.IsTrue(stack, rows[i].Get(), tableId, stop, scope);
            pass[i] = uint8_t(yes);
            passed += size_t(yes);
        }
    }
    return passed;
}

}  // namespace

size_t S_COMPILEDEXPRESSION::FilterRows(VALUE_STACK& stack, const AUTO::CSmartPtr<CTableItem>* rows, size_t count,
                                        int32_t tableId, CEvent* stop, VARIABLE_SCOPE* scope,
                                        std::vector<uint8_t>& pass) const {
    pass.assign(count, 0);
    // Direct runs do not nest, so what allows one allows them all.
    const CDirectProgram* direct = m_compiled && m_direct && m_directSource == m_program.data() &&
                                           m_directCount == m_program.size() && !t_aborting &&
                                           t_depth < ScriptRuntime::CNestingGuard::kMaxDepth
                                       ? m_direct.get()
                                       : nullptr;
    if (direct && direct->Flat()) return FilterFlat(*this, *direct, stack, rows, count, tableId, stop, scope, pass);
    // The direct form reads the rows in order: what its columns need is
    // fetched rows ahead (FetchRowsAhead). The general evaluator reads what
    // it reads.
    const std::vector<int32_t> none;
    const std::vector<int32_t>& columns = direct ? direct->Columns() : none;
    size_t passed = 0;
    for (size_t i = 0; i < count; ++i) {
        if (direct) FetchRowsAhead(rows, i, count, columns.data(), columns.size());
        CTableItem* row = rows[i].Get();
        CDirectProgram::Value v;
        const bool yes = direct && row && direct->Run(row, v) ? (v.text ? v.length != 0 : v.number != 0)
                                                              : IsTrue(stack, row, tableId, stop, scope);
        pass[i] = yes;
        passed += yes;
    }
    return passed;
}

const CDirectProgram* FlatDirectForm(const S_COMPILEDEXPRESSION& e) {
    return e.m_compiled && e.m_direct && e.m_directSource == e.m_program.data() &&
                   e.m_directCount == e.m_program.size() && e.m_direct->Flat()
               ? e.m_direct.get()
               : nullptr;
}

size_t FilterColumns(const S_COMPILEDEXPRESSION& e, VALUE_STACK& stack, const AUTO::CSmartPtr<CTableItem>* rows,
                     size_t count, const CDirectProgram::CompactColumn* columns, int32_t tableId, CEvent* stop,
                     VARIABLE_SCOPE* scope, std::vector<uint8_t>& pass) {
    const CDirectProgram* direct = FlatDirectForm(e);
    // Direct runs do not nest, so what allows one allows them all (as in FilterRows).
    const bool runs = direct && !t_aborting && t_depth < ScriptRuntime::CNestingGuard::kMaxDepth;
    size_t passed = 0;
    count = std::min(count, pass.size());
    // A row on the general evaluator, as FilterRows runs it.
    auto decideGenerally = [&](size_t i) {
        const int r = e.IsTrue(stack, rows[i].Get(), tableId, stop, scope);
        stack.clear();
        pass[i] = uint8_t(r);
        passed += size_t(r);
    };
    if (!runs) {
        for (size_t i = 0; i < count; ++i)
            if (pass[i]) decideGenerally(i);
        return passed;
    }
    // Blocks of rows, each decided term by term; the rows the direct form
    // cannot decide are then run on the general evaluator in their order.
    constexpr size_t kBlock = 1024;
    constexpr uint8_t kGeneral = 2;
    size_t open[kBlock], held[kBlock], general[kBlock];
    for (size_t from = 0; from < count; from += kBlock) {
        const size_t end = std::min(count, from + kBlock);
        size_t n = 0;
        for (size_t i = from; i < end; ++i) {
            open[n] = i;
            n += size_t(pass[i] != 0);
        }
        size_t generals = 0;
        const size_t holds = direct->RunColumnsOver(columns, open, n, held, general, generals);
        std::fill(pass.begin() + ptrdiff_t(from), pass.begin() + ptrdiff_t(end), uint8_t(0));
        for (size_t k = 0; k < holds; ++k) pass[held[k]] = 1;
        passed += holds;
        if (generals == 0) continue;
        for (size_t k = 0; k < generals; ++k) pass[general[k]] = kGeneral;
        for (size_t i = from; i < end; ++i)
            if (pass[i] == kGeneral) decideGenerally(i);
    }
    return passed;
}

std::u16string S_COMPILEDEXPRESSION::EvaluateToString(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId,
                                                      CEvent* stop, VARIABLE_SCOPE* scope) const {
    if (!context || !m_compiled) return {};
    CDirectProgram::Value direct;
    if (RunDirect(*this, context, direct))
        return direct.text ? std::u16string(direct.text, direct.length) : ScriptNumber::Format(direct.number);
    try {
        Run(stack, context, tableId, stop, scope);
        if (stack.empty()) return {};
        std::u16string text = stack.back().GetString();
        stack.pop_back();
        return text;
    } catch (const std::exception& e) {
        LogRuntimeError(e.what());
    } catch (...) {
        LogRuntimeError("Runtime error: Internal error.");
    }
    return {};
}

S_VARIABLE S_COMPILEDEXPRESSION::Evaluate(VALUE_STACK& stack, IBasicAccess* context, int32_t tableId, CEvent* stop,
                                          VARIABLE_SCOPE* scope) const {
    if (!context) return S_VARIABLE(std::u16string());
    if (!m_compiled) return S_VARIABLE(0.0f);
    CDirectProgram::Value direct;
    if (RunDirect(*this, context, direct))
        return direct.text ? S_VARIABLE(std::u16string(direct.text, direct.length)) : S_VARIABLE(direct.number);
    try {
        Run(stack, context, tableId, stop, scope);
        if (stack.empty()) return S_VARIABLE(0.0f);
        S_VARIABLE top = stack.back();
        stack.pop_back();
        return top;
    } catch (const std::exception& e) {
        LogRuntimeError(e.what());
    } catch (...) {
        LogRuntimeError("Runtime error: Internal error.");
    }
    return S_VARIABLE(0.0f);
}
