#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "TestApp.h"
#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/BaseBar.h"
#include "client/widgets/ChildFrame.h"
#include "client/widgets/Resizible.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

namespace {

// Gives a fixed game and turn and counts the closings. Tests that share one document compare the
// count before and after, as it is never set back.
struct FakeDocument : IFrameDocument {
    QString GameName() const override { return QStringLiteral("game"); }
    S_GAMEKEY CurrentGameKey() const override { return S_GAMEKEY(12, 0, u"Zorg"); }
    bool CanCloseFrame(CBaseFrame*) override { return canClose; }
    void OnCloseDocument() override { ++closed; }
    bool canClose = true;
    int closed = 0;
};

// A view whose Escape closes its frame, as table views do.
class TableLikeView : public CBaseViewOf<QWidget> {
public:
    QString suffix;
    // Counts the refreshes, so a test can tell that a change of options reached the view.
    int refreshed = 0;
    QString GetTitleSuffix() override { return suffix; }
    void Refresh() override { ++refreshed; }

protected:
    bool EscapeClosesFrame() const override { return true; }
};

class MapLikeView : public TableLikeView, public IMapFrameView {
public:
    // The modes are plain numbers a test can set. The second starts at 0, which the toggle command
    // shows as unchecked; the first must not be 0 for the second mode's commands to be enabled.
    int first = 1, second = 0, firstCommands = 0;
    int FirstMode() const override { return first; }
    int SecondMode() const override { return second; }
    void SetSecondMode(int mode) override { second = mode; }
    void OnFirstModeCommand() override { ++firstCommands; }
};

class FrameBasesTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        TestApp();
        // The profile lies in a temporary folder, so positions and options written by a test
        // neither touch the user's settings nor leak into the next test.
        profile = CProfile::FromFile(dir.filePath(QStringLiteral("zelk.ini")));
        CProfile::SetApp(profile.get());
        CStringTable::Set(40116, QStringLiteral("Planets"));
        main.setCentralWidget(area = new QMdiArea);
        main.resize(900, 700);
        main.show();
    }
    void TearDown() override {
        // The profile, the question hook and the option flags hold for the whole process. The
        // application's pointer is cleared here because the fixture frees the profile right
        // afterwards.
        CProfile::SetApp(nullptr);
        SetQuestionHook({});
        SetProgramOptionFlags(0);
    }
    // A frame with a view, in a sub-window of the MDI area.
    CBaseFrame* OpenFrame(TableLikeView*& view) {
        auto* frame = new CBaseFrame;
        // Closing frees the frame, so a test must not touch the returned pointer or the view once
        // the frame has closed.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        view = new TableLikeView;
        // The id picks the caption's text from the string table and the context the frame is
        // stored under, so frame and view must carry the same one.
        view->viewId = frame->viewId = 40116;
        frame->setCentralWidget(view);
        frame->SetDocument(&document);
        frame->SetWindowContexts(&contexts);
        // The sub-window has to exist before the frame is restored, since the stored rectangle is
        // checked on the host window and not on the frame inside it.
        area->addSubWindow(frame);
        frame->RestoreFromContext();
        frame->show();
        return frame;
    }
    QTemporaryDir dir;
    std::unique_ptr<CProfile> profile;
    QMainWindow main;
    QMdiArea* area = nullptr;
    FakeDocument document;
    CWindowContexts contexts;
};

