// The end of a game: status texts and pictures, the order of the races
// (those out of the game last), the own race's row, the final states read
// from an imported final report, and the dialog over them.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <map>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/ObjectLock.h"
#include "client/foundation/StringTable.h"
#include "client/shell/frame/GameOver.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/ReportParser.h"
#include "client/widgets/tests/TestApp.h"
#include "images/ImagesMap.h"
#include "platform/Profile.h"

namespace {

// Builds rows from pairs of state and UTF-8 name, leaving the third field, value, at 0.
std::vector<S_GAMEOVERROW> Rows(std::initializer_list<std::pair<int, const char*>> rows) {
    std::vector<S_GAMEOVERROW> out;
    for (const auto& [state, name] : rows) out.push_back(S_GAMEOVERROW{state, QString::fromUtf8(name), 0});
    return out;
}

// The order holds indexes into rows, not names; this turns it into the names as they would be
// displayed.
QStringList Names(const std::vector<S_GAMEOVERROW>& rows, const std::vector<size_t>& order) {
    QStringList out;
    for (size_t i : order) out << rows[i].name;
    return out;
}

TEST(GameOverCore, EachStatusCodeHasItsTextAndPicture) {
    struct S_CASE {
        int32_t code;
        const char* text;
        const char* picture;
    };
    // Codes outside 1 to 7 must give empty texts, and INT32_MIN checks that a large negative code
    // is not used as an index. The picture names are keys of the image library, so "mahority" has
    // to stay spelled as it is there.
    const S_CASE cases[] = {
        {1, "Lost in time", "lostinspace"},
        {2, "Ally", "ally"},
        {3, "Barbarian", "barbarian"},
        {4, "Emperor", "emperor"},
        {5, "President", "president"},
        {6, "Majority", "mahority"},
        {7, "Opposition", "opposition"},
        {0, "", ""},
        {8, "", ""},
        {-1, "", ""},
        {INT32_MIN, "", ""},
    };
    CImagesMap images;
    for (const S_CASE& c : cases) {
        EXPECT_EQ(CGameOverCore::StatusText(c.code), QString::fromLatin1(c.text)) << c.code;
        EXPECT_EQ(CGameOverCore::PictureKey(c.code), QString::fromLatin1(c.picture)) << c.code;
        // Every known status has a picture in the image library.
        if (*c.picture) {
            EXPECT_FALSE(images.GetSize(QString::fromLatin1(c.picture)).isEmpty()) << c.picture;
        }
    }
}

TEST(GameOverCore, RacesOutOfTheGameAreListedLastWhateverTheCaseOfTheirMark) {
    const auto rows = Rows({{1, "zorg_RIP"},
                            {4, "beta"},
                            {2, "Alpha_rip"},
                            {3, "Gamma"},
                            {5, "ALPHA"},
                            {1, "rip"},
                            {1, "_Rip"},
                            {2, "Delta_RIPx"}});
    // The names without the mark come first, sorted without regard to case, then the marked ones
    // in the same way. "Delta_RIPx" does not end in the mark and "rip" lacks the underscore, so
    // both stay in the first group. "_Rip" comes before "Alpha_rip" because the underscore (0x5F)
    // lies below "a" (0x61); compared in upper case, "A" (0x41) would go first.
    EXPECT_EQ(Names(rows, CGameOverCore::Order(rows, CGameOverCore::kNameColumn)),
              QStringList({"ALPHA", "beta", "Delta_RIPx", "Gamma", "rip", "_Rip", "Alpha_rip", "zorg_RIP"}));
    for (const char* name : {"x_RIP", "x_rip", "x_Rip", "_RIP"})
        EXPECT_TRUE(CGameOverCore::IsOutOfGame(QString::fromLatin1(name))) << name;
    // The mark counts only at the very end and with its underscore. "RIP" and the empty name are
    // also shorter than the mark, so the check must cope with that.
    for (const char* name : {"RIP", "x_RIPs", "xRIP_", ""})
        EXPECT_FALSE(CGameOverCore::IsOutOfGame(QString::fromLatin1(name))) << name;
}

TEST(GameOverCore, ByStateTheStatusTextsCompareWithoutCaseAndTiesKeepTheirOrder) {
    // Sorting by code would put F (1) before C (2). By text, "Lost in time" comes after "Ally" and
    // "Emperor", so F ends up last.
    const auto rows = Rows({{4, "A"}, {0, "B"}, {2, "C"}, {4, "D"}, {9, "E"}, {1, "F"}});
    // "" (0 and 9) < "Ally" < "Emperor" (twice, in row order) < "Lost in time".
    EXPECT_EQ(Names(rows, CGameOverCore::Order(rows, CGameOverCore::kStateColumn)),
              QStringList({"B", "E", "C", "A", "D", "F"}));
    // Any other column holds every row equal: the rows' own order.
    EXPECT_EQ(Names(rows, CGameOverCore::Order(rows, 2)), QStringList({"A", "B", "C", "D", "E", "F"}));
}

TEST(GameOverCore, TheOwnRaceIsTheFirstRowOfItsNameInDisplayOrder) {
    const auto rows = Rows({{1, "Krell"}, {4, "ZORGONS"}, {2, "zorgons"}});
    const auto order = CGameOverCore::Order(rows, CGameOverCore::kNameColumn);
    ASSERT_EQ(Names(rows, order), QStringList({"Krell", "ZORGONS", "zorgons"}));
    // The two spellings are equal without case and keep their row order, so "ZORGONS" at place 1
    // is found before "zorgons" at 2. A race that is not listed gives -1, and so does an empty
    // list.
    EXPECT_EQ(CGameOverCore::OwnRow(rows, order, QStringLiteral("Zorgons")), 1);
    EXPECT_EQ(CGameOverCore::OwnRow(rows, order, QStringLiteral("Mordax")), -1);
    EXPECT_EQ(CGameOverCore::OwnRow({}, {}, QStringLiteral("Zorgons")), -1);
}

TEST(GameOverCore, DefaultWidthsShareTheListLessTheScrollBar) {
    EXPECT_EQ(CGameOverCore::WidthSection(), QStringLiteral("Dialog\\299"));
    // Half of what the scroll bar leaves, less one pixel: (300 - 16) / 2 = 142 gives 141. With 301
    // the half of 285 is cut to 142, so the result is the same.
    EXPECT_EQ(CGameOverCore::DefaultWidth(300, 16), 141);
    EXPECT_EQ(CGameOverCore::DefaultWidth(301, 16), 141);
    // The same sum would give -9 for a list without width, so the result is kept at 1 or more.
    EXPECT_GE(CGameOverCore::DefaultWidth(0, 16), 1);
}

// The sample final report of the race Zorgons, imported into a fresh turn database.
class GameOverFinalReport : public ::testing::Test {
protected:
    void SetUp() override {
        registry = std::make_unique<CGameDBRegistry>(dir.path());
        registry->Create(u"Zorgons", 12, 0);
        // The key takes the two numbers before the race name, while Create takes the name first.
        db = registry->Find(S_GAMEKEY(12, 0, u"Zorgons"));
        ASSERT_TRUE(db);
    }
    bool Import(const std::string& text) {
        // The database is locked for the whole import, and Read does the same while it collects
        // the rows.
        CObjectLock<CGameDB> lock(db.Get());
        return ImportReport(*db, text);
    }
    std::vector<S_GAMEOVERROW> Read() {
        // Starts with a row that belongs to no report, so ReadRows has to replace the content of
        // the vector and not just add to it.
        std::vector<S_GAMEOVERROW> rows = Rows({{9, "stale"}});
        CObjectLock<CGameDB> lock(db.Get());
        CGameOverCore::ReadRows(*db, rows);
        return rows;
    }

