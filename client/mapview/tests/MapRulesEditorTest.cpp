// What the display-rules panel does to a view's rules, without the panel:
// naming new rules, renaming (never onto another rule), deleting, applying
// typed texts and the histories of the expression fields.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "MapTestSupport.h"
#include "client/mapview/MapNotesTool.h"
#include "client/mapview/MapRulesEditor.h"
#include "client/script/TableCatalog.h"
#include "platform/Profile.h"

namespace {

std::vector<std::u16string> Names(const CMapRuleBlock& rules) {
    std::vector<std::u16string> out;
    for (const auto& [name, rule] : rules.Rules()) out.push_back(name);
    return out;
}

class MapRulesEditorTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override { InstallPlanetColumns(catalog); }
    CMapRuleBlock rules;
    CMapRulesEditor editor{catalog, rules};
};

TEST_F(MapRulesEditorTest, NewRulesTakeTheFirstFreeUnnamedNumber) {
    EXPECT_EQ(editor.NewRule(), u"Unnamed.0");
    EXPECT_EQ(editor.NewRule(), u"Unnamed.1");
    EXPECT_EQ(editor.NewRule(), u"Unnamed.2");
    EXPECT_TRUE(rules.IsRuleInForce());
    EXPECT_EQ(rules.CurrentName(), u"Unnamed.2");
    editor.Delete(u"Unnamed.1", Names(rules));
    EXPECT_EQ(editor.NewRule(), u"Unnamed.1");
    EXPECT_EQ(rules.CopyRule(u"Unnamed.1").name, u"Unnamed.1");
}

TEST_F(MapRulesEditorTest, DeletingChoosesTheNextRuleAndTheLastSwitchesRulesOff) {
    for (int i = 0; i < 3; ++i) editor.NewRule();
    // The next one takes the deleted one's place; after the last, the one before it.
    EXPECT_EQ(editor.Delete(u"Unnamed.1", Names(rules)), u"Unnamed.2");
    EXPECT_EQ(editor.Delete(u"Unnamed.2", Names(rules)), u"Unnamed.0");
    EXPECT_TRUE(rules.IsOn());
    EXPECT_EQ(editor.Delete(u"Unnamed.0", Names(rules)), u"");
    EXPECT_TRUE(rules.CurrentName().empty());
    EXPECT_FALSE(rules.IsOn());
    EXPECT_TRUE(rules.Rules().empty());
}

TEST_F(MapRulesEditorTest, RenamingKeepsTheRuleAndRefusesAnotherRulesName) {
    editor.NewRule();
    editor.Change([](::S_MAPRULE& r) { r.expression = u"{Size}"; });
    editor.NewRule();
    ASSERT_EQ(rules.CurrentName(), u"Unnamed.1");
    EXPECT_TRUE(editor.Rename(u"Sizes"));
    EXPECT_EQ(Names(rules), (std::vector<std::u16string>{u"Sizes", u"Unnamed.0"}));
    EXPECT_EQ(rules.CopyRule(u"Sizes").name, u"Sizes");
    // Another rule's name, in any case, is refused and nothing changes.
    EXPECT_FALSE(editor.Rename(u"UNNAMED.0"));
    EXPECT_EQ(rules.CurrentName(), u"Sizes");
    EXPECT_EQ(rules.CopyRule(u"Unnamed.0").expression, u"{Size}");
    // An empty name gives the first free "Unnamed.N".
    EXPECT_TRUE(editor.Rename(u""));
    EXPECT_EQ(rules.CurrentName(), u"Unnamed.1");
}

