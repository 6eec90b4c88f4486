// Tree view, rich-edit view, log pane and the mail loader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <atomic>
#include <mutex>
#include <thread>

#include "TestApp.h"
#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/widgets/ExRichEditView.h"
#include "client/widgets/ExTreeView.h"
#include "client/widgets/LogOutput.h"
#include "client/widgets/MailLoader.h"

namespace {

// A tree whose Rebuild refuses a set number of times and then succeeds. The worker thread calls
// Rebuild while the test reads the counters, so they are atomic.
class BusyTree : public CExTreeView {
public:
    // The worker calls overridden methods and uses members of the derived class, so it must be
    // stopped before those are destroyed. For the same reason each class derived from this one
    // stops it again in its own destructor.
    ~BusyTree() override { StopWorker(); }
    std::atomic<int> calls{0};
    std::atomic<int> notReadyFor{3};
    std::vector<QTreeWidgetItem*> drops;

protected:
    int Rebuild() override {
        ++calls;
        // The counter goes down after it is compared: starting at 2, the first two calls return 0
        // for not ready and the third returns 1. It then runs below 0, so later calls succeed too.
        return notReadyFor-- > 0 ? 0 : 1;
    }
    void OnDrop(QTreeWidgetItem* item) override { drops.push_back(item); }
};

// A tree whose pause before a retry ends when the test says the time has
// passed, not on the clock: its worker runs at idle priority, and a machine
// busy on every processor can hold it far past any bound a test could set.
class ClockedTree : public BusyTree {
public:
    ~ClockedTree() override { StopWorker(); }
    // Resets itself when a wait takes it, so one Set ends one pause and the next pause needs
    // another.
    CEvent timePassed = CEvent::AutoReset();
    std::atomic<int> processed{0};
    std::vector<uint32_t> Pauses() {
        std::lock_guard lock(mutex);
        return pauses;
    }

protected:
    int WaitToRetry(const std::vector<CEvent*>& ends, uint32_t timeoutMs) override {
        {
            // The lock covers only the note of the pause and is released before the wait; held any
            // longer, it would block Pauses in the test for as long as the worker waits.
            std::lock_guard lock(mutex);
            pauses.push_back(timeoutMs);
        }
        std::vector<CEvent*> all = ends;
        all.push_back(&timePassed);
        const int set = CEvent::WaitForAny(all);
        // The test's event stands last, so its index equals the number of the caller's events.
        // With two of them it is index 2, which is turned into the timeout's index: the caller
        // sees a pause that ran out. Lower indexes pass through, so the caller's own events still
        // end the wait as usual.
        return set == int(ends.size()) ? WAIT_TIMEOUT_INDEX : set;
    }
    int ProcessRequest() override {
        ++processed;
        return 1;
    }

private:
    std::mutex mutex;
    std::vector<uint32_t> pauses;
};

// A tree that tells when its worker thread has ended on its own: the test
// cannot join the worker without stopping it itself, which would hide a
// worker that kept going after the program's shutdown.
class EndingTree : public ClockedTree {
public:
    ~EndingTree() override { StopWorker(); }
    // Stays set once the thread has ended, so the test may start waiting before or after that
    // moment.
    CEvent workerEnded = CEvent::ManualReset();

protected:
    int Rebuild() override {
        // Destroyed as the worker's thread ends, whatever makes it end.
        struct S_ENDNOTE {
            CEvent* ended = nullptr;
            ~S_ENDNOTE() {
                if (ended) ended->Set();
            }
        };
        // Rebuild runs on the worker thread, so this note belongs to that thread and is destroyed
        // when it ends. A thread that never rebuilds has no note and reports nothing.
        thread_local S_ENDNOTE note;
        note.ended = &workerEnded;
        return ClockedTree::Rebuild();
    }
};

// How long the test waits for the worker before it calls a step missing; never reached when it works.
constexpr int kWorkerLimitMs = 30000;

TEST(ExTreeView, ARebuildThatIsNotReadyIsRetriedAboutOnceASecond) {
    TestApp();
    ClockedTree tree;
    tree.notReadyFor = 2;
    tree.InitialUpdate();
    // Each round waits until a pause has begun, checks that no further try was made meanwhile, and
    // only then lets the time pass. Two refusals therefore mean two pauses, and the third try
    // succeeds.
    for (int refusal = 1; refusal <= 2; ++refusal) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(tree.Pauses().size()) >= refusal; }, kWorkerLimitMs))
            << "no pause after refusal " << refusal;
        EXPECT_EQ(tree.calls.load(), refusal) << "a retry before its pause ended";
        EXPECT_EQ(tree.Pauses().back(), 1000u) << "about a second between tries";
        tree.timePassed.Set();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.calls >= 3; }, kWorkerLimitMs))
        << "the retry after the pause never came";
    // The worker takes a due rebuild before a request: once the request ran, a
    // rebuild the success asked for again would have run first.
    tree.RequestProcessing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.processed > 0; }, kWorkerLimitMs));
    EXPECT_EQ(tree.calls.load(), 3) << "two refusals, then success, and no more";
    EXPECT_EQ(tree.Pauses().size(), 2u);
}

