// Display rules: the archive form of a rule (versions 1 to 3), the rule block
// and its place in the game document's view states, and what a rule gives a
// planet of a real turn.
#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "client/document/DocumentRecords.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringIds.h"
#include "client/mapview/MapRule.h"
#include "client/mapview/MapRuleEvaluator.h"
#include "client/script/TableCatalog.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "platform/Archive.h"

namespace {

::S_MAPRULE FullRule() {
    ::S_MAPRULE r;
    // Each field here gets a value of its own and the strings all differ, so a field that
    // Serialize leaves out, or writes and reads in a different order, shows up as an unequal rule
    // after a round trip.
    r.name = u"Pop";
    r.hotKey = 0x0231;
    r.expression = u"{Population}";
    r.showIf = u"{Size}>100";
    r.showFlagIf = u"{Industry}>0";
    r.flagName = u"Star";
    r.colorExpression = u"\"#00FF00\"";
    r.radius = u"5";
    r.radius2 = u"{Size}/100";
    r.radiusColor = u"\"red\"";
    r.radiusColor2 = u"\"0,0,255\"";
    r.colorMode = 2;
    r.color = 0x123456;
    r.flags = 0x07;
    return r;
}

// Takes a copy because Serialize also fills the rule when loading and so needs one it may change,
// while the tests pass const rules.
std::vector<uint8_t> Store(::S_MAPRULE rule) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    rule.Serialize(ar);
    return stream.Bytes();
}

::S_MAPRULE Load(std::vector<uint8_t> bytes) {
    CMemStream stream(std::move(bytes));
    CArchive ar(stream, CArchive::load);
    ::S_MAPRULE rule;
    rule.Serialize(ar);
    return rule;
}

// An older rule written field by field in the order of its version.
std::vector<uint8_t> OldRule(uint8_t version, uint32_t flagCount) {
    CMemStream stream;
    CArchive ar(stream, CArchive::store);
    ar << version;
    // Version 2 puts the flag condition, the flag name, one more text, the colour mode and the
    // colour between the version byte and the name. A reader therefore has to branch on the
    // version before it reads anything else; version 1 goes straight on to the name.
    if (version >= 2) {
        ar.WriteString(u"{Industry}>0");
        ar.WriteString(u"Star");
        ar.WriteString(u"");
        ar << int32_t(1) << int32_t(0x00FF00);
    }
    ar.WriteString(u"Old");
    ar << int32_t(0x41);
    ar.WriteString(u"{Name}");
    ar.WriteString(u"");
    // The flags are stored as a count followed by that many bytes. A count of 0 loads as no flags,
    // 1 gives the byte itself, and 2 makes a form that must be refused.
    ar << flagCount;
    for (uint32_t i = 0; i < flagCount; ++i) ar << uint8_t(0x01);
    return stream.Bytes();
}

TEST(MapRuleArchive, RoundTripKeepsEveryField) {
    const ::S_MAPRULE rule = FullRule();
    EXPECT_EQ(Load(Store(rule)), rule);
    EXPECT_EQ(Store(rule).front(), 3);
    const ::S_MAPRULE fresh;
    EXPECT_EQ(fresh.flagName, u"Normal");
    EXPECT_EQ(fresh.color, 0xFFFFFFu);
    EXPECT_EQ(Load(Store(fresh)), fresh);
}

TEST(MapRuleArchive, OlderVersionsKeepTheDefaultsOfWhatTheyLack) {
    const ::S_MAPRULE v1 = Load(OldRule(1, 1));
    EXPECT_EQ(v1.name, u"Old");
    EXPECT_EQ(v1.hotKey, 0x41);
    EXPECT_EQ(v1.expression, u"{Name}");
    EXPECT_EQ(v1.flags, 0x01);
    EXPECT_EQ(v1.flagName, u"Normal");
    EXPECT_EQ(v1.colorMode, 0);
    EXPECT_EQ(v1.color, 0xFFFFFFu);
    EXPECT_TRUE(v1.radius.empty() && v1.radiusColor2.empty());

    const ::S_MAPRULE v2 = Load(OldRule(2, 1));
    EXPECT_EQ(v2.flagName, u"Star");
    EXPECT_EQ(v2.showFlagIf, u"{Industry}>0");
    EXPECT_EQ(v2.colorMode, 1);
    EXPECT_EQ(v2.color, 0x00FF00u);
    EXPECT_TRUE(v2.radius.empty());

    EXPECT_EQ(Load(OldRule(1, 0)).flags, 0);
}