    // Members are destroyed in reverse order: the database pointer is released first, then the
    // registry, and the folder under them is removed last.
    QTemporaryDir dir;
    std::unique_ptr<CGameDBRegistry> registry;
    AUTO::CSmartPtr<CGameDB> db;
};

TEST_F(GameOverFinalReport, TheFinalStatesOfTheReportAreTheRows) {
    ASSERT_TRUE(Import(ReadSampleReport()));
    const std::vector<S_GAMEOVERROW> rows = Read();
    ASSERT_EQ(rows.size(), 4u);
    std::map<QString, int> states;
    for (const S_GAMEOVERROW& r : rows) states[r.name] = r.state;
    EXPECT_EQ(states[QStringLiteral("Zorgons")], 4);
    EXPECT_EQ(states[QStringLiteral("Krell")], 1);
    // A race out of the game is stored under its "_RIP" name; a name of no race of the report is left out.
    EXPECT_EQ(states[QStringLiteral("Mordax_RIP")], 3);
    // count is used because operator[] would add the missing name to the map.
    EXPECT_EQ(states.count(QStringLiteral("Nobody")), 0u);
    // The race with a Cyrillic name (Windows-1251 in the report) keeps its name.
    EXPECT_EQ(states[QString::fromUtf8("\xd0\x92\xd1\x8d\xd0\xb9\xd0\xbd\xd1\x8b")], 2);
    // The winners carry the flag the report parser sets.
    for (const S_GAMEOVERROW& r : rows)
        EXPECT_EQ(r.value, r.state == 2 || r.state == 4 || r.state == 5) << r.name.toStdString();
}

TEST_F(GameOverFinalReport, AnOrdinaryReportHasNoRows) {
    std::string text = ReadSampleReport();
    // Cuts the report just before its final section. If the phrase were not in the sample, find
    // would return npos and resize would throw, so the test could not pass by accident.
    text.resize(text.find("Here the final races states"));
    ASSERT_TRUE(Import(text));
    // Empty also means that the stale row put in by Read is gone.
    EXPECT_TRUE(Read().empty());
}

// ---- the dialog -----------------------------------------------------------------------------

struct GameOverDialog : ::testing::Test, WithTestApp {
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    CImagesMap images;