TEST(ExTreeView, ShutdownStopsTheRetries) {
    TestApp();
    // Declared before the tree, so it still exists while the tree's destructor stops the worker
    // that waits on it.
    CEvent shutdown = CEvent::ManualReset();
    EndingTree tree;
    tree.SetShutdownEvent(&shutdown);
    // Far more refusals than the test allows tries, so the worker can never finish by success.
    tree.notReadyFor = 1000;
    tree.InitialUpdate();
    // One retry after a pause, then the program shuts down in the second pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.Pauses().size() >= 1; }, kWorkerLimitMs)) << "no pause";
    tree.timePassed.Set();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.Pauses().size() >= 2; }, kWorkerLimitMs)) << "no retry";
    // The first try and one retry: the worker is now in its second pause when the shutdown comes.
    ASSERT_EQ(tree.calls.load(), 2);
    shutdown.Set();
    // The pause's time never passes: only the shutdown can end the worker.
    EXPECT_TRUE(tree.workerEnded.Wait(kWorkerLimitMs)) << "the shutdown did not end the pause before a retry";
    EXPECT_EQ(tree.calls.load(), 2) << "a retry after the shutdown";
    EXPECT_EQ(tree.Pauses().size(), 2u);
    // Had the worker kept waiting for the time to pass, this would let it retry.
    tree.timePassed.Set();
    // Once the worker is stopped nothing can raise the counter, so the last check is final.
    tree.StopWorker();
    EXPECT_EQ(tree.calls.load(), 2) << "a retry after the shutdown";
}

TEST(ExTreeView, CaptionDragsAndDrops) {
    TestApp();
    BusyTree tree;
    EXPECT_EQ(tree.headerHeight, 0);
    tree.SetCaption(QStringLiteral("Folders"));
    EXPECT_GT(tree.headerHeight, 4);
    tree.SetCaption(QString());
    EXPECT_EQ(tree.headerHeight, 0) << "an empty caption has no strip";
    tree.SetCaption(QStringLiteral("Folders"));
    auto* item = new QTreeWidgetItem(&tree, {QStringLiteral("Inbox")});
    tree.resize(200, 150);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QPoint onItem = tree.visualItemRect(item).center();
    tree.BeginDrag();
    EXPECT_TRUE(tree.IsDragging());
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, onItem);
    // No drag was begun for this release, so it must not add a drop; otherwise three would be
    // counted below.
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(150, 130));
    tree.BeginDrag();
    // The tree's only item lies at the top, so this point near the lower edge of the 200 x 150
    // widget is on no item.
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(150, 130));
    ASSERT_EQ(tree.drops.size(), 2u) << "a release without a drag drops nothing";
    EXPECT_EQ(tree.drops[0], item);
    EXPECT_EQ(tree.drops[1], nullptr) << "empty space drops a null item";
    tree.BeginDrag();
    // The event is sent directly, so the check does not depend on whether the window system gave
    // the tree the focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&tree, &out);
    EXPECT_FALSE(tree.IsDragging());
    EXPECT_EQ(tree.drops.size(), 2u) << "losing the focus ends a drag without a drop";
    GrabToPng(tree, QStringLiteral("tree_view"));
}