TEST_F(FrameBasesTest, CaptionsNameTheViewTheGameAndTheTurn) {
    contexts.SetMainWindowClientRect([this] { return std::optional<QRect>(area->viewport()->rect()); });
    TableLikeView* view = nullptr;
    CBaseFrame* frame = OpenFrame(view);
    view->suffix = QStringLiteral("suffix");
    view->OnGameDataChanged();
    // The view's suffix has no blank in front, yet the caption sets one before it. The cases of
    // FormatCaption below bring their own blank instead.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Planets - game, turn 12 suffix"));
    QCoreApplication::processEvents();
    EXPECT_EQ(area->subWindowList().at(0)->windowTitle(), QStringLiteral("Planets - game, turn 12 suffix"));
    view->suffix.clear();
    view->UpdateFrameTitle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Planets - game, turn 12")) << "no trailing blank";
    // Without a document there is no game or turn to name, so the text passed in becomes the whole
    // title.
    frame->SetDocument(nullptr);
    frame->UpdateCaption(QStringLiteral("passed in"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("passed in"));
    view->OnOptionsChanged(false);
    // The counter runs from the creation of the view, so there was exactly one refresh in the
    // whole test up to here.
    EXPECT_EQ(view->refreshed, 1);
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(Qt::white));
    frame->UpdateCaption();
    QCoreApplication::processEvents();
    // A quarter is meant by area: half of a main window 900 wide is about 450 and passes, while a
    // quarter of the width would be 225 and fail.
    EXPECT_GT(frame->HostWindow()->width(), 300) << "a new context starts at a quarter of the main window";
    GrabToPng(main, QStringLiteral("mdi_frame"));
}

