// Drop-down, toolbar, tool tip, balloons, input dialogs, the status-line editor and the label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "TestApp.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/widgets/Balloon.h"
#include "client/widgets/ExDropDown.h"
#include "client/widgets/ExToolBar.h"
#include "client/widgets/InputDialogs.h"
#include "client/widgets/Label.h"
#include "client/widgets/StatusEditor.h"
#include "client/widgets/ToolTip2.h"
#include "platform/Profile.h"

namespace {

// Button 0 asks for editing and button 1 clears the selection. The clearing takes effect within
// the click, while the edit request arrives only once events are processed.
TEST(ExDropDown, ButtonsActOnlyWhenReleasedOverThem) {
    TestApp();
    QWidget parent;
    // Owned by parent, which deletes it; the same holds for the other widgets made with new and
    // given a parent in these tests.
    auto* box = new CExDropDown(2, 1234, &parent);
    box->addItems({QStringLiteral("{Count}>1"), QStringLiteral("{Mass}>10")});
    box->setCurrentIndex(1);
    box->resize(250, 28);
    parent.resize(300, 60);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Created after setCurrentIndex(1), so that selection is not counted and the clearing below is
    // the single change expected.
    QSignalSpy changed(box, &QComboBox::currentIndexChanged);
    QSignalSpy edit(box, &CExDropDown::editRequested);

    QTest::mouseClick(box->Button(0), Qt::LeftButton);
    EXPECT_EQ(edit.count(), 0) << "not inside the click";
    // The request is delivered from the event loop, so it has to run once before the signal can be
    // seen. It carries the number given to the constructor.
    QCoreApplication::processEvents();
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit[0][0].toInt(), 1234);

    QTest::mousePress(box->Button(1), Qt::LeftButton);
    // The release is built by hand and sent to the button that received the press, with a position
    // outside it. This is what a widget gets when the mouse is dragged off it with the button
    // held.
    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-50, -50), box->Button(1)->mapToGlobal(QPointF(-50, -50)),
                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->Button(1), &away);
    EXPECT_EQ(box->currentIndex(), 1) << "released away from the button: nothing";

    QTest::mouseClick(box->Button(1), Qt::LeftButton);
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(changed.count(), 1) << "the dialog hears of the change";
    EXPECT_GE(box->lineEdit()->textMargins().right(), box->Button(0)->width() * 2)
        << "the text keeps clear of the buttons";
    // QRect::right() is left + width - 1, so a button flush with the edge ends at width - 1, not
    // at width.
    EXPECT_EQ(box->Button(1)->geometry().right(), box->lineEdit()->width() - 1);

    // Declared after parent, so it is destroyed first and takes itself off the parent's list of
    // children. In the other order parent would delete an object on the stack.
    CExDropDown single(1, 1, &parent);
    EXPECT_EQ(single.ButtonCount(), 1) << "no clearing button";
    GrabToPng(parent, QStringLiteral("drop_down"));
}

