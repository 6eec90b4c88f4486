/*
 * Runs macros out of the shared macro map: loading a folder at start-up, calling function macros
 * from expressions, and statements that reach the game document. The map is used under
 * CObjectLock, while CMacroFunctions compiles an entry when it is taken and hands out a copy.
 * SetUserFunctions makes that object known to expressions. The tests take a function before an
 * expression calls it, because its kind is unknown until it is compiled. CFakeGame plays the
 * document, supplying rows and recording queries and updates, and macro output is compared as
 * console text with CR LF line ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "MacroTestSupport.h"
#include "client/foundation/StringIds.h"
#include "client/script/ItemsList.h"
#include "client/script/PostfixProcException.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/script/VariablesAccess.h"
#include "client/script/statements/CommonVariables.h"
#include "client/script/statements/MacroFunctions.h"
#include "platform/Event.h"

namespace {

// The document as the function calls of expressions need it: only InitContext does anything.
class CFakeGame : public IVariablesAccess {
public:
    S_VARIABLE GetPlanet(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetRace(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetShipType(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&, const S_VARIABLE&) override {
        return {};
    }
    S_VARIABLE GetGroup(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetScience(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&, const S_VARIABLE&) override {
        return {};
    }
    S_VARIABLE GetRange(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetCurrentPlanet(const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetRaceMass(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetRoute(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&, const S_VARIABLE&) override {
        return {};
    }
    S_VARIABLE IsFight(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&, const S_VARIABLE&) override {
        return {};
    }
    S_VARIABLE IsPresent(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&, const S_VARIABLE&) override {
        return {};
    }
    S_VARIABLE IsPresentOnPlanet(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&, const S_VARIABLE&) override {
        return {};
    }
    S_VARIABLE GetGroupsCount(const S_GAMEKEY&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetMassProd(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetBombing(const S_GAMEKEY&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetCap(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetCol(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetSystemVariable(const S_GAMEKEY&, int) override { return {}; }
    void PeaceStateFromBattles(const S_GAMEKEY&, S_VARIABLE&) override {}
    void WarStateFromBattles(const S_GAMEKEY&, S_VARIABLE&) override {}
    bool IsValidColor(const S_VARIABLE&) override { return false; }
    S_VARIABLE GetRacesColor(const S_GAMEKEY&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetMinSpeed(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    S_VARIABLE GetMaxSpeed(const S_GAMEKEY&, const S_VARIABLE&, const S_VARIABLE&) override { return {}; }
    // Rows of two cells (name, mass); the condition, when there is one, must hold.
    bool SelectRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition, int32_t tableId,
                    const S_GAMEKEY& key) override {
        // Recorded before the filtering and with flags 0, so a query is seen even when no row
        // passes.
        queries.push_back({tableId, condition != nullptr, key, 0});
        for (const auto& [name, mass] : rows) {
            CTableItem row;
            row.GetCell(0).SetText(name);
            row.GetCell(1).SetText(mass);
            VALUE_STACK stack;
            // Without a condition every row is taken. Otherwise the compiled expression itself is
            // evaluated on the row, so a test also proves that it was compiled for the columns of
            // this table.
            if (!condition || condition->IsTrue(stack, &row, tableId, nullptr, nullptr)) list->AddRow(row);
        }
        return true;
    }
    // SelectRows adds the entry, and the flags are then set on that last entry, so one table query
    // still counts as one.
    bool SelectTableRows(AUTO::CSmartPtr<CItemsList> list, const S_COMPILEDEXPRESSION* condition, int32_t tableId,
                         const S_GAMEKEY& key, uint32_t flags) override {
        SelectRows(list, condition, tableId, key);
        queries.back().flags = flags;
        return true;
    }
    int UpdateObjectField(const std::u16string& field, const std::u16string& value, const S_GAMEKEY&) override {
        updates.push_back(field + u"=" + value);
        return 1;
    }
    S_VARIABLE GetPredominateRace(const S_GAMEKEY&, const S_VARIABLE&) override { return {}; }
    // The pointers put into the target lead into this object, so the scope must not be used after
    // the fake is gone. The tests keep to this: their scopes are local and the fake is a fixture
    // member.
    void InitContext(const VARIABLE_SCOPE& source, VARIABLE_SCOPE& target) override {
        // Casting by way of ICommonVarAccess selects the IBasicAccess that belongs to that
        // interface. Whoever casts back has to take the same path.
        target[u"application"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&application)));
        target[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<ICommonVarAccess*>(&common)));
        target[u"game"] = S_VARIABLE(static_cast<IBasicAccess*>(this));
        // Only these names cross over from the calling scope, and only if it has them. A name that
        // is absent is not created as an empty variable.
        for (const char16_t* name : {u"racename", u"turn", u"section", u"console", u"allvotes", u"@common_lockers"}) {
            auto it = source.find(name);
            if (it != source.end()) target[name] = it->second;
        }
    }

    struct Query {
        int32_t tableId;
        bool hasCondition;
        S_GAMEKEY key;
        uint32_t flags;
    };
    CCommonVariables application, common;
    std::vector<std::u16string> updates;
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::vector<Query> queries;
};

class MacroMap : public ::testing::Test {
protected:
    void SetUp() override {
        Clear();
        SetUserFunctions(&m_functions);
    }
    void TearDown() override {
        // The registration points to a fixture member, so it has to be withdrawn before the
        // fixture is destroyed. The next test registers its own object.
        SetUserFunctions(nullptr);
        Clear();
    }
    void Clear() {
        CObjectLock lock(&m_macros);
        m_macros.Value().clear();
    }
    // Key folds the case of the name, so a macro put in as "Twice" is later found as "twice".
    void Put(const std::u16string& name, const std::u16string& text) {
        CObjectLock lock(&m_macros);
        m_macros.Value()[S_MACRO::Key(name)] = MakeMacro(text, name);
    }
    // Expects the key as it is stored, in lower case, since it does not call Key. The result is a
    // copy and can be examined after the lock has ended.
    S_MACRO Copy(const std::u16string& key) {
        CObjectLock lock(&m_macros);
        return m_macros.Value()[key];
    }
    // A run as the console makes it: the document's context plus the console.
    std::string RunProcedure(const std::u16string& text) {
        CFakeConsole console;
        VARIABLE_SCOPE scope;
        m_game.InitContext({}, scope);
        return CompileAndRun(m_tables, text, console, scope);
    }
    // Saves the text uncompiled, which leaves the compiling to the loader under test.
    void WriteMacro(const QString& file, const std::u16string& name, const std::u16string& text) {
        S_MACRO macro = MakeMacro(text, name);
        macro.m_path = m_dir.filePath(file).toStdU16String();
        ASSERT_EQ(macro.Save(), 1);
    }

    QTemporaryDir m_dir;
    MACRO_MAP m_macros;
    CTableCatalog m_tables;
    // Built from the map and the catalog, so it has to be declared after both; it is then also
    // destroyed before them.
    CMacroFunctions m_functions{m_macros, m_tables};
    CFakeGame m_game;
};

// The four files cover two names that differ only in case, a macro that loads but does not
// compile, and a file that does not load at all.
TEST_F(MacroMap, StartUpLoadsAndCompilesEveryMacroFile) {
    WriteMacro(QStringLiteral("a.mcr"), u"Calc", u"proc Calc\nprint 1");
    WriteMacro(QStringLiteral("b.mcr"), u"calc", u"proc calc\nprint 2");
    WriteMacro(QStringLiteral("c.mcr"), u"bad", u"proc bad\nbreak");
    QFile damaged(m_dir.filePath(QStringLiteral("d.mcr")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The first byte is 2 where a macro file has 1. The hex escape ends before the g, which is not
    // a hex digit.
    damaged.write("\x02garbage");
    damaged.close();

    const QStringList messages = LoadMacroFolder(m_tables, m_macros, m_dir.path().toStdU16String());
    // Only the failed compile is reported in the messages; the damaged file adds none. The macro
    // that failed still stays in the map, marked as not compiled.
    EXPECT_EQ(
        messages,
        QStringList{QStringLiteral("Macro \"bad\": %1\r\n").arg(StatementMessageText(STRID::ScriptBreakOutside))});
    CObjectLock lock(&m_macros);
    const auto& map = m_macros.Value();
    ASSERT_EQ(map.size(), 2u);                                 // names differing in case share one entry
    EXPECT_EQ(map.at(u"calc").m_text, u"proc calc\nprint 2");  // the later file wins
    EXPECT_EQ(map.at(u"calc").m_compiled, 1);
    EXPECT_EQ(map.at(u"bad").m_compiled, 0);
}

TEST_F(MacroMap, UserFunctionsAreServedFromCopies) {
    Put(u"Twice", u"func twice(v)\nreturn v * 2");
    Put(u"show", u"proc show\nprint 1");
    EXPECT_EQ(m_functions.FunctionParamCount(u"twice"), -1);  // kind known only once compiled
    auto fn = m_functions.Take(u"twice");
    ASSERT_TRUE(fn);
    EXPECT_TRUE(fn->IsCallable());
    EXPECT_EQ(fn->ParamCount(), 1);
    EXPECT_EQ(m_functions.FunctionParamCount(u"twice"), 1);
    EXPECT_EQ(Copy(u"twice").m_compiled, 1);  // the entry itself was compiled

    CPlainContext context;
    CEvent stop = CEvent::AutoReset();
    VARIABLE_SCOPE scope;
    std::vector<S_VARIABLE> args{S_VARIABLE(21.0f)};
    S_VARIABLE result;
    fn->Run(scope, &context, 0, args, stop, result);
    EXPECT_EQ(result.GetNumber(), 42.0f);

    EXPECT_FALSE(m_functions.Take(u"missing"));
    // Take hands out procedures as well, so a result that is not empty does not mean a function:
    // IsCallable has to be asked before Run.
    auto procedure = m_functions.Take(u"show");
    ASSERT_TRUE(procedure);
    EXPECT_FALSE(procedure->IsCallable());
}

// The text compiles, which IsCallable confirms, and fails only when convert is executed. The error
// reaches the calling expression as an exception and not as a result value.
TEST_F(MacroMap, RunErrorsOfAFunctionAreThrownOn) {
    Put(u"broken", u"func broken()\nconvert \"a\" to x\nreturn 1");
    auto fn = m_functions.Take(u"broken");
    ASSERT_TRUE(fn && fn->IsCallable());
    CPlainContext context;
    CEvent stop = CEvent::AutoReset();
    VARIABLE_SCOPE scope;
    std::vector<S_VARIABLE> args;
    S_VARIABLE result;
    EXPECT_THROW(fn->Run(scope, &context, 0, args, stop, result), CPostfixProcException);
}

// The first call gives 21 * 2 = 42. The second, 2 * 2 + 1 = 5, shows the result being used inside
// a larger expression.
TEST_F(MacroMap, ExpressionsCallFunctionMacrosByName) {
    Put(u"twice", u"func twice(v)\nreturn v * 2");
    Copy(u"twice");
    m_functions.Take(u"twice");  // compiled, so expressions know it as a function
    EXPECT_EQ(RunProcedure(u"print twice(21)\nx = twice(2) + 1\nprint x"), "42\r\n5\r\n");
}

// Function and caller name the same group, and the caller's run is still using it when the
// function starts. The function has to see n = 5 there, which gives 5 + 1 = 6.
TEST_F(MacroMap, FunctionCalledInsideARunSharesItsHeldGroups) {
    Put(u"addn", u"func addn(a)\ncommon \"g\" n\nreturn n + a");
    m_functions.Take(u"addn");
    EXPECT_EQ(RunProcedure(u"common \"g\" n\nn = 5\nprint addn(1)"), "6\r\n");
}

// The statement prints nothing, so its only trace is the entry in the fake's list.
TEST_F(MacroMap, UpdateHandsFieldAndValueToTheDocument) {
    EXPECT_EQ(RunProcedure(u"update \"name\" \"Vega\""), "");
    EXPECT_EQ(m_game.updates, (std::vector<std::u16string>{u"name=Vega"}));
}

class MacroQueries : public MacroMap {
protected:
    // Larger than 65535, so the id needs two code words: 777001 = 11 * 65536 + 56105.
    static constexpr int32_t kShips = 777001;
    void SetUp() override {
        MacroMap::SetUp();
        CTableHeader header;
        // The columns stand in the order of the cells that SelectRows fills, Name in cell 0 and
        // Mass in cell 1.
        header.AddCustomColumn(QStringLiteral("Name"), 1);
        header.AddCustomColumn(QStringLiteral("Mass"), 2);
        m_tables.SetHeader(kShips, header);
        // A query finds its table by name and then needs the header under the id found, so both
        // entries are required. The name is entered in lower case, though a macro may write Ships.
        CObjectLock<CLockedMap<std::u16string, int32_t>> lock(&m_tables.names);
        m_tables.names.Value()[u"ships"] = kShips;
    }
};

// Vega, with a mass of 10, fails the condition, so the list holds Rigel and Deneb. After readnext
// has run past the end, readprev returns the last row, Deneb, and not the one before it.
TEST_F(MacroQueries, SelectFillsAListThatReadNextAndReadPrevWalk) {
    m_game.rows = {{u"Vega", u"10"}, {u"Rigel", u"50"}, {u"Deneb", u"30"}};
    CFakeConsole console;
    VARIABLE_SCOPE scope;
    m_game.InitContext({}, scope);
    // Neither number is whole, to show how the key is made: 12.4 becomes turn 12 and 1.6 becomes
    // section 2, so values are rounded and not cut off.
    scope[u"turn"] = S_VARIABLE(12.4f);
    scope[u"section"] = S_VARIABLE(1.6f);
    scope[u"racename"] = S_VARIABLE(std::u16string(u"Zelk"));
    EXPECT_EQ(CompileAndRun(m_tables,
                            u"select Name, Mass from Ships to r where {Mass} > 20\ndim e as map\n"
                            u"loop\nreadnext e from r else break\nprint e[\"Name\"] : \"=\" : e[\"Mass\"]\nrepeat\n"
                            u"readprev e from r then print \"last \" : e[\"Name\"]",
                            console, scope),
              "Rigel=50\r\nDeneb=30\r\nlast Deneb\r\n");
    ASSERT_EQ(m_game.queries.size(), 1u);
    EXPECT_EQ(m_game.queries[0].tableId, kShips);
    EXPECT_TRUE(m_game.queries[0].hasCondition);  // compiled for the table: the rows above were filtered
    EXPECT_EQ(m_game.queries[0].key, S_GAMEKEY(12, 2, u"Zelk"));
}

// The word all and an if clause both lead to flag 1; the plain form leaves it at 0.
TEST_F(MacroQueries, TableQueryPassesItsFlag) {
    m_game.rows = {{u"Vega", u"10"}};
    for (const auto& [text, flags] :
         std::vector<std::pair<std::u16string, uint32_t>>{{u"table * from ships to t all", 1},
                                                          {u"table * from ships to t", 0},
                                                          {u"table * from ships to t if 1", 1}}) {
        // The fake lives through all turns of the loop, so old entries have to go before the count
        // of one can be checked.
        m_game.queries.clear();
        CFakeConsole console;
        VARIABLE_SCOPE scope;
        m_game.InitContext({}, scope);
        EXPECT_EQ(
            CompileAndRun(m_tables, text + u"\ndim e as map\nreadnext e from t then print e[\"Name\"]", console, scope),
            "Vega\r\n");
        ASSERT_EQ(m_game.queries.size(), 1u);
        EXPECT_EQ(m_game.queries[0].flags, flags);
    }
}

TEST_F(MacroQueries, SelectOfATableTheProgramDoesNotKnowEndsTheRun) {
    S_MACRO macro = MakeMacro(u"select * from ships to r");
    ASSERT_TRUE(macro.Compile(m_tables).isEmpty());
    // Only the low half changes, which makes the id 11 * 65536 + 2989 = 723885, a table without a
    // header. The compile had accepted the name, so Run has to check the id itself and end with a
    // message.
    macro.m_code[3] = 0x0BAD;  // the table id's low word, as a damaged file may hold it
    CPlainContext context;
    VARIABLE_SCOPE scope;
    m_game.InitContext({}, scope);
    EXPECT_EQ(macro.Run(nullptr, &context, scope, 0, nullptr, nullptr), StatementMessageText(STRID::ScriptBadCode));
}

}  // namespace
