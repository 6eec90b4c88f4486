// The statement runtime: executes a macro's compiled code on the caller's
// thread with a scope of its own that refers to the caller's variables.
#include <QFile>
#include <memory>

#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/script/CommonVarAccess.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ConsoleAccess.h"
#include "client/script/ItemsList.h"
#include "client/script/ScriptNumber.h"
#include "client/script/TableCatalog.h"
#include "client/script/VariablesAccess.h"
#include "client/script/statements/LockersMap.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/MacroCode.h"
#include "client/script/statements/MacroFolders.h"
#include "client/script/statements/StatementMessages.h"
#include "platform/Event.h"

namespace {

using namespace MacroCode;

const std::u16string kLockersName = u"@common_lockers";
// Query looks this name up in the run's scope when a select carries table id -1.
const std::u16string kConsoleListName = std::u16string(1, char16_t(1)) + u"current_console_list";

// Ends the run with its error text (empty: a normal end).
struct RunEnd {
    // Thrown by Finish without text and by Fail with one. CMacroRun::Run catches it and returns
    // the text, so a handler can end the run from any depth.
    QString error;
};

// One text file a run reads or writes; lines end with "\n" on disk, and a
// "\r\n" written elsewhere reads back as the same line.
class CTextFile {
public:
    bool IsOpen() const { return m_file.isOpen(); }
    void Close() {
        if (m_file.isOpen()) m_file.close();
    }
    bool Open(const QString& path, QIODevice::OpenMode mode, QString& error) {
        // The previous file is closed first, so a failed open leaves this object with no file open
        // at all.
        Close();
        m_file.setFileName(path);
        if (!m_file.open(mode)) {
            error = m_file.errorString();
            return false;
        }
        return true;
    }
    // False at the end of the file (error empty) or on a read error.
    bool ReadLine(std::u16string& line, QString& error) {
        if (m_file.atEnd()) return false;
        QByteArray bytes = m_file.readLine();
        // An empty line still arrives as its line end, so no bytes together with an error code
        // means a failed read and not a blank line.
        if (bytes.isEmpty() && m_file.error() != QFileDevice::NoError) {
            error = m_file.errorString();
            return false;
        }
        while (!bytes.isEmpty() && (bytes.endsWith('\n') || bytes.endsWith('\r'))) bytes.chop(1);
        line = QString::fromUtf8(bytes).toStdU16String();
        return true;
    }
    bool Write(const std::u16string& text, QString& error) {
        const QByteArray bytes = QString::fromStdU16String(text).toUtf8();
        // The flush after each write makes a failure show up at the statement that caused it, and
        // not at a later write or at the close.
        if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
            error = m_file.errorString();
            return false;
        }
        return true;
    }

private:
    QFile m_file;
};

// One execution of one macro: an interpreter over 16-bit words. At the start of each step pos
// stands on an instruction word, with its operands right behind it. Operands are indexes into the
// macro's names or expressions, jump targets, or plain values. The object serves a single run and
// holds everything that changes during it.
class CMacroRun {
public:
    CMacroRun(const S_MACRO& macro, CEvent* stop, IBasicAccess* context, VARIABLE_SCOPE& caller, int32_t tableId)
        : m(macro), code(macro.m_code), stop(stop), context(context), caller(caller), tableId(tableId) {}

    // This also runs when an exception other than RunEnd leaves Run, so files and owned locks are
    // given up on every way out.
    ~CMacroRun() {
        // The item lists, the files, then the locks; the scope goes last.
        lists.clear();
        input.Close();
        output.Close();
        ownedLockers.reset();
    }