TEST(ExRichEditView, HeaderStripShowsTextOrRows) {
    TestApp();
    CExRichEditView view;
    view.resize(300, 200);
    EXPECT_EQ(view.headerHeight, 40) << "a header never set is 40 high";
    view.SetHeaderText(QStringLiteral("3 messages selected"));
    EXPECT_FALSE(view.headerIsItems);
    // The height of a row depends on the font, so it is measured here and the later checks are
    // written in terms of it.
    const int oneRow = view.headerHeight;
    EXPECT_GT(oneRow, 0);
    const S_STATUSITEMDESCRIPTION items[] = {{0, 0, 1, 1, 1, S_STATUSITEM::Text, u"From: Zorg", nullptr},
                                             {0, 0, 1, 1, 0, S_STATUSITEM::Text, u"Subject: peace", nullptr}};
    view.SetHeaderItems(items, 2);
    EXPECT_TRUE(view.headerIsItems);
    // The inset counts once above and once below the whole strip, not for each row. It is taken
    // off both heights before comparing, so that what is left is exactly twice one row.
    EXPECT_EQ(view.headerHeight - 2 * CExRichEditView::kStripInset, 2 * (oneRow - 2 * CExRichEditView::kStripInset))
        << "the first item ends its row";
    // The strip holds the rows inside its inset: nothing of the last row is cut.
    EXPECT_GE(view.headerHeight, view.headerRect.height() + 2 * CExRichEditView::kStripInset);
    // Narrowed until its items no longer fit side by side, the strip grows to hold the wrapped rows.
    const int twoRows = view.headerHeight;
    const S_STATUSITEMDESCRIPTION sideBySide[] = {{0, 0, 1, 1, 0, S_STATUSITEM::Text, u"Type: letter ", nullptr},
                                                  {0, 0, 1, 1, 0, S_STATUSITEM::Text, u"From: Zorg ", nullptr},
                                                  {0, 0, 1, 1, 0, S_STATUSITEM::Text, u"To: Quux", nullptr}};
    view.show();
    view.SetHeaderItems(sideBySide, 3);
    EXPECT_EQ(view.headerHeight, oneRow) << "three short items share a row";
    // Only the width changes here; the items are not set again. The resize itself must wrap them
    // anew and adjust the strip, and widening it below must undo that.
    view.resize(70, 200);
    EXPECT_GT(view.headerHeight, oneRow) << "a narrow window wraps them";
    EXPECT_GE(view.headerHeight, view.headerRect.height() + 2 * CExRichEditView::kStripInset);
    view.resize(300, 200);
    EXPECT_EQ(view.headerHeight, oneRow);
    view.SetHeaderItems(items, 2);
    EXPECT_EQ(view.headerHeight, twoRows);
    EXPECT_EQ(view.headerLine.items[1].rect.x(), 0) << "rows start at the left";
    view.SetHeaderText(QString());
    // An empty text differs from a header never set: the first takes no room, the second keeps the
    // height of 40.
    EXPECT_EQ(view.headerHeight, 0) << "an empty text measures empty";
    view.SetHeaderItems(items, 2);
    view.setPlainText(QStringLiteral("Dear Zorg,\n> you wrote\nno."));
    view.show();
    GrabToPng(view, QStringLiteral("rich_edit_view"));
}

