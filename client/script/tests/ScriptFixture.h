/*
 * An expression travels from text through Compile, which resolves table and column names in the
 * catalog, to Evaluate, which takes cells from the row and variables from the scope. Requests that
 * reach the fake game come back as a text spelling out the request, so a test can check which call
 * was made and with what. User functions and strings are set through global calls rather than held
 * by the fixture, which is why SetUp installs them for each test and TearDown withdraws the
 * functions.
 */
#pragma once
// Shared fixture of the expression tests: a table with columns, a row, a
// scope with a fake game document and console, and helpers that compile and
// run one expression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/foundation/Log.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/script/CompiledExpression.h"
#include "client/script/ConsoleAccess.h"
#include "client/script/ScriptNumber.h"
#include "client/script/SystemFunctions.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/script/UserFunctions.h"
#include "client/script/VariablesAccess.h"

inline std::string Narrow(const std::u16string& s) { return WStringToCString(s).toStdString(); }

// Answers every query with a text naming the operation, the key and the arguments.
class FakeGame : public IVariablesAccess {
public:
    // With turn 5, revision 0, race Zorg and the arguments Earth and Name, GetPlanet gives
    // "GetPlanet(5,0,Zorg|Earth|Name)". Without a key the part before the first bar is empty, as
    // in "GetCurrentPlanet(|Earth)". A bar precedes each argument, so an empty one still shows.
    static std::u16string Describe(const char16_t* op, const S_GAMEKEY* key, std::vector<S_VARIABLE> args) {
        std::u16string s = op;
        s += u'(';
        if (key)
            s += ScriptNumber::FormatInt(key->turn) + u"," + ScriptNumber::FormatInt(key->revision) + u"," +
                 key->raceName;
        for (auto& a : args) s += u"|" + a.GetString();
        return s + u')';
    }
    using V = const S_VARIABLE&;
    static S_VARIABLE R(std::u16string s) { return S_VARIABLE(std::move(s)); }
    S_VARIABLE GetPlanet(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetPlanet", &k, {a, b})); }
    S_VARIABLE GetRace(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetRace", &k, {a, b})); }
    S_VARIABLE GetShipType(const S_GAMEKEY& k, V a, V b, V c) override {
        return R(Describe(u"GetShipType", &k, {a, b, c}));
    }
    S_VARIABLE GetGroup(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetGroup", &k, {a, b})); }
    S_VARIABLE GetScience(const S_GAMEKEY& k, V a, V b, V c) override {
        return R(Describe(u"GetScience", &k, {a, b, c}));
    }
    S_VARIABLE GetRange(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetRange", &k, {a, b})); }
    S_VARIABLE GetCurrentPlanet(V a) override { return R(Describe(u"GetCurrentPlanet", nullptr, {a})); }
    S_VARIABLE GetRaceMass(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetRaceMass", &k, {a, b})); }
    S_VARIABLE GetRoute(const S_GAMEKEY& k, V a, V b, V c) override { return R(Describe(u"GetRoute", &k, {a, b, c})); }
    S_VARIABLE IsFight(const S_GAMEKEY& k, V a, V b, V c) override { return R(Describe(u"IsFight", &k, {a, b, c})); }
    S_VARIABLE IsPresent(const S_GAMEKEY& k, V a, V b, V c) override {
        return R(Describe(u"IsPresent", &k, {a, b, c}));
    }
    S_VARIABLE IsPresentOnPlanet(const S_GAMEKEY& k, V a, V b, V c) override {
        return R(Describe(u"IsPresentOnPlanet", &k, {a, b, c}));
    }
    S_VARIABLE GetGroupsCount(const S_GAMEKEY& k, V a) override { return R(Describe(u"GetGroupsCount", &k, {a})); }
    S_VARIABLE GetMassProd(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetMassProd", &k, {a, b})); }
    S_VARIABLE GetBombing(const S_GAMEKEY& k, V a) override { return R(Describe(u"GetBombing", &k, {a})); }
    S_VARIABLE GetCap(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetCap", &k, {a, b})); }
    S_VARIABLE GetCol(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetCol", &k, {a, b})); }
    // The code is passed on as a number argument, so different system variables give different
    // texts.
    S_VARIABLE GetSystemVariable(const S_GAMEKEY& k, int code) override {
        return R(Describe(u"Sys", &k, {S_VARIABLE(float(code))}));
    }
    // This and the next method replace the variable's value in place. The argument list copies v
    // before SetText runs, so the new text still contains the old value.
    void PeaceStateFromBattles(const S_GAMEKEY& k, S_VARIABLE& v) override { v.SetText(Describe(u"Peace", &k, {v})); }
    void WarStateFromBattles(const S_GAMEKEY& k, S_VARIABLE& v) override { v.SetText(Describe(u"War", &k, {v})); }
    bool IsValidColor(V name) override {
        // Copied because GetString is called on a variable of its own, not on the const argument.
        S_VARIABLE n = name;
        return n.GetString() == u"red";
    }
    S_VARIABLE GetRacesColor(const S_GAMEKEY& k, V a) override { return R(Describe(u"GetRacesColor", &k, {a})); }
    S_VARIABLE GetMinSpeed(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetMinSpeed", &k, {a, b})); }
    S_VARIABLE GetMaxSpeed(const S_GAMEKEY& k, V a, V b) override { return R(Describe(u"GetMaxSpeed", &k, {a, b})); }
    // This and SelectTableRows return false and leave the list untouched, so rows cannot be
    // obtained through this fake.
    bool SelectRows(AUTO::CSmartPtr<CItemsList>, const S_COMPILEDEXPRESSION*, int32_t, const S_GAMEKEY&) override {
        return false;
    }
    bool SelectTableRows(AUTO::CSmartPtr<CItemsList>, const S_COMPILEDEXPRESSION*, int32_t, const S_GAMEKEY&,
                         uint32_t) override {
        return false;
    }
    int UpdateObjectField(const std::u16string&, const std::u16string&, const S_GAMEKEY&) override { return 0; }
    S_VARIABLE GetPredominateRace(const S_GAMEKEY& k, V a) override {
        return R(Describe(u"GetPredominateRace", &k, {a}));
    }
    // Builds the scope for a nested run: this object becomes the game, and four names are carried
    // over if the source has them. Names missing there are not created, and others, such as row,
    // do not pass into the new scope.
    void InitContext(const VARIABLE_SCOPE& source, VARIABLE_SCOPE& target) override {
        target[u"game"] = S_VARIABLE(static_cast<IBasicAccess*>(this));
        for (const char16_t* name : {u"racename", u"turn", u"section", u"console"}) {
            auto it = source.find(name);
            if (it != source.end()) target[name] = it->second;
        }
    }
};

// A screen of 80 by 25 that drops its output. Input returns false and, like GetText, leaves the
// caller's variable as it was.
class FakeConsole : public IConsoleAccess {
public:
    void GetWidth(S_VARIABLE& r) override { r = S_VARIABLE(80.0f); }
    void GetHeight(S_VARIABLE& r) override { r = S_VARIABLE(25.0f); }
    void Print(const std::u16string&) override {}
    void Trace(const std::u16string&) override {}
    void Cls() override {}
    void ClearToEndOfScreen() override {}
    void ClearToEndOfLine() override {}
    bool Input(S_VARIABLE&, int32_t, int32_t) override { return false; }
    void GetText(S_VARIABLE&) override {}
    void Prompt(const std::u16string&) override {}
};

// User functions: "twice"(x) doubles its argument; "again"(x) evaluates
// again(x) itself, without end; "proc" is a procedure.
class FakeUserFunctions : public IUserFunctions {
public:
    class Function : public IUserFunction {
    public:
        explicit Function(std::u16string name) : m_name(std::move(name)) {}
        // "proc" has a parameter count like the others but is not callable, which separates a
        // known name from one that may be used in an expression.
        bool IsCallable() const override { return m_name != u"proc"; }
        int ParamCount() const override { return 1; }
        void Run(VARIABLE_SCOPE& scope, IBasicAccess* context, int32_t tableId, std::vector<S_VARIABLE>& args,
                 CEvent& stop, S_VARIABLE& result) override {
            // Each run compiles and evaluates the same call again, passing on the stop event and
            // the scope. Nothing in this class ends the nesting, so the evaluator has to.
            if (m_name == u"again") {
                S_COMPILEDEXPRESSION e;
                e.SetExpression(nullptr, u"again(1)", tableId, true);
                VALUE_STACK st;
                result = e.Evaluate(st, context, tableId, &stop, &scope);
                return;
            }
            // args.at throws on an empty list, so a call without its argument cannot pass
            // unnoticed.
            result = S_VARIABLE(args.at(0).GetNumber() * 2);
            ++calls;
        }
        std::u16string m_name;
        // Static because Take makes a new object for each request, so a member would be lost with
        // it. SetUp does not reset it: compare with the value before the call, not with an
        // absolute number. Runs of "again" are not counted, as they return earlier.
        static inline int calls = 0;
    };
    // Returns -1 for an unknown name. It ignores removed, so a name can still be known here while
    // Take no longer delivers it.
    int FunctionParamCount(const std::u16string& name) override {
        return name == u"twice" || name == u"again" || name == u"proc" ? 1 : -1;
    }
    // The caller owns the returned object; null means there is no such function or it has been
    // removed.
    std::unique_ptr<IUserFunction> Take(const std::u16string& name) override {
        if (FunctionParamCount(name) < 0 || removed) return nullptr;
        return std::make_unique<Function>(name);
    }
    // Set it between compiling and evaluating to play a function that disappears after the
    // expression was compiled.
    bool removed = false;
};

class ScriptTest : public ::testing::Test {
protected:
    static constexpr int32_t kTable = 9001;

    void SetUp() override {
        CStringTable::Set(9101, QStringLiteral("Arm"));
        CStringTable::Set(9102, QStringLiteral("Count"));
        CStringTable::Set(9103, QStringLiteral("Attack"));
        CStringTable::Set(9104, QStringLiteral("WeaponsTech"));
        CStringTable::Set(9105, QStringLiteral("Name"));
        CStringTable::Set(9106, QStringLiteral("Owner"));
        CTableHeader h;
        // Column i takes its title from text id 9101 + i, so column 4 has id 9105, which is Name.
        // Ids and column order must stay in step with the strings above and the cells below.
        for (int i = 0; i < 6; ++i) h.SetColumn(i, S_BUILTINCOLUMN{9101 + i, 0, 0, 0, 0, 0, 40});
        tables.SetHeader(kTable, h);
        {
            // The name map is shared under a lock; the inner block releases it as soon as the
            // entry is written.
            CObjectLock lock(&tables.names);
            tables.names.Value()[u"planets"] = kTable;
        }
        // Cell i belongs to column i, so {Arm} reads 10 and {Name} reads Earth. Expected values in
        // the tests rest on these numbers.
        row.GetCell(0).SetInt(10);
        row.GetCell(1).SetInt(2);
        row.GetCell(2).SetFloat(40.5f);
        row.GetCell(3).SetFloat(3.0f);
        row.GetCell(4).SetText(u"Earth");
        row.GetCell(5).SetText(u"Zorg");
        // The casts hand S_VARIABLE the common base pointer. The scope holds pointers to members
        // of this fixture, so no copy of it may be used after the test ends.
        scope[u"game"] = S_VARIABLE(static_cast<IBasicAccess*>(&game));
        scope[u"console"] = S_VARIABLE(static_cast<IBasicAccess*>(&console));
        // A turn with a fraction, while Describe writes the key's turn as an integer, so the texts
        // reveal how it was converted.
        scope[u"turn"] = S_VARIABLE(5.6f);
        scope[u"section"] = S_VARIABLE(0.0f);
        scope[u"racename"] = S_VARIABLE(std::u16string(u"Zorg"));
        scope[u"row"] = S_VARIABLE(static_cast<IBasicAccess*>(&row));
        SetUserFunctions(&user);
        // Lines logged by an earlier test would otherwise satisfy LogHas.
        ClearRecentLog();
    }
    // The registered pointer refers to the member user, which dies with the fixture, so it has to
    // be withdrawn here.
    void TearDown() override { SetUserFunctions(nullptr); }

    // Does not check the outcome, so it also serves tests that expect a compile error and look at
    // the message.
    S_COMPILEDEXPRESSION Compile(const std::u16string& text) {
        S_COMPILEDEXPRESSION e;
        e.SetExpression(&tables, text, kTable, true);
        return e;
    }
    // A compile error is reported with its message, but evaluation goes on, since EXPECT does not
    // stop the test. The stack is new for each call while the scope is shared, so changes an
    // expression makes to variables are seen by the next one.
    S_VARIABLE Eval(const std::u16string& text) {
        S_COMPILEDEXPRESSION e = Compile(text);
        EXPECT_TRUE(e.IsCompiled()) << Narrow(text) << ": " << e.m_message.toStdString();
        VALUE_STACK st;
        return e.Evaluate(st, &row, kTable, nullptr, &scope);
    }
    std::string EvalText(const std::u16string& text) {
        S_VARIABLE v = Eval(text);
        return Narrow(v.GetString());
    }
    // Matches a part of a line, so a text does not need the whole wording of the log entry.
    bool LogHas(const QString& text) const {
        for (const auto& line : RecentLogLines())
            if (line.contains(text)) return true;
        return false;
    }

    // The scope is declared last and so destroyed first, before the row and the fakes that its
    // variables point at.
    CTableCatalog tables;
    CTableItem row;
    FakeGame game;
    FakeConsole console;
    FakeUserFunctions user;
    VARIABLE_SCOPE scope;
};