    // Prepares the programs, the scope, the console and stores, the lockers and the arguments, in
    // that order, then steps through the code. The result is an empty string for a normal end, a
    // return or a stop, and an error text otherwise.
    QString Run(std::list<S_VARIABLE>* args, S_VARIABLE* returnValue) {
        this->returnValue = returnValue;
        // Cleared up front, so a macro that ends without returning a value yields an empty text
        // and not what the caller's variable held before.
        if (returnValue) returnValue->SetText(std::u16string());
        programs.resize(m.m_blocks.size());
        for (size_t i = 0; i < m.m_blocks.size(); ++i)
            if (!m.m_blocks[i].empty()) {
                // An empty block is skipped but keeps its slot, so an expression index in the code
                // matches the same index in m_blocks.
                programs[i].FromBytes(m.m_blocks[i].data(), m.m_blocks[i].size());
                programs[i].m_tables = m.m_tables;
            }

        // The references point straight at the caller's variables, so that scope must keep its
        // entries in place until the run is over.
        for (auto& [name, variable] : caller) local[name].SetReference(&variable);
        console = Interface<IConsoleAccess>(caller, u"console");
        common = Interface<ICommonVarAccess>(caller, u"common");
        application = Interface<ICommonVarAccess>(caller, u"application");
        auto held = local.find(kLockersName);
        // A lockers object found in the caller's scope is used and left alone at the end.
        // Otherwise the run makes its own and enters it under the same name, where a macro run
        // with this scope as its caller would find it.
        if (held == local.end() || !held->second.GetObject()) {
            ownedLockers = std::make_unique<CLockersMap>(stop);
            local[kLockersName] = S_VARIABLE(static_cast<IBasicAccess*>(ownedLockers.get()));
        }
        lockers = dynamic_cast<ICommonLockersAccess*>(local[kLockersName].GetObject());

        if (args) {
            // A wrong number of arguments ends the run before its first instruction. With a null
            // args the check is skipped and no parameter is set.
            if (args->size() != m.m_params.size()) return StatementMessageText(STRID::ScriptBadCode);
            auto arg = args->begin();
            for (const auto& name : m.m_params) local[name] = *arg++;
        }

        try {
            // Reaching the end of the code is a normal end, and so is a jump to a target at or
            // behind it.
            while (pos < code.size()) {
                // The stop event is tested between instructions; long waits inside one get the
                // same event passed along.
                if (stop && stop->IsSet()) break;
                Step();
            }
        } catch (const RunEnd& end) {
            return end.error;
        }
        return {};
    }

private:
    template <typename I>
    static I* Interface(VARIABLE_SCOPE& scope, const char16_t* name) {
        // A missing name and an object of another type both give null, which the instructions
        // treat as the feature not being there.
        auto it = scope.find(name);
        return it == scope.end() ? nullptr : dynamic_cast<I*>(it->second.GetObject());
    }

    [[noreturn]] static void Fail(const QString& error) { throw RunEnd{error}; }
    [[noreturn]] static void Damaged() { Fail(StatementMessageText(STRID::ScriptBadCode)); }
    [[noreturn]] static void Finish() { throw RunEnd{}; }

    // --- operands ---
    void Need(size_t words) const {
        // W does not check its index, so a handler calls this first with its full length,
        // instruction word included. With 10 words of code and pos at 8, Need(3) fails because 11
        // is more than 10.
        if (pos + words > code.size()) Damaged();
    }
    uint16_t W(size_t k) const { return code[pos + k]; }
    S_VARIABLE& Var(uint16_t nameIndex) {
        if (nameIndex >= m.m_names.size()) Damaged();
        // A name that is not in the scope yet gets an entry here, so a first assignment needs no
        // declaration.
        return local[m.m_names[nameIndex]];
    }
    const std::u16string& NameText(uint16_t nameIndex) const {
        if (nameIndex >= m.m_names.size()) Damaged();
        return m.m_names[nameIndex];
    }
    const S_COMPILEDEXPRESSION& Program(uint16_t index) const {
        // kNone is not a valid index here; a caller with an optional expression tests for it
        // beforehand.
        if (index >= programs.size()) Damaged();
        return programs[index];
    }
    // Follows one reference and no further.
    static S_VARIABLE& OneReference(S_VARIABLE& v) { return v.Reference() ? *v.Reference() : v; }

    std::u16string Text(uint16_t expression) {
        // The evaluations of a run share one stack, so leftovers of the previous expression are
        // dropped first.
        stack.clear();
        return Program(expression).EvaluateToString(stack, context, tableId, stop, &local);
    }
    bool True(uint16_t expression) {
        stack.clear();
        return Program(expression).IsTrue(stack, context, tableId, stop, &local);
    }
    S_VARIABLE Value(uint16_t expression) {
        stack.clear();
        return Program(expression).Evaluate(stack, context, tableId, stop, &local);
    }
    std::u16string OptionalText(uint16_t expression) {
        return expression == kNone ? std::u16string() : Text(expression);
    }

    void JumpTo(uint16_t target) { pos = target; }

    // --- console and files ---
    void ConsolePrint(const std::u16string& text) {
        if (console) console->Print(text);
    }
    void ShowFileError(const QString& message) {
        // The message is cut to 255 characters before the line end is added, so the line end is
        // never lost.
        ConsolePrint((message.left(255) + QStringLiteral("\r\n")).toStdU16String());
    }

