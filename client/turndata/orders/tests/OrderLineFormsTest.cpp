// Every command letter over the fixture turn: the normalised line, the status
// and the message of well-formed and malformed lines. A refused line must
// leave the file exactly as it was.
#include <cmath>

#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

// One row of the tables below. A row fixes the whole outcome of one line: the text it is rewritten
// to, the message and the status. Message and rewritten text are independent, so a line can be
// kept and still carry a message: "B 3 7" becomes "B 3" with OM_COUNT_ABOVE_SHIPS.
struct LineCase {
    const char16_t* line;
    uint32_t options;
    // Empty together with a message marks a refused line, and only such rows get the check that
    // the file is unchanged.
    const char* normalized;
    int message;
    // For a message about one word, its position with the command letter as 0: "S 1 Mars 9" gives
    // 3. Rows without a message expect 255, and so do some messages that concern the line as a
    // whole. A wrong number of words can give a position past the last word, as "B 7 3 9" does
    // with 4.
    int status;
    // Left null, the message's values are not compared at all; it does not mean that there are
    // none.
    const char* value = nullptr;  // first value formatted into the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing row would be shown as raw bytes instead of the order line and its
// options.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << QString::fromStdU16String(c.line).toStdString() << " [options " << c.options << "]";
}

class OrderLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(OrderLines, NormalisedStatusAndMessage) {
    const LineCase& c = GetParam();
    // Each row gets a turn of its own, so no row sees what another did. "J Gold Red" relies on
    // this: the fleet Gold must be missing although an earlier row merges Red into Gold.
    COrderTurn turn(c.options);
    // Taken before Apply, as the comparison at the end needs the untouched state.
    const QByteArray before = turn.Bytes();
    const S_ORDEROUTCOME out = turn.Apply(c.line);
    EXPECT_EQ(Val(out.normalized.toStdString()), Val(c.normalized));
    EXPECT_EQ(Val(out.message), Val(c.message));
    EXPECT_EQ(Val(int(out.status)), Val(c.status));
    if (c.value) {
        // ASSERT leaves the test here, because front() on an empty list is undefined.
        ASSERT_FALSE(out.values.isEmpty());
        EXPECT_EQ(Val(out.values.front().toStdString()), Val(c.value));
    }
    // Lines that come back rewritten with a message are left out: they were corrected rather than
    // refused, so the file may differ.
    if (out.HasMessage() && out.normalized.isEmpty()) {
        EXPECT_TRUE(turn.Bytes() == before) << "a refused line changed the file";
    }
}

// Option bits as the rows use them. With kByNumber planets are written by number: "S 1 Rigelia"
// becomes "S 1 #4". With kHash a leading # is part of a name: "N Mars #5" is then accepted as a
// new name, while without it #5 is looked up as a planet number and not found.
constexpr uint32_t kListed = 0x2, kMax = 0x8, kHash = 0x10, kByNumber = 0x40;

// The command letter is matched without regard to case and reported in upper case, so "c 1" names
// "C". "Z AWz" shows a partly good argument: the valid letters stay in the line and the message
// names only the "z".
INSTANTIATE_TEST_SUITE_P(Framework, OrderLines,
                         ::testing::Values(LineCase{u"# remark", 0, "# remark", 0, 255},  //
                                           LineCase{u"C 1", 0, "", OM_UNKNOWN_COMMAND, 255, "C"},
                                           LineCase{u"c 1", 0, "", OM_UNKNOWN_COMMAND, 255, "C"},
                                           LineCase{u"7 Mars", 0, "", OM_UNKNOWN_COMMAND, 255, "7"},
                                           LineCase{u"Y", 0, "", OM_UNKNOWN_COMMAND, 255, "Y"},
                                           LineCase{u"Q", kListed, "Q", 0, 255},
                                           LineCase{u"Z AWz", 0, "Z AW", OM_BAD_LAYOUT, 1, "z"},
                                           LineCase{u"O PACK GZIP", kListed, "O PACK ZIP", OM_BAD_PACKER, 2, "GZIP"}));