TEST(MapRuleArchive, DamagedFormsAreRefused) {
    struct S_CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Only byte 0 is changed in these two, so the rest is still a complete version 3 form and the
    // refusal can come from the version number alone.
    std::vector<uint8_t> version4 = Store(FullRule());
    version4[0] = 4;
    std::vector<uint8_t> version0 = Store(FullRule());
    version0[0] = 0;
    std::vector<uint8_t> truncated = Store(FullRule());
    truncated.resize(truncated.size() / 2);
    const S_CASE cases[] = {
        {"version 4", version4},
        {"version 0", version0},
        {"two flag bytes", OldRule(1, 2)},
        {"truncated", truncated},
    };
    for (const S_CASE& c : cases) EXPECT_THROW(Load(c.bytes), CArchiveException) << c.what;
    // The loop checks only the type of the exception; this block checks the cause given for an
    // unknown version. If Load returned normally nothing here would be tested, so the loop has to
    // cover version 4 as well.
    try {
        Load(version4);
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
}

TEST(MapRuleBlock, LookupOfAMissingNameInsertsADefaultRule) {
    CMapRuleBlock block;
    EXPECT_TRUE(block.Rules().empty());
    ::S_MAPRULE& added = block.Lookup(u"New");
    // Lookup changes the block: a missing name becomes a new entry with that name and default
    // fields. Code that only wants to know whether a rule exists can't use it for that.
    EXPECT_EQ(added.name, u"New");
    EXPECT_EQ(added.flagName, u"Normal");
    EXPECT_EQ(block.Rules().size(), 1u);
    // A rule is in force only with both a current name and the switch on. Here neither is set,
    // then only the name, and only after SetOn(true) do both hold.
    EXPECT_FALSE(block.IsRuleInForce());
    block.SetCurrentName(u"New");
    EXPECT_FALSE(block.IsRuleInForce());
    block.SetOn(true);
    EXPECT_TRUE(block.IsRuleInForce());
    EXPECT_TRUE(block.RemoveRule(u"New"));
    EXPECT_FALSE(block.RemoveRule(u"New"));
}

TEST(MapRuleBlock, TravelsWithTheGameDocumentsViewState) {
    CMapRuleBlock block;
    block.SetRule(FullRule());
    ::S_MAPRULE other;
    other.name = u"Other";
    other.flags = ::S_MAPRULE::FLAG_EXPRESSION;
    other.expression = u"{Name}";
    block.SetRule(other);
    block.SetCurrentName(u"Pop");
    block.SetOn(true);

    DOCRECORDS::S_VIEWSTATE state;
    state.kind = 1;
    block.SaveTo(state);
    CMemStream stream;
    {
        // The braces end the storing archive before the stream is rewound and read, so nothing can
        // still be written to it by then.
        CArchive ar(stream, CArchive::store);
        state.Serialize(ar);
    }
    stream.Seek(0);
    DOCRECORDS::S_VIEWSTATE loaded;
    {
        CArchive ar(stream, CArchive::load);
        loaded.Serialize(ar);
    }
    CMapRuleBlock restored;
    restored.RestoreFrom(loaded);
    EXPECT_EQ(restored.Rules(), block.Rules());
    EXPECT_EQ(restored.CurrentName(), u"Pop");
    EXPECT_TRUE(restored.IsOn());
    // The document's stored rule has the bytes of the rule's own archive form.
    CMemStream docBytes;
    {
        CArchive ar(docBytes, CArchive::store);
        // The document has a rule type of its own. Comparing bytes ties the two forms together: a
        // field added to or moved in one has to change in the other as well.
        DOCRECORDS::S_MAPRULE stored = ToDocumentRule(FullRule());
        stored.Serialize(ar);
    }
    EXPECT_EQ(docBytes.Bytes(), Store(FullRule()));
}

TEST(MapRuleBlock, OlderRulesInAGameDocumentLoadAsTheyDoAlone) {
    for (uint8_t version : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        const std::vector<uint8_t> bytes = version == 3 ? Store(FullRule()) : OldRule(version, 1);
        CMemStream stream(bytes);
        CArchive ar(stream, CArchive::load);
        DOCRECORDS::S_MAPRULE stored;
        stored.Serialize(ar);
        EXPECT_EQ(FromDocumentRule(stored), Load(bytes)) << int(version);
    }
    CMemStream twoFlags(OldRule(1, 2));
    CArchive ar(twoFlags, CArchive::load);
    DOCRECORDS::S_MAPRULE stored;
    EXPECT_THROW(stored.Serialize(ar), CArchiveException);
}

class MapRuleEvaluation : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override { InstallPlanetColumns(catalog); }

    // Every planet's row of the sample turn, by planet name.
    std::map<std::u16string, CTableItem> Rows() {
        const CTableHeader header = catalog.Header(STRID::PlanetsTable);
        std::map<std::u16string, CTableItem> rows;
        // The database stays locked while the iterator walks its planets, up to the return.
        CObjectLock<CGameDB> lock(&game.DB());
        S_STORAGEITERATOR it = CTurnReader(game.DB()).GetFirstPlanet();
        CTurnRows turnRows(game.DB());
        CTableItem row;
        int32_t kind = 0, marker = 0;
        const int nameCell = header.GetCellIndex(40012);
        while (turnRows.GetNextPlanetRow(it, row, header, kind, marker)) {
            rows[row.m_cells[size_t(nameCell)].m_text] = row;
            // Each pass starts from an empty row, so no cell of the previous planet can linger in
            // the next one.
            row = CTableItem();
        }
        return rows;
    }

    CMapTestGame game;
};

