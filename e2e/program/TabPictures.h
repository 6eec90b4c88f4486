#pragma once
// Grabs the main window once with each tab of a game's tables window selected
// (scripts/screens.sh collects the pictures) and fails a picture that looks
// blank: fewer than 16 colours on a coarse grid.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <set>

#include "client/GameWindows.h"
#include "client/tables/TablesContainer.h"
#include "client/widgets/tests/TestApp.h"

inline void ExpectTabPictures(CGameWindows& games, QWidget& frame, const QString& game, const QString& name,
                              int tabs = 4, int settleMs = 0) {
    for (int i = 0; i < tabs; ++i) {
        games.Tables(game)->SelectView(i);
        if (settleMs) QTest::qWait(settleMs);
        const QString picture = i ? QStringLiteral("%1_tab%2").arg(name).arg(i) : name;
        const QImage image(GrabToPng(frame, picture));
        ASSERT_FALSE(image.isNull()) << picture.toStdString();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
            for (int x = 0; x < image.width() && colours.size() < 16; x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 16u) << picture.toStdString() << " looks blank";
    }
}