TEST_F(MapRulesEditorTest, ApplyKeepsEveryTextButFillsTheHistoriesOnlyWhenAllCompile) {
    editor.NewRule();
    std::array<QString, CMapRulesEditor::FIELD_COUNT> texts;
    texts[CMapRulesEditor::EXPRESSION] = QStringLiteral("{Population}");
    texts[CMapRulesEditor::SHOW_IF] = QStringLiteral("len(1, 2) > 0");  // does not compile
    texts[CMapRulesEditor::RADIUS] = QStringLiteral("5");
    QString error;
    EXPECT_FALSE(editor.Apply(texts, u"", &error));
    EXPECT_EQ(error, QStringLiteral("ShowIF"));
    const ::S_MAPRULE kept = rules.CopyRule(u"Unnamed.0");
    EXPECT_EQ(kept.expression, u"{Population}");
    EXPECT_EQ(kept.showIf, u"len(1, 2) > 0");
    EXPECT_EQ(kept.radius, u"5");
    for (int f = 0; f < CMapRulesEditor::FIELD_COUNT; ++f) EXPECT_TRUE(editor.History(f).isEmpty()) << f;

    texts[CMapRulesEditor::SHOW_IF] = QStringLiteral("{Size} > 100");
    EXPECT_TRUE(editor.Apply(texts, u"Big planets"));
    EXPECT_EQ(Names(rules), std::vector<std::u16string>{u"Big planets"});
    EXPECT_EQ(editor.History(CMapRulesEditor::SHOW_IF), QStringList{QStringLiteral("{Size} > 100")});
    EXPECT_TRUE(editor.History(CMapRulesEditor::RADIUS_COLOR).isEmpty());  // empty texts are not kept
}

TEST_F(MapRulesEditorTest, HistoriesPutTheLatestFirstOnceAndStayBounded) {
    editor.AddToHistory(CMapRulesEditor::RADIUS, QStringLiteral("1"));
    editor.AddToHistory(CMapRulesEditor::RADIUS, QStringLiteral("2"));
    editor.AddToHistory(CMapRulesEditor::RADIUS, QStringLiteral("1"));
    EXPECT_EQ(editor.History(CMapRulesEditor::RADIUS), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    for (int i = 0; i < 80; ++i) editor.AddToHistory(CMapRulesEditor::RADIUS, QString::number(100 + i));
    EXPECT_EQ(editor.History(CMapRulesEditor::RADIUS).size(), CMapRulesEditor::kHistoryLimit);
    EXPECT_EQ(editor.History(CMapRulesEditor::RADIUS).front(), QStringLiteral("179"));

    // Kept in the profile under the panel's section, one list per field.
    QTemporaryDir dir;
    auto profile = CProfile::FromFile(dir.filePath(QStringLiteral("zelk.ini")));
    editor.SaveHistories(*profile);
    EXPECT_EQ(profile->GetInt(QStringLiteral("Dialog\\262\\Radius"), QStringLiteral("Count")),
              CMapRulesEditor::kHistoryLimit);
    CMapRuleBlock other;
    CMapRulesEditor reread(catalog, other);
    reread.LoadHistories(*profile);
    EXPECT_EQ(reread.History(CMapRulesEditor::RADIUS), editor.History(CMapRulesEditor::RADIUS));
    EXPECT_TRUE(reread.History(CMapRulesEditor::EXPRESSION).isEmpty());
}

TEST(MapNotesShortWay, AnArrowAcrossTheSeamStartsOneMapSizeAway) {
    struct S_CASE {
        float start, delta, size;
        float wantStart, wantDelta;
    };
    const S_CASE cases[] = {
        {190, -180, 200, -10, 20},  // drawn from near the right edge to near the left: the short way right
        {10, 180, 200, 210, -20},   // and the other way round
        {50, 60, 200, 50, 60},      // within half the map: as drawn
        {50, 100, 200, 50, 100},    // exactly half: as drawn
        {50, 150, 0, 50, 150},      // a map without size: as drawn
    };
    for (const S_CASE& c : cases) {
        float start = c.start, delta = c.delta;
        CMapNotesTool::ShortWay(start, delta, c.size);
        EXPECT_FLOAT_EQ(start, c.wantStart) << c.start << " " << c.delta;
        EXPECT_FLOAT_EQ(delta, c.wantDelta) << c.start << " " << c.delta;
    }
}

}  // namespace
