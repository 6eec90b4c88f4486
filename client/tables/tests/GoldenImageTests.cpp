// Pictures of the table view (offscreen, DejaVu Sans) compared with the
// images in tests/data: zebra rows, marked rows, a cell with its own colour,
// the totals row, the red and blue sort arrows, and check cells (none drawn
// in a column narrower than 16 pixels). ZELK_UPDATE_GOLDEN=1 writes the
// images anew (look at them before committing).
#include <QDir>
#include <QImage>

#include "client/script/TableCatalog.h"
#include "client/tables/tests/TableTestFixture.h"

using namespace TABLE_RASTERIZATOR;
using namespace tabletest;

namespace {

constexpr int32_t kTable = 9773, kChecks = 9774;

// Pixels whose colour differs by more than a little; font rasterising may move a few.
int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 40 || std::abs(p.green() - q.green()) > 40 ||
                std::abs(p.blue() - q.blue()) > 40)
                ++different;
        }
    return different;
}

void CompareWithGolden(const QImage& image, const QString& name) {
    const QString path = QStringLiteral(ZELK_TEST_DATA "/") + name;
    if (qEnvironmentVariableIntValue("ZELK_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QStringLiteral(ZELK_TEST_DATA));
        ASSERT_TRUE(image.save(path));
        return;
    }
    image.save(QStringLiteral(ZELK_BINARY_DIR "/") + name);  // to look at when the comparison fails
    const QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << "missing " << path.toStdString();
    const QImage a = image.convertToFormat(QImage::Format_RGB32), b = golden.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_LE(DifferentPixels(a, b), a.width() * a.height() / 200) << name.toStdString();
}

class GoldenImageTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void SetUp() override { App(); }
};

TEST_F(GoldenImageTest, ZebraMarkedAndOwnColourRowsWithTheSortArrows) {
    MakeTable(catalog, kTable);
    CTableView view(catalog, kTable, Rows());
    view.SetGroupingRowShown(false);
    view.resize(260, 200);
    Wire(view);
    RefillInLine(view);
    view.State().AdoptSort(1, 1, 0, 0);  // Mass larger first (red, down), Name smaller first (blue, up)
    ViewPassInLine(view);
    view.State().SetMark(1, true);
    view.State().SetMark(2, true);
    const QImage image = view.grab().toImage();
    CompareWithGolden(image, QStringLiteral("table_rows.png"));

    // The colours that matter, exactly: marked rows use colour 10, a cell's own colour wins,
    // odd rows colour 9, even rows colour 8.
    const QRect rows = view.RowsRect();
    const int rh = view.RowHeight();
    auto at = [&](int x, int row) { return image.pixelColor(x, rows.top() + row * rh + rh - 4); };
    const QColor selected = ColorFromRef(TableDisplay().colors.Screen(COLOR_TABLE_SELECTED));
    EXPECT_EQ(at(rows.left() + 80, 1), selected);
    EXPECT_EQ(at(rows.left() + 80, 2), selected);
    EXPECT_EQ(at(rows.left() + 80, 3), ColorFromRef(TableDisplay().colors.Screen(COLOR_TABLE_EVEN)));
    EXPECT_EQ(at(rows.left() + 80, 0), ColorFromRef(TableDisplay().colors.Screen(COLOR_TABLE_ODD)));
    // Sorted 5, 4, 3, 2, 1: Alpha (mass 1, red cell) is the last row.
    EXPECT_EQ(at(rows.left() + 150, 4), QColor(255, 0, 0));
    // The arrows: red in the Mass caption, blue in the Name caption.
    auto hasColour = [&](const QRect& r, const QColor& c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == c) return true;
        return false;
    };
    EXPECT_TRUE(hasColour(view.Layout().CaptionRect(1).adjusted(2, 2, -60, -2), QColor(255, 0, 0)));
    EXPECT_TRUE(hasColour(view.Layout().CaptionRect(0).adjusted(2, 2, -80, -2), QColor(0, 0, 255)));
    EXPECT_FALSE(hasColour(view.Layout().CaptionRect(0).adjusted(2, 2, -80, -2), QColor(255, 0, 0)));
}

TEST_F(GoldenImageTest, CheckCellsShowTheirImageOnlyWhenWideEnough) {
    CTableHeader h;
    CStringTable::Set(9785, "On");
    CStringTable::Set(9786, "x");
    h.SetColumn(0, S_BUILTINCOLUMN{9785, 0, 0, 0, 3, 0, 40});
    h.SetColumn(1, S_BUILTINCOLUMN{9786, 0, 0, 0, 3, 0, 14});
    h.Rebuild();
    {
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[kChecks] = h;
    }
    CTableView view(catalog, kChecks,
                    [](CTableFillContext& ctx, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
                        ctx.SetGameKey(params);
                        for (int i = 0; i < 3; ++i) {
                            TableRow r;
                            r.CreateNew();
                            r->page = i;
                            r->GetCell(0).SetInt(i % 2);
                            r->GetCell(1).SetInt(1);
                            ctx.AddItem(r);
                        }
                    });
    view.SetTableViews(&ViewsOfOne());
    view.SetGroupingRowShown(false);
    view.StatusBar().SetShown(false);
    view.resize(120, 120);
    RefillInLine(view);
    view.State().SetMark(2, true);
    const QImage image = view.grab().toImage();
    CompareWithGolden(image, QStringLiteral("table_checks.png"));
    // The narrow column shows the row colours only.
    const QRect rows = view.RowsRect();
    const QColor odd = ColorFromRef(TableDisplay().colors.Screen(COLOR_TABLE_ODD));
    for (int y = rows.top() + 2; y < rows.top() + view.RowHeight() - 2; ++y)
        for (int x = rows.left() + 41; x < rows.left() + 52; ++x)
            EXPECT_EQ(image.pixelColor(x, y), odd) << x << "," << y;
}

}  // namespace