    void SetUp() override {
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("ZELK.ini")));
    }
    std::vector<S_GAMEOVERROW> Sample() const {
        // The rows are out of order on purpose, with one race out of the game, one name in lower
        // case and one state code, 0, that has no text.
        return Rows({{1, "Krell_RIP"}, {4, "Zorgons"}, {2, "Beta"}, {3, "mordax"}, {6, "Aldebaran"}, {0, "Odd"}});
    }
};

TEST_F(GameOverDialog, ShowsEveryRaceSortedByNameWithTheOwnRaceAndItsPictureSelected) {
    CGameOver dialog(QStringLiteral("zorgons"), images, profile.get());
    // The caller fills the rows before showing the dialog, because the list is built from them
    // when it is first shown.
    dialog.Rows() = Sample();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.ShownNames(), QStringList({"Aldebaran", "Beta", "mordax", "Odd", "Zorgons", "Krell_RIP"}));
    QTreeWidget* list = dialog.List();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Status"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Majority"));
    EXPECT_EQ(list->topLevelItem(3)->text(1), QString());  // code 0: no text
    ASSERT_NE(list->currentItem(), nullptr);
    // The dialog was given "zorgons", so the own race is found without regard to case.
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Zorgons"));
    EXPECT_EQ(dialog.PictureShown(), QStringLiteral("emperor"));
    GrabToPng(dialog, QStringLiteral("game-over"));

    // Another row: its picture; a row without a known status: no picture.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(dialog.PictureShown(), QStringLiteral("mahority"));
    list->setCurrentItem(list->topLevelItem(3));
    EXPECT_EQ(dialog.PictureShown(), QString());
    // Qt keeps the current item when the selection is cleared. The picture was already empty for
    // "Odd" and has to stay so.
    list->clearSelection();
    EXPECT_EQ(dialog.PictureShown(), QString());

    // Sorted by status instead, then by name again.
    list->sortByColumn(1, Qt::AscendingOrder);
    // By status the texts run: empty, Ally, Barbarian, Emperor, Lost in time, Majority. Krell_RIP
    // is no longer last, because the rule for races out of the game applies only when sorting by
    // name.
    EXPECT_EQ(dialog.ShownNames(), QStringList({"Odd", "Beta", "mordax", "Zorgons", "Krell_RIP", "Aldebaran"}));
    list->sortByColumn(0, Qt::AscendingOrder);
    // A plain alphabetical sort would end with Zorgons, so this shows that the list uses the
    // dialog's own order after a click on the header too.
    EXPECT_EQ(dialog.ShownNames().last(), QStringLiteral("Krell_RIP"));
}

TEST_F(GameOverDialog, WithoutTheOwnRaceNothingIsSelectedAndNoPictureShows) {
    CGameOver dialog(QStringLiteral("Nobody"), images, nullptr);
    dialog.Rows() = Sample();
    // Fills the list without showing the dialog. The profile is null here, so the dialog also has
    // to work without stored widths.
    dialog.Populate();
    EXPECT_TRUE(dialog.List()->selectedItems().isEmpty());
    EXPECT_EQ(dialog.PictureShown(), QString());
    // Populating happens once: showing the dialog adds no rows.
    dialog.show();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 6);
}

TEST_F(GameOverDialog, ColumnWidthsComeFromTheProfileAndGoBackWhenChanged) {
    const QString section = QStringLiteral("Dialog\\299");
    {
        // No stored widths: both columns share the list; showing writes nothing.
        CGameOver dialog(QStringLiteral("Zorgons"), images, profile.get());
        dialog.Rows() = Sample();
        dialog.show();
        EXPECT_EQ(dialog.List()->columnWidth(0), dialog.List()->columnWidth(1));
        // Together they fill the list, less the scroll bar: no horizontal scrolling.
        const int both = dialog.List()->columnWidth(0) + dialog.List()->columnWidth(1);
        EXPECT_LE(both, dialog.List()->viewport()->width());
        // The lower bound catches columns that are equal but far too narrow, which the checks
        // above would accept.
        EXPECT_GT(both, dialog.List()->viewport()->width() / 2);
        EXPECT_FALSE(profile->Contains(section, QStringLiteral("Name")));
    }
    profile->WriteInt(section, QStringLiteral("Name"), 170);
    // The key for the second column is "State", although its title reads "Status".
    profile->WriteInt(section, QStringLiteral("State"), 90);
    CGameOver dialog(QStringLiteral("Zorgons"), images, profile.get());
    dialog.Rows() = Sample();
    dialog.show();
    EXPECT_EQ(dialog.List()->columnWidth(0), 170);
    EXPECT_EQ(dialog.List()->columnWidth(1), 90);
    dialog.List()->header()->resizeSection(1, 120);
    // The new width is in the profile while the dialog is still open, so it is stored on the
    // resize itself and not on closing.
    EXPECT_EQ(profile->GetInt(section, QStringLiteral("State")), 120);
    EXPECT_EQ(profile->GetInt(section, QStringLiteral("Name")), 170);
}

}  // namespace
