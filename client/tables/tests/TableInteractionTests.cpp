// The table view's drags and widths, offscreen: dragging marked rows out of a
// view (what the drag carries, and how a window of the program routes a drop
// to the source view), the binary form of the dragged rows, a column group
// dragged as one block, automatic column widths, marked rows that keep their
// own colours across a refill, and the damages view following a mode change.
#include <QDrag>
#include <QDragMoveEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include "client/script/TableCatalog.h"
#include "client/tables/TablesContainer.h"
#include "client/tables/sections/BombingsView.h"
#include "client/tables/sections/DamagesView.h"
#include "client/tables/tests/TableTestFixture.h"
#include "client/widgets/WindowContext.h"

using namespace TABLE_RASTERIZATOR;
using namespace tabletest;

namespace {

constexpr int32_t kTable = 9801, kGrouped = 9802, kWidths = 9803, kOther = 9804;

QPoint RowPoint(CTableView& view, int visibleIndex, int x = 30) {
    const QRect rows = view.RowsRect();
    return QPoint(x, rows.top() + visibleIndex * view.RowHeight() + view.RowHeight() / 2);
}

// Rows that carry their names as the fill routines give them.
void NameRows(CTableView& view) {
    for (const TableRow& r : view.State().Rows()) r->m_appendix = r->m_cells[0].m_text;
}

// A view whose rows can be dragged; the drag loop is replaced by a copy of what it would carry.
class CDraggingView : public CTableView {
public:
    using CTableView::CTableView;
    QByteArray carried;
    QString text;
    CTableView* source = nullptr;
    int drags = 0;
    std::function<int(QWidget*)> answer;  // what a drop on a window does; the base when empty
    std::vector<std::pair<QWidget*, S_MARKEDROWS>> drops;

protected:
    bool CanDragRows() const override { return true; }
    Qt::DropAction ExecRowDrag(QDrag* drag) override {
        ++drags;
        const auto* mime = qobject_cast<const CMarkedRowsMime*>(drag->mimeData());
        carried = drag->mimeData()->data(QString::fromLatin1(kMarkedRowsMimeType));
        text = drag->mimeData()->text();
        source = mime ? mime->Source() : nullptr;
        return Qt::IgnoreAction;
    }
    int QueryDropTarget(QWidget* target, const QPoint& globalPos) override {
        return answer ? answer(target) : CTableView::QueryDropTarget(target, globalPos);
    }
    void DropRows(QWidget* target, const S_MARKEDROWS& rows) override { drops.emplace_back(target, rows); }
};

class TableInteractionTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    // Where the test's views keep their state.
    CWindowContexts contexts;
    // The open views the test's views follow, with their display options.
    CTableViews views;
    void SetUp() override {
        App();
        MakeTable(catalog, kTable);
        MakeTable(catalog, kOther);
    }
};