    // Reads the caller's scope and not the local one, so a variable that exists only in this macro
    // has no effect on the key. A missing number counts as 0 and a missing race name as empty.
    S_GAMEKEY CurrentKey() {
        auto number = [&](const char16_t* name) -> uint16_t {
            auto it = caller.find(name);
            if (it == caller.end()) return 0;
            S_VARIABLE copy = it->second;
            // Only the low 16 bits are kept: 65537 becomes 1.
            return uint16_t(uint32_t(ScriptNumber::RoundAddHalf(copy.GetNumber())));
        };
        std::u16string raceName;
        auto race = caller.find(u"racename");
        if (race != caller.end()) {
            S_VARIABLE copy = race->second;
            raceName = copy.GetString();
        }
        return S_GAMEKEY(number(u"turn"), number(u"section"), raceName);
    }
    // Looked up on each use, unlike the console and the stores, which are fetched once at the
    // start.
    IVariablesAccess* Game() { return Interface<IVariablesAccess>(caller, u"game"); }

    // --- instructions ---
    void Step() {
        // Each instruction must either add its own length to pos, set pos by a jump, or end the
        // run; otherwise the same instruction would run again.
        Need(1);
        switch (W(0)) {
            case kAssign: {
                Need(3);
                S_VARIABLE& v = Var(W(1));
                // A variable that holds an object takes the evaluated value as it is; for any
                // other kind the expression is evaluated to text. The kind is tested behind the
                // reference, so a caller's object counts too.
                if (OneReference(v).Kind() == VK_OBJECT)
                    v = Value(W(2));
                else
                    v.SetTextThrough(Text(W(2)));
                pos += 3;
                break;
            }
            case kElementAssign: {
                Need(4);
                S_VARIABLE& v = Var(W(1));
                // The index is evaluated before the value, which matters when both call functions
                // that change variables.
                const std::u16string index = Text(W(2));
                const std::u16string value = Text(W(3));
                OneReference(v).SetElement(index, value);
                pos += 4;
                break;
            }
            case kCall:
                Need(2);
                // The expression is evaluated for what it does; its text is dropped.
                Text(W(1));
                pos += 2;
                break;
            case kIf:
                Need(4);
                // Both outcomes have a target of their own, so the instruction's length is not
                // needed here.
                JumpTo(True(W(1)) ? W(2) : W(3));
                break;
            case kJump:
                Need(2);
                JumpTo(W(1));
                break;
            case kCase:
            case kWhile:
                Need(3);
                // A true condition falls through into the body behind the instruction, a false one
                // jumps past it. Until, below, is the mirror image.
                if (True(W(1)))
                    pos += 3;
                else
                    JumpTo(W(2));
                break;
            case kUntil:
                Need(3);
                if (True(W(1)))
                    JumpTo(W(2));
                else
                    pos += 3;
                break;
            case kFor:
                For();
                break;
            case kNext:
                Next();
                break;
            case kReturn:
                Need(2);
                // When the caller wants no result, the expression is not evaluated, so functions
                // in it are not called. Finish throws, which is why no break follows.
                if (W(1) != kNone && returnValue) *returnValue = Value(W(1));
                Finish();
            case kStop:
                Finish();
            case kDim:
                Dim();
                break;
            case kCommon:
                Common();
                break;
            case kPrint:
            case kPrintNoLineEnd:
                // Print goes to the output file while one is open; crt, below, passes false and
                // stays on the console.
                Print(W(0) == kPrint, true);
                break;
            case kCrt:
            case kCrtNoLineEnd:
                Print(W(0) == kCrt, false);
                break;
            case kTrace:
            case kTraceNoLineEnd: {
                Need(2);
                const bool lineEnd = W(0) == kTrace;
                // The text is evaluated before the console is looked at, so its function calls
                // happen without a console as well.
                std::u16string text = OptionalText(W(1));
                if (lineEnd) text += u"\r\n";
                if (console) console->Trace(text);
                pos += 2;
                break;
            }
            case kCls:
                if (console) console->Cls();
                pos += 1;
                break;
            case kClEol:
                if (console) console->ClearToEndOfLine();
                pos += 1;
                break;
            case kClEos:
                if (console) console->ClearToEndOfScreen();
                pos += 1;
                break;
            case kPrompt:
                Need(2);
                // Here too the expression is evaluated with or without a console.
                if (console)
                    console->Prompt(Text(W(1)));
                else
                    Text(W(1));
                pos += 2;
                break;
            case kTclRead: {
                Need(2);
                S_VARIABLE& v = Var(W(1));
                // Without a console the variable keeps its value.
                if (console) {
                    S_VARIABLE text;
                    console->GetText(text);
                    v.SetTextThrough(text.GetString());
                }
                pos += 2;
                break;
            }
            case kInput:
            case kIn:
                Input(W(0) == kInput);
                break;
            case kOpen:
                Open();
                break;
            case kClose:
                Need(2);
                // Output and new share one file object, so either mode word closes it. A mode word
                // other than these three closes nothing.
                if (W(1) == kModeInput)
                    input.Close();
                else if (W(1) == kModeOutput || W(1) == kModeNew)
                    output.Close();
                pos += 2;
                break;
            case kConvert:
                Convert();
                break;
            case kSelect:
            case kTable:
                Query(W(0) == kTable);
                break;
            case kReadNext:
            case kReadPrev:
                ReadList(W(0) == kReadNext);
                break;
            case kUpdate: {
                Need(3);
                const std::u16string field = Text(W(1));
                const std::u16string value = Text(W(2));
                // Both texts are evaluated even when the caller has no game object; the update is
                // then skipped and the run goes on.
                if (IVariablesAccess* game = Game()) game->UpdateObjectField(field, value, CurrentKey());
                pos += 3;
                break;
            }
            default:
                // An unknown instruction word has no known length, so the run cannot skip it and
                // ends with the bad-code error.
                Damaged();
        }
    }