// The toolbar reserves its right margin for the close button, so hiding the button has to give
// that margin back.
TEST(ExToolBar, TheCloseButtonAsksToClose) {
    TestApp();
    QWidget parent;
    auto* bar = new CExToolBar(&parent);
    QSignalSpy closing(bar, &CExToolBar::closeClicked);
    bar->addAction(QStringLiteral("Room"));
    bar->resize(200, 24);
    parent.resize(200, 40);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // The button must lie within the last closeWidth pixels of the 200 wide bar, give or take one
    // pixel.
    EXPECT_GE(bar->CloseButton()->geometry().left(), 200 - bar->closeWidth - 1);
    QTest::mouseClick(bar->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(closing.count(), 1);
    bar->SetShowClose(false);
    // isVisible() is also false under a hidden parent; the parent was shown above, so this result
    // does come from SetShowClose.
    EXPECT_FALSE(bar->CloseButton()->isVisible());
    EXPECT_EQ(bar->contentsMargins().right(), 0) << "without the button the whole width is the toolbar's";
}

// Track takes global positions, while geometry and Placement are in the owner's coordinates, which
// is why they are compared with owner.rect().
TEST(ToolTip2, TipsStayInsideTheirOwner) {
    TestApp();
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    CToolTip2 tip(&owner);
    tip.SetText(QStringLiteral("   "));
    EXPECT_FALSE(tip.Track(owner.mapToGlobal(QPoint(10, 10)))) << "blanks only count as empty";
    // Blanks at the end are cut off when the text is set, not when it is shown.
    tip.SetText(QStringLiteral("Planet Mir  \t"));
    EXPECT_EQ(tip.Text(), QStringLiteral("Planet Mir"));
    // The point is 10 pixels from the right edge and 5 from the bottom, too near for the tip to
    // hang from it without being moved.
    ASSERT_TRUE(tip.Track(owner.mapToGlobal(QPoint(190, 95))));
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.geometry().right(), owner.rect().right()) << "shifted left to the owner's edge";
    EXPECT_EQ(tip.geometry().bottom(), owner.rect().bottom()) << "and up";
    const QRect inside = tip.Placement(QPoint(20, 20));
    EXPECT_EQ(inside.topLeft(), QPoint(20, 20));
    // The mouse over the tip reaches the owner at the matching point.
    class Tracker : public QWidget {
    public:
        QPoint last;

    protected:
        void mouseMoveEvent(QMouseEvent* e) override { last = e->position().toPoint(); }
    } tracker;
    // Qt drops moves without a pressed button for widgets that do not track the mouse, so without
    // this the forwarded move would never reach mouseMoveEvent.
    tracker.setMouseTracking(true);
    tracker.resize(200, 100);
    CToolTip2 tracked(&tracker);
    tracked.SetText(QStringLiteral("x"));
    // The tip sits at (50, 40) in its owner, so its local point (3, 4) has to arrive as (50 + 3,
    // 40 + 4) = (53, 44).
    tracked.setGeometry(50, 40, 30, 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 4), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&tracked, &move);
    EXPECT_EQ(tracker.last, QPoint(53, 44));
    tip.Hide();
    EXPECT_FALSE(tip.IsShown());
}

TEST(Balloons, ABalloonLeftAloneGoesAfterAboutTenSeconds) {
    TestApp();
    // Ticks of 2 ms shorten the wait to about 334 * 2 = 668 ms. The length is static and shared by
    // all balloons, so the test sets it back at the end.
    CBalloonMessage::SetTickMs(2);
    // A balloon deletes itself when it closes. QPointer then becomes null, which is how these
    // tests notice the end without touching a dead object.
    QPointer<CBalloonMessage> b = ShowBalloonAt(nullptr, QStringLiteral("Turn 12"), QStringLiteral("Orders sent"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->HasPoint());
    int ticks = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The count is copied while the balloon still exists, since it cannot be asked once it
            // is gone. The last value seen is the one checked below.
            if (b) ticks = b->Ticks();
            return b.isNull();
        },
        10000));
    // 334 ticks of 30 ms make 10.02 seconds, the ten seconds of the test's name.
    EXPECT_EQ(ticks, 333) << "the 334th tick of 30 ms closes it";
    CBalloonMessage::SetTickMs(CBalloonMessage::kTickMs);
}

