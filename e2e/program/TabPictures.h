#pragma once
// The tables of a game as the program shows them: the planets in the planets
// frame, the groups, ship types and races each in a window of its own (opened
// when missing). ExpectTabPictures grabs the main window once with each of
// them active (scripts/screens.sh collects the pictures) and fails a picture
// that looks blank: fewer than 16 colours on a coarse grid.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <set>

#include "client/objectviews/windows/PlanetsFrame.h"
#include "client/objectviews/windows/RacesFrame.h"
#include "client/objectviews/windows/RacesView.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ViewIds.h"
#include "client/tables/TableView.h"
#include "client/widgets/tests/TestApp.h"

// The view ids of the four tables, in the order the tests number them.
inline const int kTableWindows[] = {VIEWID::Planets, VIEWID::Groups, VIEWID::ShipTypes, VIEWID::Races};

// The table view of the game's window number index (see kTableWindows); opened when missing.
inline CTableView* GameTable(CGameWindows& games, const QString& game, int index, bool open = true) {
    CGameWindowHost* host = games.Host(game);
    if (!host) return nullptr;
    const int viewId = kTableWindows[index];
    QWidget* content = open ? host->ShowView(viewId) : host->FindView(viewId);
    if (auto* frame = qobject_cast<CPlanetsFrame*>(content)) return frame->Planets();
    if (auto* frame = qobject_cast<CRacesFrame*>(content)) return frame->Races();
    return qobject_cast<CTableView*>(content);
}

// Grabs the window into <picture>.png and fails when the picture looks blank.
inline void ExpectPicture(QWidget& window, const QString& picture) {
    const QImage image(GrabToPng(window, picture));
    ASSERT_FALSE(image.isNull()) << picture.toStdString();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 16; x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 16u) << picture.toStdString() << " looks blank";
}

inline void ExpectTabPictures(CGameWindows& games, QWidget& frame, const QString& game, const QString& name,
                              int tabs = 4, int settleMs = 0) {
    for (int i = 0; i < tabs; ++i) {
        ASSERT_NE(GameTable(games, game, i), nullptr) << i;
        if (settleMs) QTest::qWait(settleMs);
        ExpectPicture(frame, i ? QStringLiteral("%1_tab%2").arg(name).arg(i) : name);
    }
}
