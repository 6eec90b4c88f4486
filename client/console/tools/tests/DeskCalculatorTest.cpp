// The desk calculator: its tape arithmetic, and its value menu over the
// objects of a real game's sample turn, whose numbers and the sums keyed from
// them agree with the script language's expressions over the same objects.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <cmath>

#include "client/console/tools/Calculator.h"
#include "client/document/tests/DocumentTestSupport.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/DropProxies.h"
#include "client/widgets/tests/TestApp.h"

namespace {

using Core = CDeskCalculatorCore;

// Keys: digits, ".", "~" (change sign), "<" (backspace), "C" (clear entry),
// "r" (1/x), "q" (square root), "%", the four operators and "=".
void Key(Core& c, const std::string& keys) {
    // There is no final else, so a character outside this set presses nothing and raises no
    // failure; a new key needs its own branch here before a case can use it.
    for (char k : keys) {
        if (k >= '0' && k <= '9')
            c.Digit(k - '0');
        else if (k == '.')
            c.DecimalPoint();
        else if (k == '~')
            c.ChangeSign();
        else if (k == '<')
            c.Backspace();
        else if (k == 'C')
            c.ClearEntry();
        else if (k == 'r')
            c.Reciprocal();
        else if (k == 'q')
            c.SquareRoot();
        else if (k == '%')
            c.Percent();
        else if (k == '+')
            c.Operator(Core::OP_ADD);
        else if (k == '-')
            c.Operator(Core::OP_SUBTRACT);
        else if (k == '*')
            c.Operator(Core::OP_MULTIPLY);
        else if (k == '/')
            c.Operator(Core::OP_DIVIDE);
        else if (k == '=')
            c.Equals();
    }
}

// A bar goes between two lines but not before the first, so an empty first line shows as a leading
// bar: the lines "", "+" and "0" give "|+|0".
std::string Tape(const Core& c) {
    std::string out;
    for (size_t i = 0; i < c.Tape().size(); ++i) out += (i == 0 ? "" : "|") + c.Tape()[i].toStdString();
    return out;
}

// An operator first applies the one still pending, so 5+3* already shows the sum 8.000000 on its
// last line, and a 2 keyed next replaces that display as the factor for 8, not for 3.
TEST(DeskCalculatorCore, KeysWorkStrictlyLeftToRightOnTheTape) {
    struct Case {
        const char* keys;
        const char* tape;
        const char* entry;
    };
    // Keyed digits stay as typed while computed values carry six decimals, which tells them apart
    // on a tape: 4r turns 4 into 0.250000. Percent takes its share of the left operand, so 200+10%
    // puts 200 * 10 / 100 = 20.000000 on the line and equals adds that to 200. Backspace over a
    // single 9 leaves an empty line, but ~7< ends at 0 and not at a bare minus sign.
    const Case cases[] = {
        {"", "0", "0"},
        {"007", "7", "7"},
        {"0.5", "0.5", "0.5"},
        {"~0", "-0", "-0"},
        {"5+3=", "5|+|3|=|8.000000", "8.000000"},
        {"5+3*", "5|+|3|*|8.000000", "8.000000"},
        {"5+3*2", "5|+|3|*|2", "2"},
        {"2+3=4", "2|+|3|=|4", "4"},
        {"2+3==", "2|+|3|=|5.000000", "5.000000"},  // a second equals does nothing
        {"2+3=~", "2|+|3|=|-0", "-0"},              // change sign after a result starts a new entry
        {"9<", "", ""},
        {"9<+", "|+|0", "0"},  // the empty entry reads as 0
        {"~7<", "0", "0"},
        {"0<", "0", "0"},
        {"123<", "12", "12"},
        {"200+10%", "200|+|20.000000", "20.000000"},
        {"200+10%=", "200|+|20.000000|=|220.000000", "220.000000"},
        {"4q", "2.000000", "2.000000"},
        {"4r", "0.250000", "0.250000"},
        {"1.2.3", "1.23", "1.23"},
        {"12C", "0", "0"},
        {"7-10=", "7|-|10|=|-3.000000", "-3.000000"},
        {"1/4=", "1|/|4|=|0.250000", "0.250000"},
        {"6*7=+1=", "6|*|7|=|42.000000|+|1|=|43.000000", "43.000000"},
    };
    // A new core for each row keeps a pending operator or an old tape from reaching the next row.
    for (const Case& c : cases) {
        Core core;
        Key(core, c.keys);
        EXPECT_EQ(Tape(core), c.tape) << c.keys;
        EXPECT_EQ(core.Entry().toStdString(), c.entry) << c.keys;
    }
}

TEST(DeskCalculatorCore, DivisionByZeroFollowsDoubleArithmeticAndReadsBackAsZero) {
    Core core;
    Key(core, "1/0=");
    EXPECT_EQ(core.Entry(), "inf");
    // The infinity survives as a double in the accumulator, although its text on the tape reads
    // back as 0.
    EXPECT_TRUE(std::isinf(core.Accumulator()));
    EXPECT_EQ(Core::ReadNumber("inf"), 0);
    // ReadNumber takes the longest leading part that forms a number, exponent included, and drops
    // the rest; text with no digits to read gives 0 and no error.
    EXPECT_EQ(Core::ReadNumber("-12.5abc"), -12.5);
    EXPECT_EQ(Core::ReadNumber("3e2"), 300);
    EXPECT_EQ(Core::ReadNumber("."), 0);
    EXPECT_EQ(Core::ReadNumber(""), 0);
}

// A picked value behaves like typed text and not like a result: the 7 is appended to "2.500000",
// whereas a digit after equals starts a new entry, as 2+3=4 shows above. SetEntry also replaces
// the 1 keyed before it.
TEST(DeskCalculatorCore, APickedValueIsExtendedByFurtherDigits) {
    Core core;
    Key(core, "1");
    core.SetEntry(2.5);
    EXPECT_EQ(core.Entry(), "2.500000");
    Key(core, "7");
    EXPECT_EQ(core.Entry(), "2.5000007");
}

class DeskCalculatorGameTest : public ::testing::Test, public WithTestApp {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may call front() on
    // these containers without checking them again.
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Calc", u"Zorgons", u"pw", u""};
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        // The turn number must match the 12 in key, since the lookup below finds the game by that
        // key.
        ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), 12));
        doc->Selection().SetKey(key);
        AUTO::CSmartPtr<CGameDB> db = doc->GameData().Registry()->Find(key);
        ASSERT_TRUE(db.Get());
        // The lock is held to the end of SetUp, over all the reading below. It is declared after
        // the smart pointer and so is released before the pointer lets go of the game.
        CObjectLock lock(db.Get());
        CTurnReader reader(*db);
        ASSERT_TRUE(reader.GetRaceByName(u"Zorgons", race));
        S_STORAGEITERATOR it = reader.GetFirstShipTypeOfRace(u"Zorgons");
        // One record is refilled by each call and copied into the container, so the tests work on
        // their own records after the lock is gone.
        DROP::S_DROPSHIPTYPE type;
        while (reader.GetNextShipType(it, type)) types.push_back(type);
        ASSERT_FALSE(types.empty());
        it = reader.GetFirstGroupOfRace(race);
        // The emptiness test comes first, so the loop stops after one group and the group menu
        // later has a single object behind it.
        DROP::S_DROPGROUP group;
        while (groups.empty() && reader.GetNextGroup(it, group)) groups.push_back(group);
        ASSERT_FALSE(groups.empty());
        it = reader.GetFirstPlanet();
        DROP::S_DROPPLANET planet;
        while (reader.GetNextPlanet(it, planet))
            if (planet.name == u"Zorgonia") planets.push_back(planet);
        // Exactly one match is required: the expected numbers come from planets.front(), so a
        // missing or second Zorgonia would make the comparison meaningless.
        ASSERT_EQ(planets.size(), 1u);
    }
    // The document was built on the host, so it goes first, while the host and its directory still
    // exist.
    void TearDown() override { doc.reset(); }

    // The value of an expression over the object "o" as the console shows
    // it: the document's variables and the object in one scope, the result
    // as text.
    double Script(IObjectsAccess& object, const std::u16string& text) {
        // The document's variables go in first and "o" is assigned afterwards, so the object under
        // test wins should the document define the same name.
        VARIABLE_SCOPE scope;
        doc->Script().FillScriptContext(scope);
        scope[u"o"] = S_VARIABLE(static_cast<IBasicAccess*>(static_cast<IObjectsAccess*>(&object)));
        S_COMPILEDEXPRESSION e;
        EXPECT_EQ(e.SetExpression(&catalog, text, 0, true), 1) << QString::fromStdU16String(text).toStdString();
        VALUE_STACK stack;
        // The row stays empty because the expressions used here read members of "o" and no table
        // cells.
        CTableItem row;
        const QString result = QString::fromStdU16String(e.EvaluateToString(stack, &row, 0, nullptr, &scope));
        bool number = false;
        const double value = result.toDouble(&number);
        EXPECT_TRUE(number) << QString::fromStdU16String(text).toStdString() << " gave " << result.toStdString();
        return value;
    }

    const S_GAMEKEY key{12, 0, u"Zorgons"};
    QTemporaryDir dir;
    // Members are built in the order declared: the directory before the host that takes its path,
    // and the host before the catalog reference and the document that use it.
    CFakeHost host{dir.path()};
    // The host's catalog, which the game's document and the test's windows read.
    CTableCatalog& catalog = host.m_Catalog;
    std::unique_ptr<CZELKDoc> doc;
    DROP::S_DROPRACE race;
    std::vector<DROP::S_DROPSHIPTYPE> types;
    std::list<DROP::S_DROPGROUP> groups;
    std::vector<DROP::S_DROPPLANET> planets;
};