// Race names are case-sensitive, unlike command letters: "a Vega" is accepted but "A rigel" is not
// found. An unknown race is handled in two ways: A keeps the line and adds the message, V returns
// no line, which brings the unchanged-file check into play.
INSTANTIATE_TEST_SUITE_P(
    Relations, OrderLines,
    ::testing::Values(LineCase{u"A Rigel", 0, "A Rigel", 0, 255}, LineCase{u"a Vega", 0, "A Vega", 0, 255},
                      LineCase{u"W Rigel", 0, "W Rigel", 0, 255}, LineCase{u"W Alpha", 0, "W Alpha", 0, 255},
                      LineCase{u"A rigel", 0, "A rigel", OM_RACE_NOT_FOUND, 1, "rigel"},
                      LineCase{u"A Race1 Race2", 0, "", OM_BAD_FORM, 2}, LineCase{u"W", 0, "", OM_BAD_FORM, 255},
                      LineCase{u"V Rigel", 0, "V Rigel", 0, 255}, LineCase{u"V your", 0, "V your", 0, 255},
                      LineCase{u"V Sirius", 0, "", OM_RACE_NOT_FOUND, 1, "Sirius"},
                      LineCase{u"V Rigel Vega", 0, "", OM_BAD_FORM, 3}, LineCase{u"V", 0, "", OM_BAD_FORM, 255}));

// Group 1 has five ships and group 2 has two. A count equal to the whole group is dropped, so "B 1
// 5" reads "B 1". For too high a count B, K and G fall back to the whole group with a message,
// while J and S refuse the line. A group word that is no number reads as 0, hence the value "0"
// for "B x". For S the planet is looked up before the group: "S 8 Pluto" reports Pluto although
// group 8 does not exist either.
INSTANTIATE_TEST_SUITE_P(
    Groups, OrderLines,
    ::testing::Values(
        LineCase{u"B 1 2", 0, "B 1 2", 0, 255}, LineCase{u"B 3", 0, "B 3", 0, 255},
        LineCase{u"B 3 7", 0, "B 3", OM_COUNT_ABOVE_SHIPS, 2, "3"}, LineCase{u"B 1 5", 0, "B 1", 0, 255},
        LineCase{u"B max", 0, "B 9", 0, 255}, LineCase{u"B 6", 0, "", OM_GROUP_NOT_FOUND, 1, "6"},
        LineCase{u"B 7 3 9", 0, "", OM_BAD_FORM, 4}, LineCase{u"B", 0, "", OM_BAD_FORM, 255},
        LineCase{u"B x", 0, "", OM_GROUP_NOT_FOUND, 1, "0"}, LineCase{u"K 1 2", 0, "K 1 2", 0, 255},
        LineCase{u"K 9", 0, "K 9", 0, 255}, LineCase{u"K 1 8", 0, "K 1", OM_COUNT_ABOVE_SHIPS, 2, "1"},
        LineCase{u"K 1 2 3", 0, "", OM_BAD_FORM, 4}, LineCase{u"K 8", 0, "", OM_GROUP_NOT_FOUND, 1, "8"},
        LineCase{u"G 2 Rigel", 0, "G 2 Rigel", 0, 255}, LineCase{u"G 1 Vega 2", 0, "G 1 Vega 2", 0, 255},
        LineCase{u"G 2 Rigel 9", 0, "G 2 Rigel", OM_COUNT_ABOVE_SHIPS, 3, "2"},
        LineCase{u"G 1 Rigel", 0, "", OM_SHIPTYPE_DIFFERS, 2, "Rigel"},
        LineCase{u"G 1 Sirius", 0, "", OM_RACE_NOT_FOUND, 2, "Sirius"},
        LineCase{u"G 8 Rigel", 0, "", OM_GROUP_NOT_FOUND, 1, "8"}, LineCase{u"G 1", 0, "", OM_BAD_FORM, 2},
        LineCase{u"G 1 Rigel 2 x", 0, "", OM_BAD_FORM, 5}, LineCase{u"G", 0, "", OM_BAD_FORM, 255},
        LineCase{u"J", 0, "J", 0, 255}, LineCase{u"J 5", 0, "", OM_BAD_FORM, 2},
        LineCase{u"J 1 Red", 0, "J 1 Red", 0, 255}, LineCase{u"J 1 Gold 2", 0, "J 1 Gold 2", 0, 255},
        LineCase{u"J 1 Red 9", 0, "", OM_COUNT_ABOVE_SHIPS, 3, "1"},
        LineCase{u"J 7 Red", 0, "", OM_FLEET_OTHER_STATE, 1, "7"}, LineCase{u"J Red Gold", 0, "J Red Gold", 0, 255},
        LineCase{u"J Gold Red", 0, "", OM_FLEET_NOT_FOUND, 1, "Gold"}, LineCase{u"J 1 Red 2 x", 0, "", OM_BAD_FORM, 5},
        LineCase{u"S 1 Terra", 0, "S 1 #3", 0, 255}, LineCase{u"S 1 Rigelia", 0, "S 1 Rigelia", 0, 255},
        LineCase{u"S 1 Rigelia", kHash, "S 1 Rigelia", 0, 255}, LineCase{u"S 1 Rigelia", kByNumber, "S 1 #4", 0, 255},
        LineCase{u"send 1 #4 2", 0, "S 1 Rigelia 2", 0, 255}, LineCase{u"S 5 Mars", 0, "", OM_GROUP_CANNOT_MOVE, 1},
        LineCase{u"S 1 Pluto", 0, "", OM_PLANET_NOT_FOUND, 2, "Pluto"},
        LineCase{u"S 8 Pluto", 0, "", OM_PLANET_NOT_FOUND, 2, "Pluto"},
        LineCase{u"S 1 Mars 9", 0, "", OM_COUNT_ABOVE_SHIPS, 3, "1"}, LineCase{u"S 1", 0, "", OM_BAD_FORM, 2},
        LineCase{u"S Red Terra", 0, "S Red #3", 0, 255},
        LineCase{u"S Gold Terra", 0, "", OM_FLEET_NOT_FOUND, 1, "Gold"},
        LineCase{u"S Red Pluto", 0, "", OM_PLANET_NOT_FOUND, 2, "Pluto"},
        LineCase{u"X 1 drive", 0, "X 1 DRIVE", 0, 255}, LineCase{u"X 1 Weapons 2 1.2", 0, "X 1 WEAPONS 2 1.20", 0, 255},
        LineCase{u"X 1 warp", 0, "", OM_UNKNOWN_TECH, 2}, LineCase{u"X 8 drive", 0, "", OM_GROUP_NOT_FOUND, 1, "8"},
        LineCase{u"X 5 drive", 0, "", OM_PLANET_NOT_OWN, 255, "Terra"},
        LineCase{u"X 1 drive 0 0.5", 0, "", OM_LEVEL_BELOW_GROUP, 4, "DRIVE"},
        LineCase{u"X 1", 0, "", OM_BAD_FORM, 255}, LineCase{u"X 1 drive 2 1.5 x", 0, "", OM_BAD_FORM, 6}));

