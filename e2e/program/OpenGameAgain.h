#pragma once
// Opening a game the test just closed, as the user does: while an import still
// holds the closed game's document, the program opens the game once the import
// lets go of it (it says so), so the test waits for the game to be open.
#include <QFileInfo>
#include <QMdiArea>
#include <QString>

#include "client/program/GameWindows.h"
#include "testsupport/Wait.h"

inline bool OpenGameAgain(CGameWindows& games, const QString& path, QMdiArea* area) {
    if (games.OpenGame(path, area)) return true;
    if (!games.LastOpenError().contains(QStringLiteral("opens when the import ends"))) return false;
    const QString game = QFileInfo(path).completeBaseName().toLower();
    return WaitUntil([&] { return games.IsGameOpen(game); }, 30000);
}