// Each row: an object of the turn, members picked from its value menu with
// the operators keyed between them, and the expression the console writes
// for the same sum.
TEST_F(DeskCalculatorGameTest, ValuesAndSumsAgreeWithTheScriptLanguage) {
    struct Case {
        char object;                     // r race, t ship type, g group, p planet
        std::vector<std::string> steps;  // member names and operators
        std::u16string expression;
    };
    // No row mixes operators of different precedence, because the calculator works left to right:
    // 2+3*4 gives it 20, where usual precedence gives 14. Keep to this when adding rows, and raise
    // the count asserted below.
    const std::vector<Case> cases{
        {'r', {"pop"}, u"o.pop"},
        {'r', {"ind"}, u"o.ind"},
        {'r', {"drive"}, u"o.drive"},
        {'r', {"weapon", "+", "shields"}, u"o.weapon + o.shields"},
        {'r', {"ind", "/", "pop"}, u"o.ind / o.pop"},
        {'r', {"planetsnum", "*", "cargo"}, u"o.planetsnum * o.cargo"},
        {'r', {"votes"}, u"o.votes"},
        {'t', {"mass"}, u"o.mass"},
        {'t', {"arm", "*", "weapon"}, u"o.arm * o.weapon"},
        {'t', {"drive", "+", "shields", "+", "cargo"}, u"o.drive + o.shields + o.cargo"},
        {'g', {"shipsnum"}, u"o.shipsnum"},
        {'g', {"mass", "/", "shipsnum"}, u"o.mass / o.shipsnum"},
        {'g', {"speed"}, u"o.speed"},
        {'g', {"attack", "-", "defence"}, u"o.attack - o.defence"},
        {'g', {"x", "-", "y"}, u"o.x - o.y"},
        {'p', {"size"}, u"o.size"},
        {'p', {"pop", "+", "ind"}, u"o.pop + o.ind"},
        {'p', {"res", "*", "size"}, u"o.res * o.size"},
        {'p', {"x"}, u"o.x"},
        {'p', {"cap", "+", "col", "+", "mat"}, u"o.cap + o.col + o.mat"},
    };
    ASSERT_EQ(cases.size(), 20u);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.expression).toStdString());
        CCalculator calculator;
        // Each menu answers with the member named by the next step.
        size_t step = 0;
        // The runner stands in for the user: it returns a position in MenuValues, or -1 to dismiss
        // the menu. It captures step by reference and so looks for the member of the step being
        // played at the moment the menu opens.
        calculator.SetMenuRunner([&](QMenu&) {
            const auto& values = calculator.MenuValues();
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i].name.toStdString() == c.steps[step]) return int(i);
            ADD_FAILURE() << "no numeric member " << c.steps[step];
            return -1;
        });
        // The proxies are given pointers into these copies, so the copies are declared first and
        // outlive them, and the script side does not touch the records handed to the calculator.
        DROP::S_DROPRACE raceCopy = race;
        DROP::S_DROPSHIPTYPE typeCopy = types.front();
        DROP::S_DROPGROUP groupCopy = groups.front();
        DROP::S_DROPPLANET planetCopy = planets.front();
        DROP::S_PROXYRACE raceProxy(&raceCopy.race, raceCopy.raceName);
        DROP::S_PROXYSHIPTYPE typeProxy(&typeCopy.shipType, typeCopy.name);
        DROP::S_PROXYDROPGROUP groupProxy(&groupCopy);
        DROP::S_PROXYPLANET planetProxy(&planetCopy.planet, planetCopy.name);
        IObjectsAccess* object = c.object == 'r'   ? static_cast<IObjectsAccess*>(&raceProxy)
                                 : c.object == 't' ? static_cast<IObjectsAccess*>(&typeProxy)
                                 : c.object == 'g' ? static_cast<IObjectsAccess*>(&groupProxy)
                                                   : static_cast<IObjectsAccess*>(&planetProxy);
        // The loop must count with the outer step, which the menu runner reads; a new variable
        // here would leave the runner looking for the first member on every menu.
        for (step = 0; step < c.steps.size(); ++step) {
            const std::string& s = c.steps[step];
            if (s == "+" || s == "-" || s == "*" || s == "/") {
                calculator.Press(s == "+"   ? CCalculator::BTN_ADD
                                 : s == "-" ? CCalculator::BTN_SUBTRACT
                                 : s == "*" ? CCalculator::BTN_MULTIPLY
                                            : CCalculator::BTN_DIVIDE);
                // Operators open no menu, so they must not reach the switch, where the runner
                // would search for a member called "+".
                continue;
            }
            switch (c.object) {
                case 'r':
                    calculator.ShowRaceValues(race);
                    break;
                case 't':
                    calculator.ShowShipTypeValues(types);
                    break;
                case 'g':
                    calculator.ShowGroupValues(groups);
                    break;
                default:
                    calculator.ShowPlanetValues(planets);
            }
        }
        // A single picked value has no pending operator and is compared as it stands; a longer row
        // needs equals to apply its last one.
        if (c.steps.size() > 1) calculator.Press(CCalculator::BTN_EQUALS);
        // The number is read back from the displayed text, so the comparison covers what the user
        // sees and not just the accumulator.
        const double shown = CDeskCalculatorCore::ReadNumber(calculator.Core().Entry());
        // The tolerance below is half a unit of the second decimal plus a part that grows with the
        // value: for a script result of 1000 it is 0.005 + 0.001 = 0.006.
        const double script = Script(*object, c.expression);
        // The script shows two decimals.
        EXPECT_NEAR(shown, script, 0.005 + 1e-6 * std::fabs(script)) << calculator.Core().Entry().toStdString();
        // The tape shows the same entry on its current line.
        EXPECT_EQ(calculator.Tape()->item(calculator.Core().CurrentLine())->text(), calculator.Core().Entry());
    }
}