// A ship count of 0 stands for the whole group and is written out: "U 2 0 3" becomes "U 2 2 3.00".
// Amounts out of reach are adjusted with a message instead of refused: 40 colonists for group 1
// come down to 5.50, and 0.001 for the two ships of group 2 goes up to 0.02. Cargo names are upper
// case in the rewritten line, but the message repeats them as typed, as in "col".
INSTANTIATE_TEST_SUITE_P(
    Cargo, OrderLines,
    ::testing::Values(LineCase{u"L 1 mat", 0, "L 1 MAT", 0, 255}, LineCase{u"L 2 mat", 0, "L 2 MAT", 0, 255},
                      LineCase{u"L 2 CAP", 0, "", OM_OTHER_CARGO, 2, "CAP"},
                      LineCase{u"L 2 gas", 0, "", OM_UNKNOWN_CARGO, 2, "gas"},
                      LineCase{u"L 7 col", 0, "L 7 COL 3 5.50", 0, 255},
                      LineCase{u"L 1 col 0 40", 0, "L 1 COL 5 5.50", OM_ABOVE_CAPACITY, 4, "col"},
                      LineCase{u"L 1 cap", 0, "", OM_NO_STOCK, 2, "cap"},
                      LineCase{u"L 5 mat", 0, "", OM_LOAD_NOT_OWN_PLANET, 255, "mat"},
                      LineCase{u"L 2", 0, "", OM_BAD_FORM, 2}, LineCase{u"L 2 mat 1 2 x", 0, "", OM_BAD_FORM, 6},
                      LineCase{u"U 2", 0, "U 2", 0, 255}, LineCase{u"U 1", 0, "", OM_NOTHING_TO_UNLOAD, 255},
                      LineCase{u"U 5", 0, "", OM_CANNOT_UNLOAD, 1, "5"}, LineCase{u"U 2 1", 0, "U 2 1", 0, 255},
                      LineCase{u"U 2 0 3", 0, "U 2 2 3.00", 0, 255},
                      LineCase{u"U 2 0 0.001", 0, "U 2 2 0.02", OM_BELOW_HUNDREDTH, 3, "2"},
                      LineCase{u"U 2 4", 0, "U 2", OM_COUNT_ABOVE_SHIPS, 2, "2"},
                      LineCase{u"U 2 1 1 x", 0, "", OM_BAD_FORM, 5}, LineCase{u"U", 0, "", OM_BAD_FORM, 255}));