TEST_F(TableInteractionTest, DraggingMarkedRowsCarriesTheirLinksAndNames) {
    CDraggingView view(catalog, kTable, Rows());
    view.resize(240, 200);
    Wire(view, contexts);
    RefillInLine(view);
    NameRows(view);
    Mouse(&view, QEvent::MouseButtonPress, RowPoint(view, 1), Qt::LeftButton);
    Mouse(&view, QEvent::MouseButtonRelease, RowPoint(view, 1), Qt::NoButton);
    Mouse(&view, QEvent::MouseButtonPress, RowPoint(view, 3), Qt::LeftButton, Qt::ControlModifier);
    Mouse(&view, QEvent::MouseButtonRelease, RowPoint(view, 3), Qt::NoButton, Qt::ControlModifier);
    ASSERT_EQ(view.State().MarkedCount(), 2);

    // A press on a marked row waits; a move under 3 pixels starts nothing.
    Mouse(&view, QEvent::MouseButtonPress, RowPoint(view, 3), Qt::LeftButton);
    EXPECT_EQ(view.Input().MouseMode(), CTableViewInput::MM_ROW_PRESSED);
    Mouse(&view, QEvent::MouseMove, RowPoint(view, 3) + QPoint(2, 0), Qt::LeftButton);
    EXPECT_EQ(view.drags, 0);
    Mouse(&view, QEvent::MouseMove, RowPoint(view, 3) + QPoint(0, 4), Qt::LeftButton);
    ASSERT_EQ(view.drags, 1);

    const auto decoded = DecodeMarkedRows(view.carried);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->key == view.State().TableData()->key);
    const std::vector<S_NAMEDLINK> expected{{S_STORAGELINK(1, 0), u"Beta"}, {S_STORAGELINK(3, 0), u"Delta"}};
    EXPECT_EQ(decoded->rows, expected);
    EXPECT_EQ(view.text, QStringLiteral("Beta\nDelta"));
    EXPECT_EQ(view.source, &view);
    EXPECT_EQ(view.DragRecord().rows, expected);
    // The dragged rows lose their marks; the drag is over when its loop returns.
    EXPECT_EQ(view.State().MarkedCount(), 0);
    EXPECT_EQ(view.CurrentRow(), -1);
    EXPECT_EQ(view.Input().MouseMode(), CTableViewInput::MM_IDLE);
    Mouse(&view, QEvent::MouseButtonRelease, RowPoint(view, 3), Qt::NoButton);
    EXPECT_EQ(view.State().MarkedCount(), 0);
}

TEST_F(TableInteractionTest, APressOnAMarkedRowThatDoesNotBecomeADragMarksThatRowAlone) {
    CDraggingView dragging(catalog, kTable, Rows());
    CTableView plain(catalog, kTable, Rows());
    for (CTableView* v : {static_cast<CTableView*>(&dragging), &plain}) {
        v->resize(240, 200);
        Wire(*v, contexts);
        RefillInLine(*v);
        v->SelectAll();
        Mouse(v, QEvent::MouseButtonPress, RowPoint(*v, 2), Qt::LeftButton);
        Mouse(v, QEvent::MouseButtonRelease, RowPoint(*v, 2), Qt::NoButton);
        EXPECT_EQ(v->State().MarkedCount(), 1);
        EXPECT_TRUE(v->State().Rows()[2]->m_selected);
    }
    EXPECT_EQ(dragging.drags, 0);
}

TEST(MarkedRowsForm, RoundTripsAndRefusesDamagedBytes) {
    S_MARKEDROWS rows;
    rows.key = S_GAMEKEY(12, 3, u"Борг");
    rows.rows = {{S_STORAGELINK(7, 2), u"CAP"}, {S_STORAGELINK(-1, 0), u""}, {S_STORAGELINK(70000, 65535), u"a\nb"}};
    const QByteArray bytes = EncodeMarkedRows(rows);
    const auto back = DecodeMarkedRows(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->key == rows.key);
    EXPECT_EQ(back->key.raceName, rows.key.raceName);
    EXPECT_EQ(back->rows, rows.rows);
    EXPECT_TRUE(DecodeMarkedRows(EncodeMarkedRows(S_MARKEDROWS{}))->rows.empty());

    QByteArray otherVersion = bytes, longer = bytes + QByteArray(1, '\0'), hugeCount = bytes;
    otherVersion[0] = 2;
    // The row count stands after version (1), turn and revision (4) and the race name (4 + 2 * 4).
    const int countAt = 1 + 4 + 4 + 2 * 4;
    hugeCount[countAt + 3] = char(0x7F);
    QByteArray hugeName = bytes;
    hugeName[5 + 3] = char(0x7F);
    const std::pair<const char*, QByteArray> damaged[] = {
        {"empty", QByteArray()},        {"another version", otherVersion}, {"cut short", bytes.left(bytes.size() - 1)},
        {"bytes left", longer},         {"count too large", hugeCount},    {"name too long", hugeName},
        {"header only", bytes.left(5)},
    };
    for (const auto& [what, data] : damaged) EXPECT_FALSE(DecodeMarkedRows(data).has_value()) << what;
}