TEST_F(DeskCalculatorGameTest, TheMenuListsOnlyNumbersAndIgnoresEmptyHandOvers) {
    CCalculator calculator;
    int menus = 0;
    QStringList texts;
    calculator.SetMenuRunner([&](QMenu& menu) {
        ++menus;
        for (QAction* a : menu.actions()) texts << a->text();
        return -1;  // dismissed
    });
    calculator.ShowPlanetValues(planets);
    EXPECT_EQ(menus, 1);
    ASSERT_FALSE(texts.isEmpty());
    // An entry reads as member name, tab, value; including the tab in the prefix matches the
    // member "name" alone and not longer names that begin with it.
    for (const QString& t : texts) EXPECT_FALSE(t.startsWith("name\t")) << t.toStdString();  // the name is text
    EXPECT_TRUE(
        texts.contains(QStringLiteral("size\t%1").arg(QString::asprintf("%g", double(planets[0].planet.size)))));
    EXPECT_EQ(calculator.Core().Entry(), "0");  // dismissed: nothing changes
    calculator.ShowPlanetValues({});
    calculator.ShowGroupValues({});
    calculator.ShowShipTypeValues({});
    calculator.ShowSimulatorGroupValues({});
    // The count is still 1, so none of the four empty containers opened a menu.
    EXPECT_EQ(menus, 1);
}

}  // namespace