// P accepts a ship type without the keyword and inserts it: "P Mars Hauler" becomes "P Mars SHIP
// Hauler". The reported position still follows the typed words, so an unknown Frigate is word 2
// without SHIP and word 3 with it. R checks the cargo before the planet, which is why "R Pluto
// gas" complains about gas and only "R Pluto mat" about Pluto.
INSTANTIATE_TEST_SUITE_P(
    Planets, OrderLines,
    ::testing::Values(
        LineCase{u"N Mars Kappa", 0, "N Mars Kappa", 0, 255},
        LineCase{u"N Mars Kappa", kByNumber, "N #1 Kappa", 0, 255},
        LineCase{u"N #1 Kappa", kHash, "", OM_PLANET_NOT_FOUND, 1, "#1"},
        LineCase{u"N Terra Kappa", 0, "", OM_PLANET_NOT_OWN, 1, "Terra"},
        LineCase{u"N Pluto Kappa", 0, "", OM_PLANET_NOT_FOUND, 1, "Pluto"},
        LineCase{u"N Mars #5", 0, "", OM_PLANET_NOT_FOUND, 2, "#5"}, LineCase{u"N Mars #5", kHash, "N Mars #5", 0, 255},
        LineCase{u"N Mars Venus x", 0, "", OM_BAD_FORM, 3}, LineCase{u"N Mars", 0, "", OM_BAD_FORM, 255},
        LineCase{u"P Mars drive", 0, "P Mars DRIVE", 0, 255}, LineCase{u"P Mars cap", 0, "P Mars CAP", 0, 255},
        LineCase{u"P #2 Warp", 0, "P Venus Warp", 0, 255}, LineCase{u"P Mars Hauler", 0, "P Mars SHIP Hauler", 0, 255},
        LineCase{u"P Mars ship Drone", 0, "P Mars SHIP Drone", 0, 255},
        LineCase{u"P Mars SHIP Frigate", 0, "", OM_NO_SHIPTYPE, 3, "Frigate"},
        LineCase{u"P Mars Frigate", 0, "", OM_NO_SHIPTYPE, 2, "Frigate"},
        LineCase{u"P Mars SHIP", 0, "", OM_BAD_FORM, 3}, LineCase{u"P Terra cap", 0, "", OM_PLANET_NOT_OWN, 1, "Terra"},
        LineCase{u"P Mars SHIP Drone x", 0, "", OM_BAD_FORM, 5}, LineCase{u"P Mars", 0, "", OM_BAD_FORM, 255},
        LineCase{u"R Mars emp Venus", 0, "R Mars EMP #2", 0, 255}, LineCase{u"R Mars col", 0, "R Mars COL", 0, 255},
        LineCase{u"R Mars cap Venus", kHash, "R Mars CAP Venus", 0, 255},
        LineCase{u"R Mars cap Venus", kByNumber, "R #1 CAP #2", 0, 255},
        LineCase{u"R Mars gas", 0, "", OM_BAD_ROUTE_CARGO, 2, "gas"},
        LineCase{u"R Pluto gas", 0, "", OM_BAD_ROUTE_CARGO, 2, "gas"},
        LineCase{u"R Pluto mat", 0, "", OM_PLANET_NOT_FOUND, 1, "Pluto"},
        LineCase{u"R Mars mat Pluto", 0, "", OM_PLANET_NOT_FOUND, 3, "Pluto"},
        LineCase{u"R Terra mat Mars", 0, "", OM_PLANET_NOT_OWN, 1, "Terra"},
        LineCase{u"R Mars mat Venus x", 0, "", OM_BAD_FORM, 5}, LineCase{u"R Mars", 0, "", OM_BAD_FORM, 255}));

