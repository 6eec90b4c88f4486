// The sciences table over a real turn (its rows, the enabling and the "H"
// lines of its delete commands, which the order import takes), the new
// science's proportions and the dialog over them.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "client/objectviews/windows/ScienceNew.h"
#include "client/objectviews/windows/SciencesTable.h"
#include "client/objectviews/windows/SciencesView.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/testsupport/TableRefill.h"
#include "client/widgets/BaseFrame.h"

using namespace objviewstest;

namespace {

// Checks the sciences feature from the bottom up: first the arithmetic that keeps four proportions
// at a sum of 100, then the rules that turn sciences into "H" lines, then the dialog, and last the
// view over a turn. The early tests build their data by hand and call the rules directly. The last
// test drives the view with callbacks in place of message boxes and dialogs, and compares what
// each command returns with the orders the document has taken.
constexpr int32_t kTable = CSciencesTable::kTableId;

// Writes the start values and locks straight into the mix, so a case can begin from a state that
// Set itself would not produce, such as 33.33 three times beside 0.01.
std::array<float, 4> Mixed(std::array<float, 4> start, std::array<bool, 4> locks, int index, float value) {
    CScienceMix mix;
    mix.values = start;
    mix.locked = locks;
    mix.Set(index, value);
    return mix.values;
}

// Setting 60 beside two locked 30s leaves -20 for the free one, which becomes 0, and the edited
// value is cut to 100 - 30 - 30 = 40. In the rounding cases the three 33.33 add up to 99.99, and
// the missing 0.01 goes to the first proportion that is neither the edited one nor locked.
TEST(ScienceMix, TheRestIsSharedByTheUnlockedProportions) {
    struct Case {
        const char* what;
        std::array<float, 4> start;
        std::array<bool, 4> locks;
        int index;
        float value;
        std::array<float, 4> expected;
    } cases[] = {
        {"nothing locked", {25, 25, 25, 25}, {}, 0, 40, {40, 20, 20, 20}},
        {"a negative rest gives 0", {25, 30, 30, 15}, {false, true, true, false}, 0, 60, {40, 30, 30, 0}},
        {"all others locked: snaps back", {25, 25, 25, 25}, {false, true, true, true}, 0, 60, {25, 25, 25, 25}},
        {"others at 0 share equally", {100, 0, 0, 0}, {}, 0, 40, {40, 20, 20, 20}},
        {"clamped above 100", {25, 25, 25, 25}, {}, 2, 150, {0, 0, 100, 0}},
        {"rounding left on a zeroed one moves on",
         {0.01f, 33.33f, 33.33f, 33.33f},
         {},
         0,
         0,
         {0, 33.34f, 33.33f, 33.33f}},
        {"to the second when the first is locked",
         {0.01f, 33.33f, 33.33f, 33.33f},
         {false, true, false, false},
         0,
         0,
         {0, 33.33f, 33.34f, 33.33f}},
    };
    for (const auto& c : cases) {
        const auto got = Mixed(c.start, c.locks, c.index, c.value);
        // The tolerance must stay below 0.01, or a rounding remainder given to the wrong
        // proportion would pass unnoticed.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[size_t(i)], c.expected[size_t(i)], 0.001) << c.what << " " << i;
    }
}

TEST(ScienceMix, OrderLineAndName) {
    CScienceMix mix;
    mix.Set(0, 40);
    // Fields of the order are separated by blanks, so the blank inside the name is written as "_".
    EXPECT_EQ(mix.Order(QStringLiteral("Fast Drive")), u"H Fast_Drive 40.00 20.00 20.00 20.00");
    EXPECT_FALSE(CScienceMix::NameAllowed(QString(), {}));
    EXPECT_FALSE(CScienceMix::NameAllowed(QStringLiteral("Drive"), {QStringLiteral("Drive")}));
    EXPECT_TRUE(CScienceMix::NameAllowed(QStringLiteral("drive"), {QStringLiteral("Drive")}));  // another case
}

// A planet count above 0 makes the science count as in use, and first is the planet named when a
// delete is blocked.
DROP::S_DROPSCIENCE Science(const char16_t* owner, const char16_t* name, int planets = 0, const char16_t* first = u"") {
    DROP::S_DROPSCIENCE s;
    s.owner.raceName = owner;
    s.name = name;
    s.planets = planets;
    s.firstPlanet = first;
    return s;
}

TEST(SciencesRules, DeletingIsForTheRacesUnusedSciences) {
    EXPECT_FALSE(CSciencesTable::CanDelete({}, 0, u"Z", 0));
    EXPECT_TRUE(CSciencesTable::CanDelete({Science(u"Z", u"Mix")}, 1, u"Z", 0));
    // One science of another race among the marked ones refuses the whole selection.
    EXPECT_FALSE(CSciencesTable::CanDelete({Science(u"Z", u"Mix"), Science(u"K", u"Other")}, 2, u"Z", 0));
    EXPECT_FALSE(CSciencesTable::CanDelete({Science(u"Z", u"Mix", 1)}, 1, u"Z", 0));
    EXPECT_TRUE(CSciencesTable::CanDelete({Science(u"Z", u"_Mix")}, 1, u"Z", 0));
    // The same science as on the line above is refused once the last argument has 0x2 set, because
    // its name starts with "_".
    EXPECT_FALSE(CSciencesTable::CanDelete({Science(u"Z", u"_Mix")}, 1, u"Z", 0x2));

    // Mix could go, but Drive is still researched, so the plan is blocked and names Drive with its
    // planet.
    auto plan = CSciencesTable::DeleteMarked({Science(u"Z", u"Mix"), Science(u"Z", u"Drive", 1, u"Aurora")});
    EXPECT_EQ(plan.blockedText, 40168);
    EXPECT_EQ(plan.blockedArgs, (QStringList{QStringLiteral("Drive"), QStringLiteral("Aurora")}));
    plan = CSciencesTable::DeleteMarked({Science(u"Z", u"Mix")});
    EXPECT_EQ(plan.orders, u"H Mix\n");

    const std::vector<DROP::S_DROPSCIENCE> all = {Science(u"Z", u"_TERRAFORMING"), Science(u"Z", u"x_Turbo"),
                                                  Science(u"Z", u"_Lead"), Science(u"Z", u"Used", 2)};
    // _TERRAFORMING is left out even with no flags set, and Used is left out because two planets
    // research it. With both bits set below, x_Turbo drops out as well while _Lead stays.
    EXPECT_EQ(CSciencesTable::DeleteUnused(all, 0).orders, u"H x_Turbo\nH _Lead\n");
    EXPECT_EQ(CSciencesTable::DeleteUnused(all, 0x2 | 0x40000).orders, u"H _Lead\n");
    plan = CSciencesTable::DeleteUnused({Science(u"Z", u"Used", 2)}, 0);
    EXPECT_EQ(plan.count, 0);  // still asked
    EXPECT_EQ(plan.question, 40380);
}

TEST(ScienceNewDialog, SlidersFieldsLocksAndOk) {
    App();
    CScienceNew dialog({Science(u"Z", u"Drive"), Science(u"Z", u"Drive"), Science(u"Z", u"Balanced")});
    // The names come back sorted and with the duplicate Drive merged.
    EXPECT_EQ(dialog.ExistingNames(), (QStringList{QStringLiteral("Balanced"), QStringLiteral("Drive")}));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.Name()->setText(QStringLiteral("Drive"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.Name()->setText(QStringLiteral("Speed"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // The slider runs opposite to the value, position = 100 - value: 25 sits at 75, and 55 further
    // down sits at 45.
    EXPECT_EQ(dialog.Slider(0)->value(), 75);
    dialog.Lock(3)->setChecked(true);
    dialog.Value(0)->setText(QStringLiteral("55"));
    // Setting the text from code does not count as finished editing in Qt, so the handler is
    // called by hand. With 55 entered and 25 locked, 20 remains for the two free fields, 10 each.
    dialog.ValueEdited(0);
    EXPECT_EQ(dialog.Value(1)->text(), QStringLiteral("10.00"));
    EXPECT_EQ(dialog.Value(3)->text(), QStringLiteral("25.00"));
    EXPECT_EQ(dialog.Slider(0)->value(), 45);
    dialog.show();
    dialog.grab().save(QStringLiteral(ZELK_BINARY_DIR "/new-science-dialog.png"));
    dialog.accept();
    EXPECT_EQ(dialog.OrderLine(), u"H Speed 55.00 10.00 10.00 25.00");
}

class SciencesViewTest : public ObjectsDocumentTest {};

TEST_F(SciencesViewTest, RowsCommandsAndAcceptedOrders) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    frame.resize(520, 240);
    auto* view = new CSciencesView(catalog, doc.get(), kTable, &frame);
    frame.layout()->addWidget(view);
    // Refills the view asks for later run at once on this thread, so the test can read the rows
    // straight after a command.
    view->SetRefillRequest([this](CTableView& v) { RefillInLine(v, *doc, abort); });
    RefillInLine(*view, *doc, abort);
    std::vector<QString> names;
    for (const auto& r : view->State().Rows()) names.push_back(Cell(kTable, r, 40012));
    // Sorting makes the comparison independent of the row order in the view.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Balanced"), QStringLiteral("Drive")}));

    // Drive is researched on Aurora: it cannot be deleted.
    for (size_t i = 0; i < view->State().Rows().size(); ++i)
        if (Cell(kTable, view->State().Rows()[i], 40012) == QStringLiteral("Drive"))
            view->State().SetMark(int(i), true);
    {
        QMenu menu;
        ASSERT_TRUE(view->BuildMenu(menu));
        for (QAction* a : menu.actions())
            if (a->data().toInt() == CSciencesTable::CMD_DELETE) {
                EXPECT_FALSE(a->isEnabled());
            }
    }
    QStringList told;
    view->SetInform([&](const QString& t) { told << t; });
    // A blocked delete returns no orders and reports the reason once through the inform callback.
    EXPECT_TRUE(view->DeleteMarked().empty());
    EXPECT_EQ(told.size(), 1);

    QuestionHook old = SetQuestionHook([](QWidget*, const QString&) { return int(QMessageBox::Yes); });
    // The marks play no part here: Drive is the marked row, yet the order is for Balanced, the
    // science no planet researches.
    EXPECT_EQ(view->DeleteUnused(), u"H Balanced\n");
    // The hook is shared beyond this test, so the former one is put back; otherwise later
    // questions would be answered Yes unseen.
    SetQuestionHook(old);
    // Stands in for running the dialog: it fills the fields, accepts, and returns true to report
    // that the user confirmed.
    view->SetNewScienceRunner([](CScienceNew& dialog) {
        dialog.Name()->setText(QStringLiteral("Speed"));
        dialog.Value(0)->setText(QStringLiteral("40"));
        dialog.ValueEdited(0);
        dialog.accept();
        return true;
    });
    EXPECT_EQ(view->NewScience(), u"H Speed 40.00 20.00 20.00 20.00");
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"H Balanced", u"H Speed 40.00 20.00 20.00 20.00"}));
    frame.show();
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/sciences-view.png"));
}

}  // namespace