TEST(Balloons, AFocusChangeOrTheCloseFlagEndsThem) {
    TestApp();
    CBalloonMessage::SetTickMs(5);
    QWidget window;
    auto* a = new QLineEdit(&window);
    auto* b = new QLineEdit(&window);
    b->move(0, 40);
    window.show();
    window.activateWindow();
    // Focus moves between widgets only in the active window, so setFocus would have no visible
    // effect before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is put on a before the balloon is shown, so that moving it to b later is a change
    // the balloon can notice.
    a->setFocus();
    QPointer<CBalloonMessage> balloon = ShowBalloon(&window, QStringLiteral("Title"), QString());
    ASSERT_TRUE(balloon);
    EXPECT_TRUE(balloon->HasPoint());
    // Ten ticks of 5 ms without any focus change must leave the balloon open; showing it must not
    // count as such a change itself.
    QTest::qWait(50);
    ASSERT_TRUE(balloon) << "nothing happened yet";
    b->setFocus();
    EXPECT_TRUE(WaitUntil([&] { return balloon.isNull(); }, 2000)) << "the focus moved";

    // Closing them all closes every open one; one shown afterwards stays.
    QPointer<CBalloonMessage> second = ShowBalloonAt(nullptr, QStringLiteral("t"), QStringLiteral("x"));
    QPointer<CBalloonMessage> another = ShowBalloonAt(nullptr, QStringLiteral("t"), QStringLiteral("y"));
    ASSERT_TRUE(second && another);
    // The closing is waited for, because the balloons need not be gone when CloseAll returns.
    CBalloonMessage::CloseAll();
    EXPECT_TRUE(WaitUntil([&] { return second.isNull() && another.isNull(); }, 2000));
    QPointer<CBalloonMessage> after = ShowBalloonAt(nullptr, QStringLiteral("t"), QStringLiteral("z"));
    // About ten ticks, enough for a close request left over from CloseAll to take effect if it
    // also applied to later balloons.
    QTest::qWait(50);
    ASSERT_TRUE(after) << "a balloon shown after the close stays";
    // Closed by hand so that it does not stay open into the rest of the run.
    after->close();
    QWidget closed;
    QPointer<CBalloonMessage> third = ShowBalloon(&closed, QStringLiteral("t"), QStringLiteral("x"));
    EXPECT_FALSE(third->HasPoint()) << "a window not shown gives no point";
    third->close();
    CBalloonMessage::SetTickMs(CBalloonMessage::kTickMs);
}