INSTANTIATE_TEST_SUITE_P(
    Designs, OrderLines,
    ::testing::Values(
        LineCase{u"D Frigate 10 3 2 5 4", 0, "D Frigate 10.00 3 2.00 5.00 4.00", 0, 255},
        LineCase{u"D Cruiser 10 3 2 5 4", 0, "", OM_SHIPTYPE_EXISTS, 1, "Cruiser"},
        LineCase{u"D Cruiser", 0, "", OM_SHIPTYPE_USED, 1, "Cruiser"},
        LineCase{u"D Frigate", 0, "", OM_NO_SHIPTYPE, 1, "Frigate"}, LineCase{u"D Drone", 0, "", OM_SHIPTYPE_USED, 1},
        LineCase{u"D Frigate 10 3", 0, "", OM_BAD_FORM, 4}, LineCase{u"D Frigate 10 3 2 5 4 x", 0, "", OM_BAD_FORM, 8},
        LineCase{u"D Frigate 10 3.5 2 5 4", 0, "", OM_BAD_FORM, 8}, LineCase{u"D", 0, "", OM_BAD_FORM, 255},
        LineCase{u"H Sci 0.25 0.25 0.25 0.25", 0, "H Sci 0.25 0.25 0.25 0.25", 0, 255},
        LineCase{u"H _Sci 1 0 0 0", kListed, "H Sci 1.00 0.00 0.00 0.00", 0, 255},
        LineCase{u"H __ 1 0 0 0", kListed, "", OM_SCIENCE_UNDERSCORE, 1},
        LineCase{u"H Warp 1 0 0 0", 0, "", OM_SCIENCE_EXISTS, 1, "Warp"}, LineCase{u"H Warp", 0, "H Warp", 0, 255},
        LineCase{u"H Sci", 0, "", OM_NO_SCIENCE, 1, "Sci"}, LineCase{u"H _Warp", kListed, "", OM_SCIENCE_UNDERSCORE, 1},
        LineCase{u"H Sci 1 0", 0, "", OM_BAD_FORM, 4}, LineCase{u"H Sci 1 0 0 0 x", 0, "", OM_BAD_FORM, 7},
        LineCase{u"T Cruiser Destroyer", 0, "T Cruiser Destroyer", 0, 255},
        LineCase{u"T Cruiser Cruiser", 0, "", OM_SAME_NAME, 2},
        LineCase{u"T Frigate Destroyer", 0, "", OM_SHIPTYPE_IN_PRODUCTION, 1, "Frigate"},
        LineCase{u"T Cruiser Hauler", 0, "", OM_OTHER_DESIGN, 2}, LineCase{u"T Cruiser", 0, "", OM_BAD_FORM, 2},
        LineCase{u"T a b c", 0, "", OM_BAD_FORM, 4}, LineCase{u"T", 0, "", OM_BAD_FORM, 255}));