TEST(LogOutput, LinesAreColouredByTheirFirstCharacter) {
    TestApp();
    QWidget parent;
    std::vector<int> extents;
    auto* log = new CLogOutput(&parent);
    QObject::connect(log, &CLogOutput::extentChanged, [&](int width) { extents.push_back(width); });
    parent.resize(400, 120);
    log->resize(400, 120);
    log->Append(QStringLiteral("! failure\r\n* note\r\nplain line"));
    // Begins in the middle of a line: the text before it ended without a line break, so its first
    // part continues "plain line" and the rest starts a new line.
    QString more = QStringLiteral(" continued\n! next");
    log->Append(more);
    EXPECT_FALSE(log->toPlainText().contains(QLatin1Char('\r')));
    EXPECT_EQ(log->toPlainText(), QStringLiteral("! failure\n* note\nplain line continued\n! next"));
    const QTextDocument* doc = log->document();
    auto colourAt = [&](int block, int offset) {
        QTextCursor c(doc->findBlockByNumber(block));
        // A cursor reports the format of the character before it, so it is put one place beyond
        // the character asked for.
        c.setPosition(c.position() + offset + 1);
        return c.charFormat().foreground().color();
    };
    EXPECT_EQ(colourAt(0, 0), QColor(225, 0, 0));
    EXPECT_EQ(colourAt(1, 0), QColor(0, 0, 225));
    EXPECT_EQ(colourAt(2, 0), log->palette().color(QPalette::Text));
    // "plain line" is 10 characters long, so offset 12 lies within the added " continued". That
    // piece starts with a blank and therefore takes the normal text colour.
    EXPECT_EQ(colourAt(2, 12), log->palette().color(QPalette::Text)) << "a continued line takes its piece's colour";
    EXPECT_EQ(colourAt(3, 0), QColor(225, 0, 0));
    // One signal for each Append, not one for each line.
    ASSERT_EQ(extents.size(), 2u);
    EXPECT_GE(extents[1], extents[0]);
    const int widest = log->MaxLineWidth();
    log->Clear();
    EXPECT_EQ(log->MaxLineWidth(), widest) << "clearing never shrinks the extent";

    for (int i = 0; i < 100; ++i) log->Append(QStringLiteral("* line %1\n").arg(i));
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum()) << "the end stays in view";

    QTemporaryDir dir;
    log->selectAll();
    ASSERT_TRUE(log->SaveSelection(dir.filePath(QStringLiteral("sel.log"))));
    QFile saved(dir.filePath(QStringLiteral("sel.log")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("* line 0\n"));
    parent.show();
    GrabToPng(parent, QStringLiteral("log_pane"));
}

