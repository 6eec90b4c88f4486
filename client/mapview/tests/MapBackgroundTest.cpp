/*
 * Checks how the picture behind the map is chosen, faded and placed. Two records go into the
 * loader, the game's and the program's, and the game's own flag says which of them counts. The
 * chosen record's file is then loaded and its alpha scaled by an opacity in percent, and a null
 * image stands for no picture.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "client/mapview/MapBackground.h"

TEST(MapBackground, OpacityScalesEveryPixelsAlphaOnceAndKeepsItsColour) {
    struct Case {
        int opacity;
        int alpha, expected;
    };
    // The alpha is scaled and rounded to the nearest whole: 255 at 40 percent is 102, 3 at 50
    // percent is 1.5 and gives 2, and 128 at 40 percent is 51.2 and gives 51. An opacity of 150
    // counts as 100.
    const Case cases[] = {{40, 255, 102}, {100, 255, 255}, {0, 255, 0}, {50, 3, 2}, {40, 128, 51}, {150, 200, 200}};
    for (const Case& c : cases) {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(10, 20, 30, c.alpha));
        image.setPixel(1, 0, qRgba(200, 100, 50, c.alpha));
        ApplyBackgroundOpacity(image, c.opacity);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), c.expected) << c.opacity << " " << c.alpha;
        EXPECT_EQ(qRed(image.pixel(1, 0)), 200);
        EXPECT_EQ(qGreen(image.pixel(1, 0)), 100);
        EXPECT_EQ(qBlue(image.pixel(1, 0)), 50);
    }
}

TEST(MapBackground, TheGameOrTheProgramRecordDecidesAndABadFileGivesNoPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own.png")), program = dir.filePath(QStringLiteral("app.png"));
    QImage a(4, 4, QImage::Format_ARGB32), b(8, 8, QImage::Format_ARGB32);
    a.fill(Qt::green);
    b.fill(Qt::blue);
    ASSERT_TRUE(a.save(own));
    ASSERT_TRUE(b.save(program));
    S_BACKGROUNDIMAGE game, application;
    game.enabled = true;
    game.useDefault = false;
    game.fileName = own.toStdU16String();
    game.position[0] = 2;
    game.position[3] = 5;
    application.enabled = true;
    application.useDefault = false;
    application.fileName = program.toStdU16String();

    S_MAPBACKGROUND shown = LoadMapBackground(game, application);
    ASSERT_FALSE(shown.image.isNull());
    EXPECT_EQ(shown.image.size(), QSize(4, 4));
    EXPECT_EQ(qAlpha(shown.image.pixel(0, 0)), 102);  // the default opacity of 40
    // Only the first and last values were set above; 1 and 0 are the record's defaults.
    EXPECT_EQ(shown.placement, (std::array<float, 4>{2, 1, 0, 5}));
    // Asked for the program's record: its picture, even though the game's own is on.
    game.useDefault = true;
    EXPECT_EQ(LoadMapBackground(game, application).image.size(), QSize(8, 8));
    // Off, or a file that is no picture: nothing behind the map.
    application.enabled = false;
    EXPECT_TRUE(LoadMapBackground(game, application).image.isNull());
    // The game's record is still enabled, so only the missing file can empty the picture here.
    game.useDefault = false;
    game.fileName = dir.filePath(QStringLiteral("missing.png")).toStdU16String();
    EXPECT_TRUE(LoadMapBackground(game, application).image.isNull());
}