TEST(FrameCaptions, NameTheGameAndItsTurnOnlyWhenItHoldsOne) {
    // The key's second number is named as the revision only when it is not 0, so 7 and 2 give
    // "turn 7 (revision 2)" while 3 and 0 give "turn 3". Turn 0 is a real turn and is named. The
    // game's name comes from the argument; the text inside the key never shows.
    const struct {
        S_GAMEKEY key;
        const char* suffix;
        const char* caption;
    } cases[] = {
        {S_GAMEKEY(3, 0, u"Pioneers"), "", "Groups - Local, turn 3"},
        {S_GAMEKEY(0, 0, u"Pioneers"), " - scale 1.5", "Groups - Local, turn 0 - scale 1.5"},
        {S_GAMEKEY(7, 2, u"Pioneers"), "", "Groups - Local, turn 7 (revision 2)"},
        // A game whose first report is still on its way holds no turn: none is named.
        {S_GAMEKEY(0xFFFF, 0xFFFF, u"Pioneers"), "", "Groups - Local"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBaseFrame::FormatCaption(QStringLiteral("Groups"), QStringLiteral("Local"), c.key,
                                            QString::fromLatin1(c.suffix)),
                  QString::fromLatin1(c.caption));
}

TEST_F(FrameBasesTest, FramesReopenNormalWhereTheyWereLeft) {
    TableLikeView* view = nullptr;
    CBaseFrame* frame = OpenFrame(view);
    EXPECT_EQ(contexts.Get(40116).placement.showCmd, SW_SHOWNORMAL) << "a context never saved opens normal";
    // The rectangle is set before maximizing, because the context must store this normal rectangle
    // along with the maximized state, not the size the window has while maximized.
    frame->HostWindow()->setGeometry(30, 40, 320, 240);
    frame->HostWindow()->showMaximized();
    QCoreApplication::processEvents();
    frame->SaveToContext();
    EXPECT_EQ(contexts.Get(40116).placement.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(contexts.Get(40116).placement.NormalRect(), QRect(30, 40, 320, 240));

    frame->CloseFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(contexts.Get(40116).placement.showCmd, SW_SHOWMAXIMIZED) << "closing saved it too";
    TableLikeView* second = nullptr;
    CBaseFrame* reopened = OpenFrame(second);
    // Opening turns the stored maximized state into normal but keeps the rectangle, so the frame
    // comes back at 30, 40 with 320 x 240 although it was left maximized.
    EXPECT_EQ(contexts.Get(40116).placement.showCmd, SW_SHOWNORMAL) << "the stored context says normal now";
    EXPECT_FALSE(reopened->HostWindow()->isMaximized());
    EXPECT_EQ(reopened->HostWindow()->geometry(), QRect(30, 40, 320, 240));
}

TEST_F(FrameBasesTest, EscapeInATableViewClosesItsFrame) {
    TableLikeView* view = nullptr;
    OpenFrame(view);
    ASSERT_EQ(area->subWindowList().size(), 1);
    QTest::keyClick(view, Qt::Key_Escape);
    // A widget with WA_DeleteOnClose is deleted later through the event loop, so closing can take
    // more than one round of events before the sub-window is gone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_TRUE(contexts.Get(40116).placement.showCmd != 0) << "the frame saved its context as it closed";
}

TEST_F(FrameBasesTest, EscapeClosesTheMapOnlyWhenAskedAndAnsweredYes) {
    struct Case {
        uint32_t flags;
        int answer;
        bool closes;
    };
    // Without the option Escape neither asks nor closes, even with Yes waiting as the answer. With
    // it the question comes once, and No and Cancel both leave the map open.
    const Case cases[] = {{0, QMessageBox::Yes, false},
                          {OPTION_ASK_BEFORE_ESCAPE_CLOSES_MAP, QMessageBox::No, false},
                          {OPTION_ASK_BEFORE_ESCAPE_CLOSES_MAP, QMessageBox::Cancel, false},
                          {OPTION_ASK_BEFORE_ESCAPE_CLOSES_MAP, QMessageBox::Yes, true}};
    for (const Case& c : cases) {
        SetProgramOptionFlags(c.flags);
        int asked = 0;
        // The hook answers in place of a message box, which would otherwise wait for a user. It
        // refers to this round's counter and case, so each round must set its own.
        SetQuestionHook([&](QWidget*, const QString&) {
            ++asked;
            return c.answer;
        });
        MapLikeView* map = nullptr;
        // The frame asks the factory for its panes by kind; a null answer leaves that pane without
        // a widget. The factory also stores the map in the local pointer, which the key press
        // below needs.
        auto* frame = new CChildFrame(
            [&](CChildFrame::PaneKind kind, QWidget*) -> QWidget* {
                if (kind != CChildFrame::PaneMapView) return nullptr;
                return map = new MapLikeView;
            },
            0);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->SetDocument(&document);
        area->addSubWindow(frame);
        frame->show();
        const int closedBefore = document.closed;
        QTest::keyClick(map, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, c.flags ? 1 : 0);
        EXPECT_EQ(document.closed - closedBefore, c.closes ? 1 : 0) << c.flags << " " << c.answer;
        EXPECT_EQ(area->subWindowList().isEmpty(), c.closes);
        // Frames that stayed open are removed, so the next case starts with an empty area and its
        // check of the list speaks only of its own frame. The list is a copy, so deleting while
        // walking through it does not disturb the loop.
        for (QMdiSubWindow* sub : area->subWindowList()) delete sub;
    }
}

TEST_F(FrameBasesTest, TheMapFrameLaysOutItsPanesAndRemembersThem) {
    MapLikeView* map = nullptr;
    auto* frame = new CChildFrame(
        [&](CChildFrame::PaneKind kind, QWidget*) -> QWidget* {
            return kind == CChildFrame::PaneMapView ? map = new MapLikeView : nullptr;
        },
        0);
    frame->SetDocument(&document);
    HandWindowContexts(frame, &contexts);
    map->suffix = QStringLiteral(" [zoom]");
    frame->resize(400, 300);
    frame->MapToolBar()->hide();
    frame->show();
    frame->RestoreFromContext();
    // With the toolbar hidden the splitter has the full height of 300, and the default gives the
    // first row a third of it, 100, and the second the other 200.
    EXPECT_EQ(frame->MainSplitter()->RowInfo(0).ideal, 100);
    EXPECT_EQ(frame->MainSplitter()->RowInfo(1).ideal, 200);
    // Default sizes count as a change, so they are stored with the next save even if no bar was
    // dragged.
    EXPECT_TRUE(frame->MainSplitter()->layoutChanged);
    frame->UpdateCaption();
    // The map frame words its caption in its own way: turn and revision as 12(0), the race from
    // the key's text, and the view's suffix with the blank it brings along.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Game: game  Turn:12(0)  Race: Zorg [zoom]"));

    frame->MainSplitter()->SetRowInfo(0, 60, 0);
    frame->MainSplitter()->RecalcLayout();
    frame->SaveToContext();
    // The second field of the row's text is the ideal size. The first, the current size, depends
    // on what the layout could give.
    EXPECT_EQ(contexts.Get(0).texts.at(QStringLiteral("main_viewrow.0")).section(QLatin1Char(','), 1, 1),
              QStringLiteral("60"));
    // The 10 is set after the save, so the 60 checked below can only come from the context.
    frame->MainSplitter()->SetRowInfo(0, 10, 0);
    frame->RestoreFromContext();
    EXPECT_EQ(frame->MainSplitter()->RowInfo(0).ideal, 60) << "a stored layout wins over the defaults";

    bool enabled = false, checked = false;
    frame->UpdateCommand(CChildFrame::kCommandToggleSecond, enabled, checked);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);
    frame->ExecuteCommand(CChildFrame::kCommandToggleSecond);
    frame->UpdateCommand(CChildFrame::kCommandToggleSecond, enabled, checked);
    EXPECT_TRUE(checked);
    frame->ExecuteCommand(CChildFrame::kCommandSecondTwo);
    frame->UpdateCommand(CChildFrame::kCommandSecondTwo, enabled, checked);
    EXPECT_TRUE(checked);
    // The second mode's commands depend on the first mode: once that is 0 they are disabled,
    // whatever the second mode is.
    map->first = 0;
    frame->UpdateCommand(CChildFrame::kCommandSecondTwo, enabled, checked);
    EXPECT_FALSE(enabled);
    frame->ExecuteCommand(CChildFrame::kCommandFirstMode);
    EXPECT_EQ(map->firstCommands, 1);

    // The compact layout hides the toolbar and spreads the map; restoring gives both back.
    frame->MapToolBar()->show();
    CWindowLayout layout;
    // SaveLayout does two things: it notes what is visible and then switches to the compact
    // layout. The toolbar was shown just before, so a 1 is noted, and RestoreLayout needs that to
    // show it again.
    frame->SaveLayout(layout);
    QCoreApplication::processEvents();
    EXPECT_EQ(layout.GetFlag(CChildFrame::kMainSplitterId, QStringLiteral("maps_toolbars_visible")), 1);
    EXPECT_FALSE(frame->MapToolBar()->isVisible());
    EXPECT_TRUE(frame->MainSplitter()->spreadActive);
    frame->RestoreLayout(layout);
    EXPECT_TRUE(frame->MapToolBar()->isVisible());
    EXPECT_FALSE(frame->MainSplitter()->spreadActive);
    delete frame;
}

TEST_F(FrameBasesTest, TheWideMapFrameDefaultsItsColumnsAndRows) {
    // An empty factory makes no pane widgets. The default sizes belong to the rows and columns, so
    // they can be checked without views.
    auto* frame = new CChildFrame({}, 1);
    frame->resize(1000, 700);
    frame->MapToolBar()->hide();
    frame->show();
    frame->RestoreFromContext();
    // The width of 1000 is split three to two, 600 and 400. The side splitter's rows are set from
    // the height of 700.
    EXPECT_EQ(frame->MainSplitter()->ColumnInfo(0).ideal, 600);
    EXPECT_EQ(frame->MainSplitter()->ColumnInfo(1).ideal, 400);
    EXPECT_EQ(frame->SideSplitter()->RowInfo(0).ideal, 300);
    EXPECT_EQ(frame->SideSplitter()->RowInfo(2).ideal, 200);
    delete frame;
}

TEST_F(FrameBasesTest, TheMapsDigitKeysFollowItsFocus) {
    CGlobalHotKeys hotKeys;
    auto* frame = new CChildFrame({}, 0);
    // The hot keys are declared before the frame and so outlive it, and the frame is deleted by
    // hand at the end.
    HandGlobalHotKeys(frame, &hotKeys);
    frame->OnActivated(true);
    // Ten digits alone and ten with Shift make 20 entries. Activating twice must still leave 20
    // and not 40, and deactivating takes all of them away.
    EXPECT_EQ(hotKeys.byOwner.count(HOTKEYS_MAPDIGITS), 10u);
    EXPECT_EQ(hotKeys.byOwner.count(HOTKEYS_MAPDIGITS_SHIFTED), 10u);
    frame->OnActivated(true);
    EXPECT_EQ(hotKeys.byId.size(), 20u) << "activating again replaces them";
    frame->OnActivated(false);
    EXPECT_TRUE(hotKeys.byId.empty());
    delete frame;
}

// Notes the number the bar hands out for each frame it makes, which shows both how many frames
// were made and that no number is used twice.
class CountingBar : public CBaseBar {
public:
    CountingBar() : CBaseBar(QStringLiteral("bar")) {}
    std::vector<int> numbers;

protected:
    QWidget* CreateDocumentFrame(IFrameDocument* document, int number) override {
        numbers.push_back(number);
        auto* frame = new CBaseFrame(Container());
        frame->SetDocument(document);
        return frame;
    }
};

TEST_F(FrameBasesTest, BarsMakeOneFramePerDocument) {
    CountingBar bar;
    bar.resize(300, 200);
    bar.show();
    FakeDocument a, b;
    bar.AddDocument(&a);
    // Adding the same document again makes no second frame, so only the number 1 has been given
    // out.
    bar.AddDocument(&a);
    EXPECT_EQ(bar.numbers, std::vector<int>{1});
    bar.RemoveDocument(&a);
    bar.AddDocument(&b);
    EXPECT_EQ(bar.numbers, (std::vector<int>{1, 2})) << "numbers never go back";
    // A null document is passed over: the count stays at the two frames made for a and b.
    bar.AddDocument(nullptr);
    EXPECT_EQ(bar.frameCount, 2);
    const auto frames = bar.Container()->findChildren<CBaseFrame*>(Qt::FindDirectChildrenOnly);
    // There are still two frames, although the first document was removed: removing a document
    // leaves its frame in the container.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1]->geometry(), bar.Container()->rect()) << "hosted frames fill the bar";
    bar.Reset();
    EXPECT_TRUE(bar.documents.empty());
    EXPECT_EQ(bar.Container()->findChildren<CBaseFrame*>(Qt::FindDirectChildrenOnly).size(), 2) << "frames stay";
}

TEST_F(FrameBasesTest, AFramesBarShowsTheFrameOfOneDocumentAndClosesAGamesFrame) {
    CDocumentFramesBar bar(QStringLiteral("bar"));
    bar.SetFactory([](IFrameDocument* document, QWidget* parent) -> QWidget* {
        auto* frame = new CBaseFrame(parent);
        // As a plain widget the frame is laid out inside the bar instead of becoming a window of
        // its own.
        frame->setWindowFlags(Qt::Widget);
        frame->SetDocument(document);
        return frame;
    });
    bar.resize(300, 200);
    bar.show();
    FakeDocument a, b;
    bar.AddDocument(&a);
    bar.AddDocument(&b);
    ASSERT_NE(bar.FrameOf(&a), nullptr);
    ASSERT_NE(bar.FrameOf(&b), nullptr);
    bar.ShowDocument(&b);
    EXPECT_FALSE(bar.FrameOf(&a)->isVisible());
    EXPECT_TRUE(bar.FrameOf(&b)->isVisible());
    EXPECT_EQ(bar.ShownFrame(), bar.FrameOf(&b));
    EXPECT_EQ(bar.FrameOf(&b)->geometry(), bar.Container()->rect());
    // The shown game closes: its frame goes, nothing is shown until another game is used.
    QPointer<QWidget> gone(bar.FrameOf(&b));
    // The frame is deleted within this call. The guarded pointer is null right after it, with no
    // round of events run by the test in between.
    bar.CloseDocument(&b);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(bar.ShownFrame(), nullptr);
    EXPECT_EQ(bar.documents.count(&b), 0u);
    EXPECT_FALSE(bar.FrameOf(&a)->isVisible());
    bar.CloseDocument(&b);  // twice: nothing more
    bar.ShowDocument(&a);
    EXPECT_TRUE(bar.FrameOf(&a)->isVisible());
}

TEST_F(FrameBasesTest, DialogControlsFollowTheirAnchors) {
    struct Case {
        int anchor;
        QRect after;
    };
    // Anchor 13 moves x by hx and y by dy: 10 + 50 = 60 and 20 + 40 = 60, with the size unchanged.
    // Anchor 16 also widens by hx, 80 + 50 = 130. Anchor 4 stays in place and grows by dx and dy
    // to 180 x 70. A number that is no anchor, 99, leaves the rectangle as it was.
    const QRect r(10, 20, 80, 30);
    // Client 400 x 300 grown to 500 x 340: dx 100, dy 40, hx 50.
    const Case cases[] = {
        {2, QRect(110, 20, 80, 30)},  {3, QRect(10, 60, 80, 30)},   {4, QRect(10, 20, 180, 70)},
        {7, QRect(10, 20, 80, 70)},   {10, QRect(110, 60, 80, 30)}, {11, QRect(10, 60, 180, 30)},
        {12, QRect(110, 20, 80, 70)}, {13, QRect(60, 60, 80, 30)},  {14, QRect(10, 20, 180, 30)},
        {15, QRect(10, 60, 130, 30)}, {16, QRect(60, 60, 130, 30)}, {99, r},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IResizible::AnchoredRect(r, c.anchor, QSize(400, 300), QSize(500, 340)), c.after) << c.anchor;
    // Each width is halved on its own before subtracting: 400 / 2 - 301 / 2 is 200 - 150 = 50, so
    // x becomes 60. Halving the difference of 99 would give 49 and put the control at 59.
    EXPECT_EQ(IResizible::AnchoredRect(r, 13, QSize(301, 300), QSize(400, 300)).x(), 60) << "hx = 200 - 150";
}

TEST_F(FrameBasesTest, ResizableDialogsMoveTheirControlsAndRememberWhereTheyStood) {
    profile->WriteString(QStringLiteral("Dialog\\232"), QStringLiteral("WndPosition"), QStringLiteral("5,6,7"));
    CResizableDialog dialog(232);
    dialog.resize(400, 300);
    auto* list = new QWidget(&dialog);
    list->setGeometry(10, 10, 380, 240);
    auto* button = new QWidget(&dialog);
    button->setGeometry(160, 260, 80, 30);
    auto* gone = new QWidget(&dialog);
    gone->setGeometry(0, 0, 5, 5);
    // The dialog and its controls must have their designed sizes by now, as later moves are
    // measured from them.
    dialog.InitResizing(&dialog);
    dialog.AddControl(list, IResizible::Grow);
    dialog.AddControl(gone, IResizible::FollowCorner);
    dialog.AddControl(button, IResizible::CentreFollowBottom);
    const QPoint before = dialog.pos();
    dialog.RestoreWindowPosition();
    EXPECT_EQ(dialog.pos(), before) << "three numbers are not a position";
    // A control that was added may be deleted before the dialog is; the resize below has to pass
    // over it.
    delete gone;
    dialog.show();
    dialog.resize(500, 300);
    QCoreApplication::processEvents();
    // Only the width changes, by 100. The list grows from 380 to 480, and the button moves by half
    // of it, from 160 to 210.
    EXPECT_EQ(list->geometry(), QRect(10, 10, 480, 240));
    EXPECT_EQ(button->geometry(), QRect(210, 260, 80, 30));
    // The position is read while the dialog is still open, so it was stored without waiting for a
    // close, and four numbers have replaced the three written above.
    const QString stored = profile->GetString(QStringLiteral("Dialog\\232"), QStringLiteral("WndPosition"));
    EXPECT_EQ(stored.split(QLatin1Char(',')).size(), 4);
    GrabToPng(dialog, QStringLiteral("resizable_dialog"));
}

}  // namespace