TEST(InputDialogs, NumbersAreClampedWhenSpun) {
    TestApp();
    CNumInput integer(0, 5, 10, 1);
    // Five steps lead from 5 to 10 and the other three must change nothing.
    for (int i = 0; i < 8; ++i) integer.Spin(1, Qt::NoModifier);
    EXPECT_EQ(integer.intValue, 10) << "the range given as 10 and 1 is 1..10";
    integer.OnTextChanged(QStringLiteral("50"));
    EXPECT_EQ(integer.intValue, 50) << "typing is not clamped";
    // A step from the typed 50 lands outside the range and is brought back to its upper end, in
    // the value and in the edit field alike.
    integer.Spin(1, Qt::NoModifier);
    EXPECT_EQ(integer.intValue, 10);
    EXPECT_EQ(integer.edit->text(), QStringLiteral("10"));
    CNumInput negative(0, -3, -5, 5);
    EXPECT_EQ(negative.edit->text(), QStringLiteral("-3")) << "shown as a signed number";

    CNumInput decimal(0, 1.5f);
    // Control and Shift together step by 0.001, Control alone by 0.01. The field shows two
    // decimals, so 1.501 reads "1.50", yet the next step gives 1.501 - 0.01 = 1.491. The value
    // must therefore not be read back from the rounded text.
    decimal.Spin(1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(decimal.decimalValue, 1.501f);
    EXPECT_EQ(decimal.edit->text(), QStringLiteral("1.50"));
    decimal.Spin(-1, Qt::ControlModifier);
    EXPECT_NEAR(decimal.decimalValue, 1.491f, 1e-5);
    // Unlike the integer above, a decimal is limited while typing: a negative number becomes 0 at
    // once, and stepping down keeps it there.
    decimal.OnTextChanged(QStringLiteral("-4"));
    EXPECT_EQ(decimal.decimalValue, 0.0f) << "non-negative";
    for (int i = 0; i < 3; ++i) decimal.Spin(-1, Qt::NoModifier);
    EXPECT_EQ(decimal.decimalValue, 0.0f);
}

TEST(InputDialogs, TextsQuestionsAndProgress) {
    TestApp();
    // Without a title argument the dialog must leave the window title alone, so one set from
    // outside stays.
    CStringInput untitled;
    untitled.setWindowTitle(QStringLiteral("from the form"));
    EXPECT_EQ(untitled.windowTitle(), QStringLiteral("from the form"));
    CStringInput titled(QStringLiteral("Name"), QStringLiteral("Zorg"));
    EXPECT_EQ(titled.windowTitle(), QStringLiteral("Name"));
    EXPECT_EQ(titled.Text(), QStringLiteral("Zorg"));

    // The placeholders follow the constructor's arguments, %1 to %4 being "Zorg", "galaxy7", 12
    // and 1. The text uses them in another order, so filling them by position in the sentence
    // would give a wrong message.
    CStringTable::Set(STRID::DuplicateTurnImported,
                      QStringLiteral("Turn %3 (revision %4) of %1 in %2 exists. Import it again?"));
    // Each way out ends with its answer; Escape is Cancel.
    struct S_END {
        const char* name;
        std::function<void(CQueryDuplicate&)> end;
        // What exec() returns, written as the Windows values 6, 7 and 2 of IDYES, IDNO and
        // IDCANCEL. Escape would normally end a QDialog with 0, so the dialog has to turn it into
        // 2.
        int result;
    };
    const S_END ends[] = {
        {"yes", [](CQueryDuplicate& q) { q.Button(CQueryDuplicate::IDYES)->click(); }, 6},
        {"no", [](CQueryDuplicate& q) { q.Button(CQueryDuplicate::IDNO)->click(); }, 7},
        {"cancel", [](CQueryDuplicate& q) { q.Button(CQueryDuplicate::IDCANCEL)->click(); }, 2},
        {"escape", [](CQueryDuplicate& q) { QTest::keyClick(&q, Qt::Key_Escape); }, 2},
    };
    for (const S_END& e : ends) {
        SCOPED_TRACE(e.name);
        CQueryDuplicate query(QStringLiteral("Zorg"), QStringLiteral("galaxy7"), 12, 1);
        EXPECT_EQ(query.message, QStringLiteral("Turn 12 (revision 1) of Zorg in galaxy7 exists. Import it again?"));
        // exec() blocks, so the answer is queued first and runs inside the dialog's own event
        // loop. What the lambda holds by reference lives until exec() returns.
        QTimer::singleShot(0, &query, [&] { e.end(query); });
        EXPECT_EQ(query.exec(), e.result);
    }

    // Counts the calls of the hooks: exec() has to call Start once and then Step again and again
    // until the dialog ends.
    class Counting : public CModalProgress {
    public:
        int started = 0, steps = 0, cancelled = 0;

    protected:
        void Start() override { ++started; }
        void Cancel() override { ++cancelled; }
        // Moves the bar by 10 per step and accepts on the tenth, at 100. No further step may
        // follow, and accepting must not count as a cancel.
        void Step() override {
            progress->setValue(++steps * 10);
            if (steps == 10) accept();
        }
    } work;
    EXPECT_EQ(work.exec(), QDialog::Accepted);
    EXPECT_EQ(work.started, 1);
    EXPECT_EQ(work.steps, 10);
    EXPECT_EQ(work.cancelled, 0);
}

// Gives each editor test its own profile in a temporary directory and collects the messages of the
// expression compiler. The application profile and the message sink are global, so both are
// replaced before a test and put back after it.
class StatusEditorTest : public ::testing::Test, public WithTestApp {
protected:
    // What the editor compiles the expressions against.
    CTableCatalog catalog;
    void SetUp() override {
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
        CProfile::SetApp(profile.get());
        previousSink = S_COMPILEDEXPRESSION::SetMessageSink([this](const QString& m) { messages << m; });
    }
    // Runs before the members are destroyed. Otherwise the sink would keep a lambda with a dead
    // this, and the global profile would point to a deleted object.
    void TearDown() override {
        S_COMPILEDEXPRESSION::SetMessageSink(previousSink);
        CProfile::SetApp(nullptr);
    }
    // Declared before profile, so the directory outlives the profile made from a file path in it.
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    QStringList messages;
    S_COMPILEDEXPRESSION::MessageSink previousSink;
};

// The editor works on its own copy, line, and EndEdit(row, column, text) stands for finishing the
// edit of a table cell. Edits of one cell can change others: entering a text or an expression also
// sets the item's type.
TEST_F(StatusEditorTest, EditsTheFourKindsOfItems) {
    S_STATUSLINE original;
    CStatusEditor editor(catalog, original, 0, RGB(0, 0, 0), RGB(255, 255, 255));
    editor.InsertItem();
    editor.InsertItem();
    editor.InsertItem();
    editor.InsertItem();
    ASSERT_EQ(editor.line.items.size(), 4u);
    EXPECT_EQ(editor.SelectedRow(), 3) << "inserting after the last row appends";
    editor.EndEdit(0, CStatusEditor::ColText, QStringLiteral("Name:"));
    editor.EndEdit(1, CStatusEditor::ColType, QStringLiteral("Separator"));
    // Row 2 is given two type names one after the other and has to end as type 2.
    editor.EndEdit(2, CStatusEditor::ColType, QStringLiteral("Space"));
    editor.EndEdit(2, CStatusEditor::ColType, QStringLiteral("Gap"));
    // No type is set for row 3: the expression alone makes it type 3, and the type cell in the
    // table has to follow.
    editor.EndEdit(3, CStatusEditor::ColExpression, QStringLiteral("2*21"));
    editor.EndEdit(3, CStatusEditor::ColRowEnd, QStringLiteral("true"));
    const std::vector<int> types{0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(editor.line.items[size_t(i)].type, types[size_t(i)]) << i;
    EXPECT_EQ(editor.List()->item(3, CStatusEditor::ColType)->text(), QStringLiteral("Expression"));
    EXPECT_EQ(editor.line.items[3].endOfRow, 1);
    EXPECT_EQ(editor.line.items[0].text, QStringLiteral("Name:"));

    // A text typed into an expression item makes it a text item again (its expression stays).
    editor.EndEdit(3, CStatusEditor::ColText, QStringLiteral("fixed"));
    EXPECT_EQ(editor.line.items[3].type, S_STATUSITEM::Text);
    ASSERT_TRUE(editor.line.items[3].expression);
    // Typing in the table cell goes the same way.
    editor.List()->item(3, CStatusEditor::ColExpression)->setText(QStringLiteral("1+1"));
    EXPECT_EQ(editor.line.items[3].type, S_STATUSITEM::Expression);

    editor.List()->selectRow(0);
    // Row 0 has nothing above it, so moving up must do nothing. Moving down then swaps it with row
    // 1, and the selection goes along with the item.
    editor.MoveUp();
    EXPECT_EQ(editor.line.items[0].text, QStringLiteral("Name:")) << "the first stays first";
    editor.MoveDown();
    EXPECT_EQ(editor.line.items[1].text, QStringLiteral("Name:"));
    EXPECT_EQ(editor.SelectedRow(), 1);
    // Acts on the selected row, now 1. Choosing a colour switches off the default text colour, and
    // the toggle takes the background's default flag from 1 to 0.
    editor.SetItemTextColor(RGB(200, 0, 0));
    EXPECT_EQ(editor.line.items[1].useDefaultText, 0);
    editor.ToggleDefaultBack();
    EXPECT_EQ(editor.line.items[1].useDefaultBack, 0);
    editor.List()->selectRow(3);
    editor.DeleteItem();
    EXPECT_EQ(editor.line.items.size(), 3u);
    EXPECT_EQ(editor.SelectedRow(), 2) << "the last row is selected after the last was deleted";
    EXPECT_TRUE(original.items.empty()) << "the caller's line is untouched until it takes the copy";
    editor.show();
    GrabToPng(editor, QStringLiteral("status_editor"));
}

TEST_F(StatusEditorTest, TheCheckStopsAtTheFirstExpressionThatDoesNotCompile) {
    S_STATUSLINE line;
    // The text item in the middle has no expression at all, and the check has to pass over it
    // instead of treating it as a failure.
    const S_STATUSITEMDESCRIPTION items[] = {{0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"1+2"},
                                             {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Text, u"x", nullptr},
                                             {0, 0xFFFFFF, 1, 1, 0, S_STATUSITEM::Expression, nullptr, u"1+2"}};
    SetStatusLineItems(line, items, 3, nullptr, 0, 0);
    CStatusEditor editor(catalog, line, 0, 0, 0xFFFFFF);
    EXPECT_TRUE(editor.CheckExpressions());
    // Emptied after the successful check, so any message found at the end stems from the bad
    // expression in row 2.
    messages.clear();
    editor.EndEdit(2, CStatusEditor::ColExpression, QStringLiteral("nosuchfunction(1)"));
    // The selection is moved away first, so finding row 2 selected afterwards shows that the check
    // put it there.
    editor.List()->selectRow(0);
    EXPECT_FALSE(editor.CheckExpressions());
    EXPECT_EQ(editor.SelectedRow(), 2);
    EXPECT_FALSE(messages.isEmpty()) << "the compiler reported the failure";
}

TEST(Label, LinksOpenOnlyWebAndMailAddresses) {
    struct Case {
        int mode;
        const char* target;
        const char* text;
        const char* url;
    };
    // An empty target means the text itself is the address; otherwise the target decides, whatever
    // the text shows. An empty url stands for a refusal: other schemes, bare paths, mail addresses
    // with added fields or several receivers, and anything in a label without a link.
    const Case cases[] = {
        {CLabel::HyperLink, "", "https://example.org/games", "https://example.org/games"},
        {CLabel::HyperLink, "http://example.org", "shown", "http://example.org"},
        {CLabel::HyperLink, "", "file:///etc/passwd", ""},
        {CLabel::HyperLink, "", "/usr/bin/xterm", ""},
        {CLabel::HyperLink, "javascript:alert(1)", "x", ""},
        {CLabel::HyperLink, "", "ftp://example.org", ""},
        {CLabel::MailLink, "", "zorg@example.org", "mailto:zorg@example.org"},
        {CLabel::MailLink, "", "a@b.cc?attach=/etc/passwd", ""},
        {CLabel::MailLink, "", "a@b.cc,c@d.ee", ""},
        {CLabel::NoLink, "", "https://example.org", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLabel::LinkUrl(c.mode, QString::fromLatin1(c.target), QString::fromLatin1(c.text)).toString(),
                  QString::fromLatin1(c.url))
            << c.text << " " << c.target;
}

TEST(Label, ClicksNotifyOrOpenAndFlashingStops) {
    TestApp();
    QWidget parent;
    auto* label = new CLabel(QStringLiteral("https://example.org"), &parent, 77);
    std::vector<QUrl> opened;
    // Replaces what opens addresses, so that the clicks end in this list and not in a browser. The
    // lambda refers to a local vector and the opener is static, so it has to be reset before the
    // test returns.
    CLabel::SetOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    QSignalSpy notified(label, &CLabel::linkClicked);
    // With the second argument true, a click only emits linkClicked with the label's number 77;
    // with false, it opens the address.
    label->SetLink(true, true);
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified[0][0].toInt(), 77);
    EXPECT_TRUE(opened.empty()) << "notifying opens nothing";
    label->SetLink(true, false);
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    label->SetText(QStringLiteral("ssh://host")).SetLink(true, false);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u) << "another scheme is refused";
    CLabel::SetOpener({});

    label->FlashText(true);
    EXPECT_TRUE(label->IsFlashing());
    label->FlashText(false);
    EXPECT_FALSE(label->IsFlashing());

    EXPECT_EQ(CLabel::GradientBands(40).size(), 40u);
    // A width of up to 100 gets a band per pixel, more is split into 100 bands. The entries are
    // the bands' right ends in steps of 250 / 100 = 2, cut to a whole number, so entry 98 is 99 *
    // 2 = 198. The last would end at 200 and is stretched to 250, or the rest would stay
    // unpainted.
    const std::vector<int> wide = CLabel::GradientBands(250);
    ASSERT_EQ(wide.size(), 100u);
    EXPECT_EQ(wide[98], 198);
    EXPECT_EQ(wide[99], 250) << "the last band reaches the edge";

    // Transparent with a gradient draws no background.
    CLabel clear(QString(), nullptr);
    clear.resize(40, 20);
    clear.SetBackground(Qt::red, Qt::blue, true).SetTransparent(true);
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Rendered without DrawWindowBackground, so Qt adds no background of its own and an opaque
    // pixel could only come from the label's painting.
    clear.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(20, 10).alpha(), 0);
    // Made only to save a picture of gradient and 3D text to look at; no expectation depends on
    // it.
    CLabel shaded(QStringLiteral("Gradient"), nullptr);
    shaded.resize(120, 24);
    shaded.SetBackground(Qt::darkBlue, Qt::cyan, true).SetTextColor(Qt::white).Set3DText(true, true);
    shaded.show();
    GrabToPng(shaded, QStringLiteral("label"));
}

}  // namespace