TEST_F(TableInteractionTest, DropsOnWindowsOfTheProgramAreDecidedByTheSourceView) {
    CStringTable::Set(kTable, "Rows");
    CStringTable::Set(kOther, "Other");
    QWidget window;
    window.resize(400, 300);
    auto* source = new CDraggingView(catalog, kTable, Rows(), &window);
    source->setGeometry(0, 0, 400, 100);
    Wire(*source, contexts);
    RefillInLine(*source);
    NameRows(*source);
    auto* container = new CViewTablesContainer(&window);
    container->setGeometry(0, 100, 400, 200);
    container->AddView(kTable, [this](int id, QWidget* parent) { return new CTableView(catalog, id, Rows(), parent); });
    container->AddView(kOther, [this](int id, QWidget* parent) { return new CTableView(catalog, id, Rows(), parent); });
    container->SelectView(0);
    window.show();
    Mouse(source, QEvent::MouseButtonPress, RowPoint(*source, 0), Qt::LeftButton);  // marks Alpha
    Mouse(source, QEvent::MouseButtonRelease, RowPoint(*source, 0), Qt::NoButton);
    Mouse(source, QEvent::MouseButtonPress, RowPoint(*source, 0), Qt::LeftButton);
    Mouse(source, QEvent::MouseMove, RowPoint(*source, 0) + QPoint(6, 0), Qt::LeftButton);
    ASSERT_EQ(source->drags, 1);
    const S_MARKEDROWS record = source->DragRecord();
    CMarkedRowsMime mime(record, source);

    // What a window's drag handlers do with the events of a drag (the drag loop itself needs a display).
    auto dragTo = [&](QWidget* target, QPoint at, QEvent::Type type) {
        if (type == QEvent::Drop) {
            QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            EXPECT_TRUE(CTableView::RouteRowsDrag(target, &e));
            return e.isAccepted();
        }
        QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier, type);
        EXPECT_TRUE(CTableView::RouteRowsDrag(target, &e));
        return e.isAccepted();
    };
    // The base answers: nothing over the view itself, refused over another window.
    auto* other = container->View(0);
    EXPECT_FALSE(dragTo(source, QPoint(50, 50), QEvent::DragMove));
    EXPECT_FALSE(dragTo(other, QPoint(50, 50), QEvent::DragMove));
    EXPECT_FALSE(dragTo(other, QPoint(50, 50), QEvent::Drop));

    // Over the container's tabs the tab under the rows is chosen; the container takes no rows.
    const QRect second = [&] {
        const CTabRowLayout& l = container->Layout();
        const int left = l.FirstTabLeft() + l.tabWidths[0];
        return QRect(left, container->height() - l.h, l.tabWidths[1], l.h);
    }();
    EXPECT_FALSE(dragTo(container, second.center(), QEvent::DragMove));
    QCoreApplication::processEvents();
    EXPECT_EQ(container->Current(), 1);
    EXPECT_FALSE(dragTo(container, second.center(), QEvent::Drop));
    EXPECT_TRUE(source->drops.empty());

    // A view that takes rows on some window: dropped there, with a copy of the dragged rows.
    source->answer = [&](QWidget* target) {
        return target == other ? CTableView::DROP_ON_RELEASE : CTableView::DROP_REFUSED;
    };
    EXPECT_TRUE(dragTo(other, QPoint(40, 40), QEvent::DragMove));
    EXPECT_TRUE(source->drops.empty());
    EXPECT_TRUE(dragTo(other, QPoint(40, 40), QEvent::Drop));
    ASSERT_EQ(source->drops.size(), 1u);
    EXPECT_EQ(source->drops[0].first, other);
    EXPECT_EQ(source->drops[0].second.rows, (std::vector<S_NAMEDLINK>{{S_STORAGELINK(0, 0), u"Alpha"}}));
    // Plain text from another program is no rows of ours: the window leaves it alone.
    QMimeData plain;
    plain.setText(QStringLiteral("Alpha"));
    QDropEvent foreign(QPointF(40, 40), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(CTableView::RouteRowsDrag(other, &foreign));
}