// Numbers beyond their field's range (reals above the server's 100000, whole
// numbers beyond 32 bits) are refused with the number and the bound, on the word at fault.
TEST(OrderLinesNumbers, NumbersOutOfTheirFieldsRangeAreRefusedWithTheNumber) {
    struct {
        const char16_t* line;
        // Position of the number, with the command letter as 0: in "D Big 1 1 1 1 -1e40" the last
        // word is 6.
        int status;
        // Expected exactly as typed, leading zeros and sign included, not as a converted number.
        const char* number;
        // Depends on the kind of field and not on how the number is written: the long row of nines
        // in the first figure of D is measured against 100000. Negative numbers report the same
        // positive bound.
        const char* bound;
    } cases[] = {{u"D Big 1e39 1 1 1 1", 2, "1e39", "100000"},
                 {u"D Big 1 1 1 1 -1e40", 6, "-1e40", "100000"},
                 {u"D Huge 99999999999999999999999 0 0 0 0", 2, "99999999999999999999999", "100000"},
                 {u"D Big 1 1 100000.01 1 1", 4, "100000.01", "100000"},
                 {u"D Big 1 99999999999 1 1 1", 3, "99999999999", "2147483647"},
                 {u"H Big 1 1e300 1 1", 3, "1e300", "100000"},
                 {u"L 2 mat 1 1e39", 4, "1e39", "100000"},
                 {u"L 2 mat 2147483648", 3, "2147483648", "2147483647"},
                 {u"U 2 1 1e39", 3, "1e39", "100000"},
                 {u"X 1 drive 1 1e39", 4, "1e39", "100000"},
                 {u"B 2 -99999999999", 2, "-99999999999", "2147483647"},
                 {u"K 2 00000000000000000000099999999999", 2, "00000000000000000000099999999999", "2147483647"},
                 {u"S 2 Mars 4294967296", 3, "4294967296", "2147483647"},
                 {u"G 2 Krell 12345678901", 3, "12345678901", "2147483647"}};
    for (const auto& c : cases) {
        COrderTurn turn;
        const QByteArray before = turn.Bytes();
        const S_ORDEROUTCOME out = turn.Apply(c.line);
        const std::string line = QString::fromStdU16String(c.line).toStdString();
        EXPECT_EQ(Val(out.message), Val(OM_NUMBER_OUT_OF_RANGE)) << line;
        EXPECT_EQ(Val(int(out.status)), Val(c.status)) << line;
        // Compares the complete list, so a missing or additional value fails as well as a swapped
        // number and bound.
        EXPECT_EQ(out.values, QStringList({QString::fromLatin1(c.number), QString::fromLatin1(c.bound)})) << line;
        EXPECT_TRUE(out.normalized.isEmpty()) << line;
        EXPECT_TRUE(turn.Bytes() == before) << line;
    }
    // The bounds themselves are numbers of the field.
    for (const char16_t* line : {u"D Big 100000 0 0 0 0", u"B 2 2147483647", u"D Big 1 0012 1 1 1"}) {
        COrderTurn turn;
        // Only the range message is ruled out. "B 2 2147483647" still asks for far more ships than
        // group 2 has and may bring another message.
        EXPECT_NE(turn.Apply(line).message, OM_NUMBER_OUT_OF_RANGE) << QString::fromStdU16String(line).toStdString();
    }
}

// Figures in normalised lines read exactly as Qt writes them with two
// decimals: halfway values (odd eighths), values rounding to zero of either
// sign, huge and non-finite values, and a sweep of ordinary ones.
TEST(OrderLinesFigures, TwoDecimalFiguresReadAsQtWritesThem) {
    // Infinities and NaN are expected as "0.00", so they are replaced before Qt formats them.
    const auto qt = [](double v) { return QString::number(std::isfinite(v) ? v : 0.0, 'f', 2); };
    // Eighths such as 0.125 are exact in binary and therefore true ties at two decimals, while
    // 1.005 is stored slightly off and only looks like one. 1e14 + 0.125 keeps its fraction
    // exactly, which tests a tie on a large number.
    const double edges[] = {0,     -0.0,  0.004,    -0.004,       0.005,     -0.005,       0.0051, 0.01,
                            -0.01, 0.125, -0.125,   0.375,        0.625,     0.875,        2.5,    -2.5,
                            1.005, 1.015, 0.045,    12.345,       99999.995, 1e14 + 0.125, 1e15,   -1e15,
                            1e20,  1e300, 4.9e-324, std::nan(""), HUGE_VAL,  -HUGE_VAL,    100000, 0.25};
    for (double v : edges) EXPECT_EQ(FormatFloat2(v).toStdString(), qt(v).toStdString()) << v;
    // A fixed seed makes every run test the same numbers, so a failure can be repeated. The
    // unsigned multiplication below wraps by definition.
    uint64_t state = 7;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 24 bits, 0 to 16777215; subtracting 8388608 centres them, giving
        // -8388608 to 8388607.
        const int32_t n = int32_t(state >> 40) - (1 << 23);
        // n / 8.0 yields a tie for each odd n, and n * 1e-6 stays below 8.4 in size, where
        // rounding to zero occurs. In the last term n is made a double first, because n * n can
        // reach 2 to the power of 46 and would overflow an int.
        for (double v : {n / 8.0, n / 100.0, n / 1000.0, n / 3.0, n * 1e-6, double(n) * n / 7.0}) {
            // ASSERT stops at the first mismatch; a systematic error would otherwise print up to
            // 120000 failures.
            ASSERT_EQ(FormatFloat2(v).toStdString(), qt(v).toStdString()) << v;
        }
    }
}

