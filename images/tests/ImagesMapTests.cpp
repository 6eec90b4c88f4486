/*
 * Checks the picture cache, the bitmap holder and the splash window against the real embedded
 * resources, so the generated pictures must be built in. Most tests go through CImagesMap by key;
 * where the decoded image itself is needed, they pass IdOf's result to a CExtBitmap of their own.
 * The splash test also needs a QApplication, which App() creates on first use.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <thread>

#include "images/ImagesMap.h"
#include "images/SplashWindow.h"

namespace {

// QApplication keeps references to argc and argv for its whole life, so they are static like the
// application itself. Later calls return the same object.
QApplication& App() {
    static int argc = 1;
    static char name[] = "zelkres_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct SizeCase {
    const char* key;
    int width;
    int height;
};

// The last five rows must all miss: "Peace" differs only in case, "majority" is not the spelling
// in the table, and fill_5 and rotate_16 are one past the end of their series.
TEST(ImagesMapTest, SizesOfEveryKeyAndOfUnknownKeys) {
    const SizeCase cases[] = {
        {"logo", 200, 200},        {"peace", 48, 48},         {"war", 48, 48},
        {"ally", 200, 200},        {"barbarian", 200, 200},   {"emperor", 200, 200},
        {"lostinspace", 200, 200}, {"mahority", 200, 200},    {"opposition", 200, 200},
        {"president", 200, 200},   {"splash_base", 400, 300}, {"splash_server", 400, 300},
        {"fill_0", 64, 64},        {"fill_4", 64, 64},        {"rotate_0", 64, 64},
        {"rotate_15", 64, 64},     {"Peace", 0, 0},           {"majority", 0, 0},
        {"fill_5", 0, 0},          {"rotate_16", 0, 0},       {"", 0, 0},
    };
    CImagesMap images;
    for (const auto& c : cases)
        EXPECT_EQ(images.GetSize(QString::fromLatin1(c.key)), QSize(c.width, c.height)) << c.key;
}

TEST(ImagesMapTest, MapTilesAreEightBitPaletteBitmapsAndPicturesAreJpeg) {
    CImagesMap images;
    for (const char* key : {"fill_0", "fill_2", "rotate_3"}) {
        CExtBitmap bitmap;
        const QImage* image = bitmap.Create(images.IdOf(QString::fromLatin1(key)));
        ASSERT_NE(image, nullptr) << key;
        EXPECT_EQ(image->format(), QImage::Format_Indexed8) << key;
    }
    QFile logo(QStringLiteral(":/jpgs/1007"));
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    // JPEG data starts with these three bytes and a BMP file with "BM", so this checks the stored
    // files and not just the decoded images.
    EXPECT_TRUE(logo.read(3).startsWith("\xFF\xD8\xFF"));
    QFile tile(QStringLiteral(":/jpgs/1025"));
    ASSERT_TRUE(tile.open(QIODevice::ReadOnly));
    EXPECT_EQ(tile.read(2), QByteArray("BM"));
}

// Compares a quarter turn and two fill levels, so a generator that ignored its frame or level
// would fail here.
TEST(ImagesMapTest, TilesDifferFromFrameToFrame) {
    CImagesMap images;
    CExtBitmap a, b, c;
    ASSERT_NE(a.Create(images.IdOf(QStringLiteral("rotate_0"))), nullptr);
    ASSERT_NE(b.Create(images.IdOf(QStringLiteral("rotate_4"))), nullptr);
    ASSERT_NE(c.Create(images.IdOf(QStringLiteral("fill_1"))), nullptr);
    EXPECT_NE(*a.GetBitmap(), *b.GetBitmap());
    CExtBitmap d;
    ASSERT_NE(d.Create(images.IdOf(QStringLiteral("fill_3"))), nullptr);
    EXPECT_NE(*c.GetBitmap(), *d.GetBitmap());
}

TEST(ImagesMapTest, TwoThreadsDrawingOneKeyDecodeItOnce) {
    CImagesMap images;
    // The counter covers the whole process and other tests raise it too, so only the difference
    // counts.
    const int before = CExtBitmap::DecodeCount();
    auto draw = [&images] {
        // Each thread paints on its own image; only the CImagesMap is shared. The 100 draws
        // together must cause one decode.
        QImage target(220, 220, QImage::Format_ARGB32);
        for (int i = 0; i < 50; ++i) {
            QPainter painter(&target);
            images.Draw(painter, QStringLiteral("logo"), QPoint(10, 10));
        }
    };
    std::thread first(draw), second(draw);
    first.join();
    second.join();
    EXPECT_EQ(CExtBitmap::DecodeCount() - before, 1);
}

TEST(ImagesMapTest, DrawPutsThePictureAtItsNaturalSizeAndUnknownKeysDrawNothing) {
    CImagesMap images;
    QImage target(100, 100, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    images.Draw(painter, QStringLiteral("nothing"), QPoint(0, 0));
    EXPECT_EQ(target.pixel(5, 5), qRgba(0, 0, 0, 0));
    images.Draw(painter, QStringLiteral("peace"), QPoint(10, 10));
    // Ends painting before the pixels are read.
    painter.end();
    EXPECT_EQ(qAlpha(target.pixel(10, 10)), 255);
    // A 48-pixel picture at 10 covers 10 to 57, so 57 is its last opaque pixel and 58 is still
    // transparent.
    EXPECT_EQ(qAlpha(target.pixel(57, 57)), 255);
    EXPECT_EQ(qAlpha(target.pixel(58, 58)), 0);
}

TEST(ExtBitmapTest, AnIdWithoutResourceKeepsThePresentImage) {
    CExtBitmap bitmap;
    EXPECT_EQ(bitmap.GetBitmap(), nullptr);
    ASSERT_NE(bitmap.Create(1011), nullptr);
    // No resource has this id, so Create returns null while the picture loaded above must stay.
    EXPECT_EQ(bitmap.Create(4242), nullptr);
    ASSERT_NE(bitmap.GetBitmap(), nullptr);
    EXPECT_EQ(bitmap.GetBitmap()->size(), QSize(48, 48));
}

TEST(ExtBitmapTest, CopiesShareThePictureAndOutliveTheOriginal) {
    CExtBitmap copy;
    {
        CExtBitmap original;
        ASSERT_NE(original.Create(1015), nullptr);
        copy = original;
        // Equal pointers prove that the copy shares the image instead of duplicating it.
        EXPECT_EQ(copy.GetBitmap(), original.GetBitmap());
    }
    ASSERT_NE(copy.GetBitmap(), nullptr);
    EXPECT_EQ(copy.GetBitmap()->size(), QSize(48, 48));
}

TEST(SplashTest, ShowAndHideInAnyOrderAndTheSplashPaintsItsPicture) {
    // A QWidget cannot be created before the application object exists.
    App();
    CImagesMap images;
    images.ShowSplash();  // before InitSplash: nothing
    EXPECT_EQ(images.Splash(), nullptr);
    images.InitSplash();
    ASSERT_NE(images.Splash(), nullptr);
    EXPECT_FALSE(images.Splash()->isVisible());
    images.ShowSplash();
    EXPECT_TRUE(images.Splash()->isVisible());
    EXPECT_EQ(images.Splash()->size(), QSize(400, 300));
    // grab() renders the widget through paintEvent, so this checks what the splash paints, not
    // just the picture it was given.
    const QImage shot = images.Splash()->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(400, 300));
    if (const char* dir = std::getenv("ZELK_SCREENSHOTS"))
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/splash.png"));
    // Not a flat picture: the planet is much brighter than the sky.
    EXPECT_GT(qGray(shot.pixel(250, 150)), qGray(shot.pixel(5, 5)) + 40);
    images.HideSplash();
    EXPECT_EQ(images.Splash(), nullptr);
    // Hiding again with no splash left must do nothing.
    images.HideSplash();
    EXPECT_EQ(images.Splash(), nullptr);
}

}  // namespace