// A | Cargo: B C | D
void MakeGroupedTable(CTableCatalog& catalog) {
    CStringTable::Set(9811, "A");
    CStringTable::Set(9812, "B");
    CStringTable::Set(9813, "C");
    CStringTable::Set(9814, "D");
    CStringTable::Set(9815, "Cargo");
    CTableHeader h;
    h.SetColumn(0, S_BUILTINCOLUMN{9811, 0, 0, 0, 0, 0, 60});
    h.SetColumn(1, S_BUILTINCOLUMN{9812, 9815, 0, 0, 0, 0, 50});
    h.SetColumn(2, S_BUILTINCOLUMN{9813, 9815, 0, 0, 0, 0, 40});
    h.SetColumn(3, S_BUILTINCOLUMN{9814, 0, 0, 0, 0, 0, 70});
    h.Rebuild();
    catalog.SetHeader(kGrouped, h);
}

std::vector<QString> ColumnNames(CTableCatalog& catalog, int32_t table) {
    std::vector<QString> names;
    for (const auto& c : catalog.Header(table).m_columns) names.push_back(c.m_name);
    return names;
}

TEST_F(TableInteractionTest, AGroupCaptionDragMovesTheWholeGroup) {
    MakeGroupedTable(catalog);
    CTableView a(catalog, kGrouped, TABLE_RASTERIZATOR::FillRoutine()),
        b(catalog, kGrouped, TABLE_RASTERIZATOR::FillRoutine());
    for (CTableView* v : {&a, &b}) {
        v->resize(300, 150);
        v->SetTableViews(&views);
    }
    const QPoint group(a.Layout().CaptionRect(1).left() + 20, 3);  // the group row over B
    // Dropped inside the group or just after it: nothing moves.
    Mouse(&a, QEvent::MouseButtonPress, group, Qt::LeftButton);
    EXPECT_EQ(a.Input().MouseMode(), CTableViewInput::MM_GROUP_PRESSED);
    Mouse(&a, QEvent::MouseMove, QPoint(a.Layout().CaptionRect(2).right() - 3, 3), Qt::LeftButton);
    EXPECT_EQ(a.Input().MouseMode(), CTableViewInput::MM_DRAG_GROUP);
    Mouse(&a, QEvent::MouseButtonRelease, QPoint(a.Layout().CaptionRect(2).right() - 3, 3), Qt::NoButton);
    EXPECT_EQ(ColumnNames(catalog, kGrouped), (std::vector<QString>{"A", "B", "C", "D"}));

    // Onto the right half of D: the group moves behind it, B and C together.
    Mouse(&a, QEvent::MouseButtonPress, group, Qt::LeftButton);
    const QPoint end(a.Layout().CaptionRect(3).right() - 5, 3);
    Mouse(&a, QEvent::MouseMove, end, Qt::LeftButton);
    QImage picture = a.grab().toImage();
    picture.save(QStringLiteral(ZELK_BINARY_DIR "/group-drag.png"));
    Mouse(&a, QEvent::MouseButtonRelease, end, Qt::NoButton);
    EXPECT_EQ(ColumnNames(catalog, kGrouped), (std::vector<QString>{"A", "D", "B", "C"}));
    // Each view's widths moved with its columns; the other view of the table follows.
    for (CTableView* v : {&a, &b}) {
        EXPECT_EQ(v->Layout().CaptionRect(1).width(), 70);
        EXPECT_EQ(v->Layout().CaptionRect(2).width(), 50);
        EXPECT_EQ(v->Layout().CaptionRect(3).width(), 40);
    }
    // Back before A: the block comes first.
    Mouse(&a, QEvent::MouseButtonPress, QPoint(a.Layout().CaptionRect(2).left() + 10, 3), Qt::LeftButton);
    Mouse(&a, QEvent::MouseMove, QPoint(CTableColumnLayout::kMarginWidth + 4, 3), Qt::LeftButton);
    Mouse(&a, QEvent::MouseButtonRelease, QPoint(CTableColumnLayout::kMarginWidth + 4, 3), Qt::NoButton);
    EXPECT_EQ(ColumnNames(catalog, kGrouped), (std::vector<QString>{"B", "C", "A", "D"}));
}