// Names that orders store are bounded like the server's words.
TEST(OrderLinesNames, NamesLongerThanTheServerKeepsAreRefused) {
    // One character over the limit, so that together with the name of exactly kMaxName below both
    // sides of the boundary are tested.
    const std::u16string name(COrderImporter::kMaxName + 1, u'n');
    const std::u16string fits(COrderImporter::kMaxName, u'n');
    struct {
        std::u16string line;
        int status;
    } cases[] = {{u"D " + name + u" 1 0 0 0 0", 1},
                 {u"H " + name + u" 1 0 0 0", 1},
                 {u"T Drone " + name, 2},
                 {u"N Mars " + name, 2},
                 {u"J 1 " + name, 2},
                 {u"J Red " + name, 2}};
    // The status must point at the word holding the long name: 1 where the command names it first
    // (D, H), 2 where an existing object comes before it (T, N, J).
    for (const auto& c : cases) {
        COrderTurn turn;
        const QByteArray before = turn.Bytes();
        const S_ORDEROUTCOME out = turn.Apply(c.line);
        EXPECT_EQ(Val(out.message), Val(OM_BAD_FORM)) << QString::fromStdU16String(c.line).toStdString();
        EXPECT_EQ(Val(int(out.status)), Val(c.status));
        EXPECT_TRUE(turn.Bytes() == before);
    }
    COrderTurn turn;
    EXPECT_FALSE(turn.Apply(u"D " + fits + u" 1 0 0 0 0").HasMessage());
    // Looks the type up by its full name, so a name accepted but cut short on storing would fail
    // here.
    EXPECT_EQ(Val(turn.Types(u"Alpha").count(fits)), Val(1u));
}

}  // namespace

namespace {

// A database whose own race has no record: the commands that need it say so.
TEST(OrderLinesWithoutRace, CommandsNeedingTheImportingRaceAreRefused) {
    CTestGame game(u"Ghost");
    {
        // The inner block ends the lock and the view used for building before the loop below takes
        // its own.
        CObjectLock<CGameDB> lock(&*game.db);
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        CTurnDBBuilder b(view);
        b.SetHeader(100);
        // Rigel is the only race added, while the game is opened for Ghost. "V Rigel" is thus
        // refused for want of the importing race, not because its target is unknown.
        b.AddPlanet(u"Mars", 1, 10, 10, b.AddRace(u"Rigel"));
    }
    struct {
        const char16_t* line;
        // Two rows differ on purpose: "A Sirius" fails on the race it names without needing the
        // own race, and "O CODE ALT" needs no race and passes.
        int message;
        int status;
    } cases[] = {{u"B 1", OM_NO_RACE, 255},          {u"G 1 Rigel", OM_NO_RACE, 255},
                 {u"S 1 Mars", OM_NO_RACE, 255},     {u"L 1 mat", OM_NO_RACE, 255},
                 {u"N Mars Kappa", OM_NO_RACE, 255}, {u"P Mars cap", OM_NO_RACE, 255},
                 {u"R Mars cap", OM_NO_RACE, 255},   {u"D Frigate 1 0 0 0 1", OM_NO_RACE, 255},
                 {u"H Sci", OM_NO_RACE, 255},        {u"T A B", OM_NO_RACE, 255},
                 {u"V Rigel", OM_NO_RACE, 255},      {u"A Sirius", OM_RACE_NOT_FOUND, 1},
                 {u"J Red Blue", OM_NO_RACE, 255},   {u"O CODE ALT", 0, 255}};
    // Unlike the tests above, all rows share one database. That works because the refused lines
    // must leave it unchanged, and the one accepted line comes last.
    for (const auto& c : cases) {
        CObjectLock<CGameDB> lock(&*game.db);
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        const QByteArray before = game.Bytes();
        std::u16string line = c.line;
        S_STORAGELINK normalized;
        // Calls the importer directly, so the command letter has to be passed along with the line;
        // each row begins with it in upper case.
        const S_ORDEROUTCOME out = COrderImporter::ApplyOrderLine(view, line, line[0], normalized);
        EXPECT_EQ(Val(out.message), c.message) << QString::fromStdU16String(line).toStdString();
        EXPECT_EQ(Val(int(out.status)), c.status);
        // Limits the unchanged-file check to lines refused for the missing race; the accepted "O
        // CODE ALT" may alter the file.
        if (out.message == OM_NO_RACE) {
            EXPECT_TRUE(game.Bytes() == before);
        }
    }
}

}  // namespace