    // The loop test of for and next: true when the loop is done.
    bool LoopEnds(S_VARIABLE& variable, float step, float limit) {
        // A step of zero would never reach the limit, so the loop counts as done at once, even
        // before its first pass.
        if (step == 0.0f) return true;
        S_VARIABLE& v = OneReference(variable);
        int order = 0;  // v compared with the limit; 0 also when they cannot be compared
        if (v.Kind() == VK_NUMBER) {
            order = v.Number() < limit ? -1 : v.Number() > limit ? 1 : 0;
        } else if (v.Kind() == VK_STRING) {
            // A variable holding text is compared as text with the written form of the limit, not
            // by its numeric value.
            const std::u16string l = ScriptNumber::Format(limit);
            const int c = v.Text().compare(l);
            order = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // The limit itself is still inside the loop. Counting from 1 to 3 by 1, the value 3 gives
        // order 0 and runs the body; 4 gives order 1 and ends. With a negative step the test is
        // reversed.
        return step > 0.0f ? order > 0 : order < 0;
    }

    // After the start (for) or the advance (next): exit or enter the body.
    void ForTest(size_t forPos, S_VARIABLE& variable, float step, float limit) {
        // Reads the for instruction at forPos without a bounds check, so For and Next must first
        // make sure that its 8 words are there.
        const uint16_t conditionKind = code[forPos + 5];
        const uint16_t condition = code[forPos + 6];
        const uint16_t exit = code[forPos + 7];
        bool done = LoopEnds(variable, step, limit);
        // The extra condition is evaluated only while the limit still allows a pass. Until ends
        // the loop when it is true, while ends it when it is false.
        if (!done && condition != kNone) {
            if (conditionKind == kConditionUntil)
                done = True(condition);
            else if (conditionKind == kConditionWhile)
                done = !True(condition);
        }
        if (done)
            JumpTo(exit);
        else
            pos = forPos + 8;
    }

    float StepOf(size_t forPos) {
        const uint16_t step = code[forPos + 4];
        // A loop without a step expression advances by 1.
        return step == kNone ? 1.0f : float(ScriptNumber::WToF(Text(step)));
    }

    void For() {
        // The 8 words are the instruction, the variable's name, start, limit, step, kind of
        // condition, condition and exit target.
        Need(8);
        const size_t forPos = pos;
        S_VARIABLE& v = Var(W(1));
        // The start value is stored before step and limit are evaluated, so they see it: with a
        // start of 5, a limit written as the variable plus 2 is 7.
        v.SetTextThrough(Text(W(2)));
        const float step = StepOf(forPos);
        const float limit = float(ScriptNumber::WToF(Text(code[forPos + 3])));
        ForTest(forPos, v, step, limit);
    }

    void Next() {
        Need(2);
        const size_t forPos = W(1);
        // The operand is the position of the matching for. Its whole length and its instruction
        // word are checked, because the reads below and in ForTest rely on them.
        if (forPos + 8 > code.size() || code[forPos] != kFor) Damaged();
        S_VARIABLE& v = Var(code[forPos + 1]);
        // Step and limit are evaluated again on each pass, so a body that changes a variable used
        // in them changes the rest of the loop.
        const float step = StepOf(forPos);
        const float limit = float(ScriptNumber::WToF(Text(code[forPos + 3])));
        // The step as its text shows it: whole exactly, fractions at two decimals
        // rounded half away from zero (a step of 0.125 advances by 0.13).
        const bool whole = float(ScriptNumber::ToInt(step)) == step;
        OneReference(v).AddNumber(whole ? step : RoundToHundredths(step));
        ForTest(forPos, v, step, limit);
    }

    void Dim() {
        Need(3);
        S_VARIABLE& v = Var(W(1));
        int32_t kind = -1;
        switch (W(2)) {
            case kTypeArray:
                kind = VK_ARRAY;
                break;
            case kTypeStack:
                kind = VK_STACK;
                break;
            case kTypeQueue:
                kind = VK_QUEUE;
                break;
            case kTypeMap:
                kind = VK_MAP;
                break;
            case kTypeObject:
                kind = VK_OBJECT;
                break;
            default:
                Damaged();
        }
        // A variable of the run's own is replaced by an empty one each time, so a dim inside a
        // loop clears it. One that refers to the caller's variable is replaced only if its kind
        // differs, so an array handed in keeps its elements.
        if (!v.Reference())
            v = S_VARIABLE(kind);
        else if (v.Reference()->Kind() != kind)
            *v.Reference() = S_VARIABLE(kind);
        pos += 3;
    }

    void Common() {
        Need(3);
        const size_t count = W(2);
        // The length depends on a word of the instruction itself, so it is checked twice: first
        // far enough to read the count, then for the names. A count of 4 takes 7 words.
        Need(3 + count);
        std::vector<std::u16string> names;
        for (size_t k = 0; k < count; ++k) names.push_back(NameText(W(3 + k)));
        const std::u16string group = Text(W(1));
        if (group.empty()) Fail(StatementMessageText(STRID::ScriptCommonEmpty));
        // A group name starting with an underscore lives in the application store, any other in
        // the common one. The empty name was refused above, so the first character exists.
        ICommonVarAccess* store = group[0] == u'_' ? application : common;
        if (store) {
            ELockWait result = ELockWait::Locked;
            // Only a CLockersMap reports how the wait went. With another kind of lockers, or none,
            // the result stays Locked and binding goes ahead.
            if (auto* map = dynamic_cast<CLockersMap*>(lockers))
                result = map->Acquire(group, store, stop, INFINITE_WAIT);
            else if (lockers)
                lockers->AddLocker(group, store);
            const QString name = QString::fromStdU16String(group);
            // A stop during the wait ends the run without an error text, while a deadlock or a
            // timeout ends it with one naming the group.
            if (result == ELockWait::Stopped) Finish();
            if (result == ELockWait::Deadlock) Fail(QString::fromLatin1(StatementError::kLockDeadlock).arg(name));
            if (result == ELockWait::TimedOut) Fail(QString::fromLatin1(StatementError::kLockTimeout).arg(name));
            // Binding comes last, so the variables enter the scope only after a failed or stopped
            // wait has been ruled out.
            store->BindCommon(names, group, local);
        }
        pos += 3 + count;
    }

    void Print(bool lineEnd, bool toFile) {
        Need(2);
        const uint16_t expression = W(1);
        pos += 2;
        const bool file = toFile && output.IsOpen();
        std::u16string text = OptionalText(expression);
        // A file gets a bare "\n" and the console "\r\n", so the target must be settled before the
        // line end is added.
        if (lineEnd) text += file ? u"\n" : u"\r\n";
        if (!file) {
            ConsolePrint(text);
            return;
        }
        QString error;
        // A failed write is reported on the console, and the macro goes on with its next
        // instruction.
        if (!output.Write(text, error)) ShowFileError(error);
    }

    void Input(bool mayUseFile) {
        Need(7);
        S_VARIABLE& v = Var(W(1));
        const uint16_t modeExpr = W(2), timeoutExpr = W(4);
        const bool noLineEnd = W(3) != 0;
        const uint16_t thenTarget = W(5), elseTarget = W(6);
        // Mode and timeout are evaluated even if the line then comes from a file; -1 stands for
        // one that was not given.
        const int32_t mode = modeExpr == kNone ? -1 : ScriptNumber::WToI(Text(modeExpr));
        const int32_t timeout = timeoutExpr == kNone ? -1 : ScriptNumber::WToI(Text(timeoutExpr));
        // The input instruction prefers an open input file, while in passes false and goes to the
        // console even if a file is open.
        if (mayUseFile && input.IsOpen()) {
            std::u16string line;
            QString error;
            if (input.ReadLine(line, error)) {
                v.SetTextThrough(line);
                JumpTo(thenTarget);
                return;
            }
            if (!error.isEmpty()) ShowFileError(error);
            // The end of the file and a read error both take the else branch; only the error is
            // shown as well.
            JumpTo(elseTarget);
            return;
        }
        if (!console) {
            JumpTo(elseTarget);
            return;
        }
        // The entry goes into a separate variable first, so the macro's own keeps its value when
        // nothing arrives.
        S_VARIABLE entered;
        const bool arrived = console->Input(entered, mode, timeout);
        if (arrived) v.SetTextThrough(entered.GetString());
        // The line end is printed after a missed input too, unless the instruction turns it off.
        if (!noLineEnd) console->Print(u"\r\n");
        JumpTo(arrived ? thenTarget : elseTarget);
    }

    void Open() {
        Need(5);
        const QString name = QString::fromStdU16String(Text(W(1)));
        const uint16_t mode = W(2), thenTarget = W(3), elseTarget = W(4);
        QString path, error;
        bool opened = false;
        // The name is checked before the file is opened, and a refused one takes the same path as
        // a failed open. From here on the resolved path is used, not the name as written.
        if (!CMacroFolders::Resolve(name, path)) {
            error = QString::fromLatin1(StatementError::kFileOutside).arg(name);
        } else if (mode == kModeInput) {
            opened = input.Open(path, QIODevice::ReadOnly, error);
        } else if (mode == kModeOutput) {
            // Output keeps what the file holds and adds to its end; new, below, empties it first.
            opened = output.Open(path, QIODevice::WriteOnly | QIODevice::Append, error);
        } else if (mode == kModeNew) {
            opened = output.Open(path, QIODevice::WriteOnly | QIODevice::Truncate, error);
        } else {
            Damaged();
        }
        if (opened) {
            if (thenTarget == kNone)
                pos += 5;
            else
                JumpTo(thenTarget);
            return;
        }
        // With both targets given, a failure goes to the else branch and nothing is shown.
        // Otherwise the error is printed and the macro continues behind the instruction.
        if (thenTarget == kNone || elseTarget == kNone) {
            ShowFileError(error);
            pos += 5;
        } else {
            JumpTo(elseTarget);
        }
    }

    void Convert() {
        Need(4);
        S_VARIABLE& target = OneReference(Var(W(2)));
        // The target must already be an array, either declared by dim or handed in, and this is
        // checked before the text is evaluated.
        if (target.Kind() != VK_ARRAY) Damaged();
        const std::u16string text = Text(W(1));
        const std::vector<std::u16string> pieces =
            W(3) == kNone ? SplitString(text, u' ') : SplitStringAny(text, Text(W(3)));
        // The pieces are complete before the array is set, so the source text may be built from
        // the target's own elements.
        target.SetArray(pieces);
        pos += 4;
    }

    void Query(bool isTable) {
        // Table has one more word than select, its flags, right behind the instruction word; k
        // shifts the later operands by it. A table instruction with 2 column names takes 9 words.
        const size_t head = isTable ? 7 : 6;
        Need(head);
        const size_t k = isTable ? 1 : 0;  // the flag word of table
        const uint32_t flags = isTable ? W(1) : 0;
        const uint16_t condition = W(1 + k);
        // The id is stored high word first: the words 1 and 2 give 65538, and two words of 65535
        // give -1.
        const int32_t tableId = int32_t((uint32_t(W(2 + k)) << 16) | W(3 + k));
        const uint16_t targetName = W(4 + k);
        const size_t count = W(5 + k);
        Need(head + count);
        std::vector<std::u16string> columns;
        for (size_t c = 0; c < count; ++c) columns.push_back(NameText(W(head + c)));
        const std::u16string& target = NameText(targetName);
        // Called just for its range check, since the condition is indexed directly further down.
        if (condition != kNone) Program(condition);
        // Moved on before the work starts, so the early returns below need no step of their own.
        pos += head + count;

        // A select with id -1 does not query anything; it makes the target variable a copy of the
        // current console list.
        if (!isTable && tableId == -1) {
            auto current = local.find(kConsoleListName);
            if (current == local.end()) Fail(StatementMessageText(STRID::ScriptNoConsoleList));
            const S_VARIABLE copy = current->second;
            local[target] = copy;
            return;
        }
        CTableHeader header;
        {
            CTableCatalog* tables = m.m_tables;
            if (tables) {
                // The header is copied under the lock, so the query below runs without holding up
                // other users of the catalog. An unknown id is an error for select, while table
                // goes on with an empty header.
                CObjectLock lock(&tables->headers);
                auto it = tables->headers.Value().find(tableId);
                if (it != tables->headers.Value().end())
                    header = it->second;
                else if (!isTable)
                    Damaged();
            } else if (!isTable) {
                Damaged();
            }
        }
        AUTO::CSmartPtr<CItemsList> list;
        list.Attach(new CItemsList(header, columns));
        // The run keeps its own hold on the list under the target's name, and a later query with
        // the same target replaces it.
        lists[target] = list;
        IVariablesAccess* game = Game();
        if (!game) return;
        const S_COMPILEDEXPRESSION* program = condition == kNone ? nullptr : &programs[condition];
        const bool filled = isTable ? game->SelectTableRows(list, program, tableId, CurrentKey(), flags)
                                    : game->SelectRows(list, program, tableId, CurrentKey());
        // The variable is set only once the game object reports the list as filled.
        if (filled) local[target] = S_VARIABLE(static_cast<IBasicAccess*>(list.Get()));
    }

    void ReadList(bool forward) {
        Need(5);
        S_VARIABLE& v = Var(W(1));
        const std::u16string& listName = NameText(W(2));
        const uint16_t thenTarget = W(3), elseTarget = W(4);
        auto* list = dynamic_cast<IListAccess*>(local[listName].GetObject());
        // A name that was never set, or that holds something other than a list, ends the run here.
        if (!list) Fail(StatementMessageText(STRID::ScriptNoList, {QString::fromStdU16String(listName)}));
        QString error;
        const bool read = forward ? list->ReadNext(v, error) : list->ReadPrev(v, error);
        JumpTo(read ? thenTarget : elseTarget);
        // An error while reading the list ends the run, unlike a file error in Input, which is
        // shown and passed over.
        if (!error.isEmpty()) Fail(error);
    }

    // The macro is referred to, not copied, so it must stay unchanged for as long as the run
    // lasts.
    const S_MACRO& m;
    const std::vector<uint16_t>& code;
    // May be null, in which case the loop in Run has no stop to test.
    CEvent* stop;
    IBasicAccess* context;
    VARIABLE_SCOPE& caller;
    int32_t tableId;
    S_VARIABLE* returnValue = nullptr;

    size_t pos = 0;
    VALUE_STACK stack;
    // Runs parallel to the macro's blocks and is filled before the first step.
    std::vector<S_COMPILEDEXPRESSION> programs;
    std::map<std::u16string, AUTO::CSmartPtr<CItemsList>> lists;
    CTextFile input, output;
    IConsoleAccess* console = nullptr;
    ICommonVarAccess* common = nullptr;
    ICommonVarAccess* application = nullptr;
    ICommonLockersAccess* lockers = nullptr;
    // Null when the caller's scope supplied the lockers; the plain pointer above is the one to use
    // in both cases.
    std::unique_ptr<CLockersMap> ownedLockers;
    // Declared last so it is destroyed first: nothing in it owns anything above.
    VARIABLE_SCOPE local;
};

}  // namespace

// Each call builds its own CMacroRun, so a macro that calls itself gets a separate position,
// stack, scope and pair of files. Files and owned locks are released when the object goes out of
// scope, before the caller gets the result.
QString S_MACRO::Run(CEvent* stop, IBasicAccess* context, VARIABLE_SCOPE& callerScope, int32_t tableId,
                     std::list<S_VARIABLE>* args, S_VARIABLE* returnValue) const {
    CMacroRun run(*this, stop, context, callerScope, tableId);
    return run.Run(args, returnValue);
}