// Name (not fixed, 20 px), Note (fixed, 30 px), Flag (check cells, 14 px stored).
void MakeWidthsTable(CTableCatalog& catalog) {
    CStringTable::Set(9821, "Name");
    CStringTable::Set(9822, "Note");
    CStringTable::Set(9823, "Flag");
    CTableHeader h;
    h.SetColumn(0, S_BUILTINCOLUMN{9821, 0, 0, 0, 0, 0, 20});
    h.SetColumn(1, S_BUILTINCOLUMN{9822, 0, 1, 0, 0, 0, 30});
    h.SetColumn(2, S_BUILTINCOLUMN{9823, 0, 0, 0, 3, 0, 14});
    h.Rebuild();
    catalog.SetHeader(kWidths, h);
}

// Twenty rows; row 0 has a long name, the others short ones.
TABLE_RASTERIZATOR::FillRoutine NamedRows() {
    return [](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        ctx.SetGameKey(params);
        for (int i = 0; i < 20; ++i) {
            TableRow r;
            r.CreateNew();
            r->page = i;
            r->GetCell(0).SetText(i == 0 ? u"A rather long planet name" : u"P" + QString::number(i).toStdU16String());
            r->GetCell(1).SetText(u"a note wider than thirty pixels");
            r->GetCell(2).SetInt(i % 2);
            ctx.AddItem(r);
        }
    };
}

int HeavyWidth(const QString& text) {
    QFont f = MakeProgramFont(S_FONTSETTING{9, u"DejaVu Sans", false, false});
    f.setWeight(QFont::DemiBold);
    return QFontMetrics(f).horizontalAdvance(text);
}

TEST_F(TableInteractionTest, ColumnsFitTheShownTextsAndFollowThemWithAutomaticWidths) {
    MakeWidthsTable(catalog);
    CTableView view(catalog, kWidths, NamedRows());
    view.resize(300, 150);
    Wire(view, contexts, views);
    RefillInLine(view);
    view.OnFrameActivated(true);  // its frame became active: the widths fit the rows on screen
    const int longest = HeavyWidth(QStringLiteral("A rather long planet name")) + 10;
    // Without automatic widths the columns only grow; fixed and check columns keep their widths.
    EXPECT_EQ(view.Layout().ColumnWidth(0), longest);
    EXPECT_EQ(view.Layout().ColumnWidth(1), 30);
    EXPECT_EQ(view.Layout().ColumnWidth(2), 14);
    view.ScrollToRow(10);
    ViewPassInLine(view);
    EXPECT_EQ(view.Layout().ColumnWidth(0), longest);

    // With them the column follows what is on screen after the next view pass.
    views.SetDisplayOptions({true, false, &TableDisplay()});
    ViewPassInLine(view);
    const int shortest = HeavyWidth(QStringLiteral("P19")) + 10;
    EXPECT_GE(view.Layout().ColumnWidth(0), shortest);
    EXPECT_LT(view.Layout().ColumnWidth(0), longest);
    EXPECT_EQ(view.Layout().ColumnWidth(1), 30);
    EXPECT_EQ(view.Layout().ColumnWidth(2), 14);
    view.ScrollToRow(0);
    EXPECT_EQ(view.Layout().ColumnWidth(0), longest);
    // The stored widths stay as they were.
    EXPECT_EQ(catalog.Header(kWidths).m_columns[0].m_width, 20);
}