TEST_F(MapRuleEvaluation, TextConditionFlagAndCirclesPerPlanet) {
    ::S_MAPRULE rule;
    rule.name = u"Big";
    rule.flags = ::S_MAPRULE::FLAG_EXPRESSION | ::S_MAPRULE::FLAG_SHOWIF | ::S_MAPRULE::FLAG_SHOWFLAG;
    rule.expression = u"{Name} : \"!\"";
    rule.showIf = u"{Size} > 300";
    rule.showFlagIf = u"{Industry} >= 600";
    rule.colorMode = ::S_MAPRULE::COLOR_EXPRESSION;
    rule.colorExpression = u"\"sky\"";
    rule.radius = u"{Size} / 100";
    rule.radiusColor = u"\"255,0,0\"";
    rule.radius2 = u"-3";
    rule.radiusColor2 = u"\"#00FF00\"";
    CMapRuleEvaluator evaluator(catalog, rule, {{QStringLiteral("sky"), RGB(0, 0, 0xFF)}});
    ASSERT_TRUE(evaluator.Errors().empty()) << evaluator.ErrorTexts().join(u'\n').toStdString();

    auto rows = Rows();
    // Checked first because operator[] on the map would add an empty row for a missing name, and
    // the evaluation would run on that.
    ASSERT_TRUE(rows.count(u"Zorgonia") && rows.count(u"Mine") && rows.count(u"Krellhome"));
    const S_MAPRULERESULT home = evaluator.Evaluate(rows[u"Zorgonia"], nullptr);
    EXPECT_EQ(home.text, u"Zorgonia!");
    EXPECT_EQ(home.hidden, 0);
    EXPECT_EQ(home.flagged, 1);
    EXPECT_EQ(home.defaultColor, 0);
    // Results carry alpha in the top byte, then red, green and blue. The name sky is found in the
    // table passed to the evaluator, and RGB(0, 0, 0xFF) comes out opaque as 0xFF0000FF.
    EXPECT_EQ(uint32_t(home.color), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(home.radius, 10.0f);
    EXPECT_EQ(uint32_t(home.radiusColor), 0xFFFF0000u);
    EXPECT_FLOAT_EQ(home.radius2, 0.0f);  // a negative radius draws nothing
    EXPECT_EQ(uint32_t(home.radiusColor2), 0xFF00FF00u);

    const S_MAPRULERESULT mine = evaluator.Evaluate(rows[u"Mine"], nullptr);
    // Hiding does not stop the other parts: at size 100 the condition 100 > 300 fails, yet the
    // radius is still worked out as 100 / 100 = 1.
    EXPECT_EQ(mine.hidden, 1);
    EXPECT_EQ(mine.flagged, 0);
    EXPECT_FLOAT_EQ(mine.radius, 1.0f);
}

TEST_F(MapRuleEvaluation, UnusedPartsAndEmptyColoursKeepTheirDefaults) {
    ::S_MAPRULE rule;
    rule.expression = u"{Name}";  // not switched on: no text
    rule.radius = u"7";           // without a radius colour: no circle
    rule.flags = ::S_MAPRULE::FLAG_SHOWFLAG;
    rule.colorMode = ::S_MAPRULE::COLOR_FIXED;
    rule.color = RGB(1, 2, 3);
    CMapRuleEvaluator evaluator(catalog, rule, {});
    auto rows = Rows();
    const S_MAPRULERESULT r = evaluator.Evaluate(rows[u"Zorgonia"], nullptr);
    EXPECT_TRUE(r.text.empty());
    EXPECT_FLOAT_EQ(r.radius, 0.0f);
    // The default circle colour, white with an alpha of 0x20, stays because the rule names no
    // other.
    EXPECT_EQ(uint32_t(r.radiusColor), 0x20FFFFFFu);
    EXPECT_EQ(r.flagged, 0);  // an empty condition is not evaluated
    // The three parts differ, so a mix-up of red and blue would give 0xFF030201 instead.
    EXPECT_EQ(uint32_t(r.color), 0xFF010203u);
    EXPECT_EQ(r.defaultColor, 0);
}

TEST_F(MapRuleEvaluation, ABrokenRuleNamesEachBrokenPartAndEvaluatesTheRest) {
    ::S_MAPRULE rule;
    rule.name = u"Broken";
    rule.flags = ::S_MAPRULE::FLAG_EXPRESSION | ::S_MAPRULE::FLAG_SHOWIF | ::S_MAPRULE::FLAG_SHOWFLAG;
    rule.expression = u"{Name} : {Nope}";
    rule.showIf = u"len(1, 2) > 0";
    rule.colorMode = ::S_MAPRULE::COLOR_EXPRESSION;
    rule.colorExpression = u"nosuchfunction(1)";
    // This condition is valid and holds for every planet, so a missing flag further down can only
    // come from the broken colour expression.
    rule.showFlagIf = u"1";
    CMapRuleEvaluator evaluator(catalog, rule, {});
    // The list follows the order text, show condition, colour, and the valid flag condition adds
    // nothing to it. The count is asserted because the next lines index into the list.
    ASSERT_EQ(evaluator.Errors().size(), 3u);
    EXPECT_EQ(evaluator.Errors()[0].field, QStringLiteral("Expression"));
    EXPECT_EQ(evaluator.Errors()[0].message, QStringLiteral("unknown column Nope"));
    EXPECT_EQ(evaluator.Errors()[1].field, QStringLiteral("ShowIF"));
    EXPECT_EQ(evaluator.Errors()[2].field, QStringLiteral("ColorExpression"));
    for (const S_MAPRULEERROR& e : evaluator.Errors()) EXPECT_FALSE(e.message.isEmpty());
    auto rows = Rows();
    const S_MAPRULERESULT r = evaluator.Evaluate(rows[u"Zorgonia"], nullptr);
    EXPECT_EQ(r.text, u"Zorgonia0");  // the unknown column reads as 0
    EXPECT_EQ(r.hidden, 0);           // the broken condition hides nothing
    EXPECT_EQ(r.flagged, 0);          // no colour, no flag
}

TEST(MapColorText, HashTripleAndNames) {
    const std::map<QString, COLORREF> names{{QStringLiteral("gold"), RGB(255, 215, 0)}};
    EXPECT_EQ(ReadColorText(QStringLiteral("#FF8000"), names), RGB(255, 128, 0));
    EXPECT_EQ(ReadColorText(QStringLiteral("1,2,3"), names), RGB(1, 2, 3));
    // Parts outside 0 to 255 are clamped, not refused: 300 becomes 255 and -4 becomes 0.
    EXPECT_EQ(ReadColorText(QStringLiteral("300,128,-4"), names), RGB(255, 128, 0));
    EXPECT_EQ(ReadColorText(QStringLiteral("gold"), names), RGB(255, 215, 0));
    // An unknown name and an empty text give no value, so a caller can tell them from black.
    EXPECT_FALSE(ReadColorText(QStringLiteral("silver"), names).has_value());
    EXPECT_FALSE(ReadColorText(QString(), names).has_value());
}

}  // namespace