// Each pane shows the fonts and colours of the settings it was handed, not those of other settings.
TEST(Panes, ShowTheFontsAndColoursTheyWereHanded) {
    TestApp();
    CDisplaySettings first, second;
    first.fonts.Set(FONT_LOG_VIEWER, S_FONTSETTING{17, u"DejaVu Sans Mono", true, false});
    second.fonts.Set(FONT_LOG_VIEWER, S_FONTSETTING{11, u"DejaVu Serif", false, true});
    // The item is copied, changed and set again, so only the second settings get the new colour
    // and the first keep the built-in one.
    S_COLORITEM even = *second.colors.Find(COLOR_TABLE_EVEN);
    even.screen = RGB(0x12, 0x34, 0x56);
    second.colors.Set(COLOR_TABLE_EVEN, even);

    CLogOutput firstLog(nullptr, &first), secondLog(nullptr, &second);
    EXPECT_EQ(firstLog.font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(firstLog.font().pixelSize(), 17);
    EXPECT_TRUE(firstLog.font().bold());
    EXPECT_EQ(secondLog.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(secondLog.font().pixelSize(), 11);
    EXPECT_TRUE(secondLog.font().italic());

    CExTreeView firstTree(nullptr, &first), secondTree(nullptr, &second), none;
    EXPECT_EQ(firstTree.palette().color(QPalette::Base), QColor(0xF3, 0xF3, 0xF3)) << "the built-in colour";
    EXPECT_EQ(secondTree.palette().color(QPalette::Base), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(none.palette().color(QPalette::Base), QColor(0xF3, 0xF3, 0xF3)) << "handed none: the built-in colour";
    EXPECT_EQ(firstTree.Display(), &first);
    EXPECT_EQ(none.Display(), nullptr);
}

// Keeps what the loader reports. Headers are copied, as they come by pointer, and null ones are
// counted apart because they mean that no single message is selected.
class Editor : public QObject, public IMailLoaderTarget {
public:
    std::vector<int> counts;
    std::vector<S_MAILHEADER> headers;
    int nullHeaders = 0;
    std::vector<std::pair<bool, S_MAILTEXT>> texts;
    void OnMailSelCount(int count) override { counts.push_back(count); }
    void OnMailHeader(const S_MAILHEADER* h) override {
        if (h)
            headers.push_back(*h);
        else
            ++nullHeaders;
    }
    void OnMailText(bool isNew, const S_MAILTEXT& t) override { texts.emplace_back(isNew, t); }
};

std::vector<QString> Lines(const std::vector<S_QUOTEDLINE>& lines) {
    std::vector<QString> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(MailLoader, LinesSplitAtEveryKindOfBreak) {
    struct Case {
        const char16_t* text;
        std::vector<QString> lines;
    };
    // A second line feed right after the first is taken together with it and gives no empty line,
    // while two pairs of carriage return and line feed do give one. A break at the very end adds
    // no line, and an empty text has none at all.
    const Case cases[] = {
        {u"a\r\nb", {QStringLiteral("a"), QStringLiteral("b")}},
        {u"a\rb\r", {QStringLiteral("a"), QStringLiteral("b")}},
        {u"a\nb\n", {QStringLiteral("a"), QStringLiteral("b")}},
        {u"a\n\nb", {QStringLiteral("a"), QStringLiteral("b")}},
        {u"a\r\n\r\nb", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {u"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(CMailLoader::SplitMailLines(c.text)), c.lines);
    EXPECT_TRUE(CMailLoader::SplitMailLines(u"> quoted")[0].quoted);
}

AUTO::CSmartPtr<CTableItem> MailRow(const CTableHeader& columns, const QString& kind, const QString& path,
                                    const QString& status) {
    AUTO::CSmartPtr<CTableItem> row;
    row.CreateNew();
    // Cells are found by column id, so the header must hold each column set below, in whatever
    // order.
    auto set = [&](int id, const QString& v) { row->GetCell(columns.GetCellIndex(id)).SetText(v.toStdU16String()); };
    set(40142, kind);
    set(40034, status);
    set(40141, QStringLiteral("about peace"));
    set(40223, QStringLiteral("Zorg"));
    set(40224, QStringLiteral("Mir"));
    set(40225, QStringLiteral("zorg@example.org"));
    set(40226, QStringLiteral("Mir"));
    // The path of the message's file travels beside the cells, not in a column.
    row->m_appendix = path.toStdU16String();
    return row;
}

TEST(MailLoader, LoadsTheSelectedMessageAndReportsOtherSelections) {
    CTableCatalog catalog;
    TestApp();
    CTableHeader columns;
    int position = 0;
    for (int id : {40142, 40034, 40141, 40223, 40224, 40225, 40226, 40227, 40228})
        columns.SetColumn(position++, {id, 0, 0, 0, 0, 0, 50});
    {
        // The lock ends with this block, before the loader is started.
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[CMailLoader::kMailTable] = columns;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m1.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x8F\xE0\xA8\xA2\xA5\xE2\r\n> old\r\nend");  // "Привет" in DOS Cyrillic
    f.close();

    Editor editor;
    CMailLoader loader(catalog, &editor, &editor);
    loader.Start();
    loader.SetSelection({MailRow(columns, QStringLiteral("private"), path, QStringLiteral("new"))});
    // The header has arrived by the time the text has, so waiting for the text is enough to check
    // both.
    ASSERT_TRUE(WaitUntil([&] { return editor.texts.size() == 1; }));
    ASSERT_EQ(editor.headers.size(), 1u);
    EXPECT_EQ(editor.headers[0].kind, 1) << "sent to oneself";
    EXPECT_EQ(editor.headers[0].texts[7], path);
    EXPECT_TRUE(editor.texts[0].first) << "the status is new";
    // The lines come without their breaks, and a quoted line keeps its mark in the text besides
    // being flagged.
    EXPECT_EQ(Lines(editor.texts[0].second.lines),
              (std::vector<QString>{QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442"), QStringLiteral("> old"),
                                    QStringLiteral("end")}));
    EXPECT_TRUE(editor.texts[0].second.lines[1].quoted);

    loader.SetSelection({});
    ASSERT_TRUE(WaitUntil([&] { return editor.texts.size() == 2; }));
    // An empty selection is reported by a count of 0, a null header and a text without lines. The
    // single message before it reported no count, so the list holds just this 0.
    EXPECT_EQ(editor.counts, std::vector<int>{0});
    EXPECT_EQ(editor.nullHeaders, 1);
    EXPECT_TRUE(editor.texts[1].second.lines.empty());

    // An empty file is not a failure: its header and a text with no lines still arrive.
    QFile empty(dir.filePath(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    loader.SetSelection({MailRow(columns, QStringLiteral("wall"), empty.fileName(), QStringLiteral("read"))});
    ASSERT_TRUE(WaitUntil([&] { return editor.texts.size() == 3; }));
    EXPECT_EQ(editor.headers.back().kind, 3);
    EXPECT_EQ(editor.headers.back().texts[1], QStringLiteral("Zorg"));
    EXPECT_EQ(editor.headers.back().texts[2], QString()) << "not named for a wall";
    EXPECT_FALSE(editor.texts.back().first);
    EXPECT_TRUE(editor.texts.back().second.lines.empty());
    loader.Stop();
}

TEST(MailLoader, ACancelledLoadDeliversNothingAndTheNextOneFollows) {
    CTableCatalog catalog;
    TestApp();
    CTableHeader columns;
    int position = 0;
    for (int id : {40142, 40034, 40141, 40223, 40224, 40225, 40226})
        columns.SetColumn(position++, {id, 0, 0, 0, 0, 0, 50});
    {
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[CMailLoader::kMailTable] = columns;
    }
    QTemporaryDir dir;
    // A pipe stands for a file that takes long to read: the load waits until it is written and closed.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("slow")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("second");
    f.close();

    Editor editor;
    CMailLoader loader(catalog, &editor, &editor);
    loader.Start();
    loader.SetSelection({MailRow(columns, QStringLiteral("private"), QFile::decodeName(fifo), QStringLiteral("new"))});
    // The header comes before the file is read, so once it is here the load is under way and the
    // pipe keeps it from finishing.
    ASSERT_TRUE(WaitUntil([&] { return editor.headers.size() == 1; }));
    loader.Cancel();  // the selection moves on while the first file is still being read
    // Opening a pipe for writing waits until someone opens it for reading, so this runs on its own
    // thread and cannot hold up the test. Closing it gives the reader its end of file.
    std::thread writer([&] {
        const int fd = ::open(fifo.constData(), O_WRONLY);
        if (fd >= 0) {
            (void)!::write(fd, "first", 5);
            ::close(fd);
        }
    });
    loader.SetSelection({MailRow(columns, QStringLiteral("private"), second, QStringLiteral("read"))});
    ASSERT_TRUE(WaitUntil([&] { return editor.texts.size() == 1; }));
    writer.join();
    // Leaves time for a late delivery: a cancelled text that still came would make the count 2.
    QTest::qWait(100);
    ASSERT_EQ(editor.texts.size(), 1u) << "the cancelled text never arrives";
    EXPECT_EQ(editor.texts[0].second.path, second);
    EXPECT_EQ(Lines(editor.texts[0].second.lines), std::vector<QString>{QStringLiteral("second")});
    loader.Stop();
}

TEST(MailLoader, UnknownKindsTakeTheirTextFromTheStringTable) {
    CStringTable::Set(40236, QStringLiteral("(unknown message)"));
    CTableHeader columns;
    // Only the column of the kind exists, so the header must also be built from a row whose other
    // columns are missing.
    columns.SetColumn(0, {40142, 0, 0, 0, 0, 0, 50});
    CTableItem row;
    row.GetCell(0).SetText(u"telegram");
    const S_MAILHEADER h = CMailLoader::BuildHeader(row, columns);
    // A kind that is not known becomes 0 and is no error; the text from the string table takes the
    // place of a name for it.
    EXPECT_EQ(h.kind, 0);
    EXPECT_EQ(h.texts[5], QStringLiteral("(unknown message)"));
}

}  // namespace