TEST_F(TableInteractionTest, AViewJoiningOpenViewsWithAutomaticWidthsShowsItsCaptionsWhole) {
    MakeWidthsTable(catalog);
    views.SetDisplayOptions({true, false, &TableDisplay()});
    CTableView view(catalog, kWidths, NamedRows());
    view.resize(300, 150);
    EXPECT_EQ(view.Layout().ColumnWidth(0), 20) << "alone, the view shows the default options";
    view.SetTableViews(&views);
    EXPECT_GE(view.Layout().ColumnWidth(0),
              QFontMetrics(TableViewFont(views.DisplayOptions().display, FONT_TABLE_HEADER))
                  .horizontalAdvance(QStringLiteral("Name")));
    EXPECT_EQ(view.Layout().ColumnWidth(1), 30) << "a fixed column keeps its width";
}

TEST_F(TableInteractionTest, MarkedRowsKeepTheirOwnColourAcrossARefillWhenAsked) {
    const COLORREF green = 0x0000C000;  // 0x00BBGGRR
    auto fill = [green](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess* d) {
        Rows(2)(ctx, params, d);
        for (const TableRow& r : ctx.Output()->rows) {
            r->flag = 1;
            r->values[0] = green;
        }
    };
    CTableView view(catalog, kTable, fill);
    view.State().SetKeepsMarks(true);
    view.SetGroupingRowShown(false);
    view.resize(200, 120);
    Wire(view, contexts, views);
    RefillInLine(view);
    view.SelectRow(0);
    auto greenPixels = [&] {
        const QImage image = view.grab().toImage();
        const QRect band(view.RowsRect().left(), view.RowsRect().top(), view.RowsRect().width(), view.RowHeight());
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.green() > 120 && c.red() < 90 && c.blue() < 90) ++n;
            }
        return n;
    };
    EXPECT_EQ(greenPixels(), 0);  // the marked row's text is the marked colour
    views.SetDisplayOptions({false, true, &TableDisplay()});
    const int kept = greenPixels();
    EXPECT_GT(kept, 5);
    view.grab().save(QStringLiteral(ZELK_BINARY_DIR "/keep-row-colours.png"));
    RefillInLine(view);
    ASSERT_TRUE(view.State().Rows()[0]->m_selected);
    EXPECT_EQ(greenPixels(), kept);
}

TEST_F(TableInteractionTest, TheDamagesViewsOfTheTableTakeAModeChangeAndRefill) {
    QWidget document;
    auto* damages = new CDamagesView(catalog, &document);
    auto* elsewhere = new CDamagesView(catalog, &document, kOther);
    auto* bombings = new CBombingsView(catalog, &document);
    CDamagesView outside(catalog);  // a view of another document
    std::map<CTableView*, int> refills;
    for (CTableView* v : {static_cast<CTableView*>(damages), static_cast<CTableView*>(elsewhere),
                          static_cast<CTableView*>(bombings), static_cast<CTableView*>(&outside)})
        v->SetRefillRequest([&refills](CTableView& v) { ++refills[&v]; });
    AUTO::CSmartPtr<IBaseViewMode> mode;
    mode.Attach(new S_DEFAULTMODE);
    const AUTO::CSmartPtr<IBaseViewMode> before = bombings->State().Mode();

    CTableView::SendModeChange(&document, CDamagesTable::kTableId, mode);
    EXPECT_TRUE(damages->State().Mode() == mode);
    EXPECT_EQ(refills[damages], 1);
    EXPECT_FALSE(elsewhere->State().Mode() == mode);
    EXPECT_FALSE(outside.State().Mode() == mode);
    EXPECT_TRUE(bombings->State().Mode() == before);
    EXPECT_EQ(refills[elsewhere] + refills[bombings] + refills[&outside], 0);
    // A null record changes nothing.
    CTableView::SendModeChange(&document, CDamagesTable::kTableId, AUTO::CSmartPtr<IBaseViewMode>());
    EXPECT_TRUE(damages->State().Mode() == mode);
    EXPECT_EQ(refills[damages], 1);
}

}  // namespace
