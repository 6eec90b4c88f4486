#pragma once
// Reports the transport delivered for a game the player had closed. The
// transport counts such a report as received and never fetches it again, so
// the import keeps a copy instead of dropping it. The copy lies among the
// game's own files ("<game>.misc/received/"): it goes with the game when the
// player deletes the game's data, into the game's archive with the rest, and
// is imported when the game is opened again. UI thread.
#include <QString>
#include <QStringList>

namespace KEPTREPORTS {

// The folder of the kept reports of the game whose document is documentPath (ends with "/").
QString FolderOf(const QString& documentPath);
// Keeps a copy of file for the game whose document is documentPath. A game
// whose document is gone (its data deleted) keeps nothing. Returns the kept
// copy; empty with why when nothing was kept.
QString Keep(const QString& documentPath, const QString& file, QString& why);
// The kept reports of the game, oldest first. Each is a temporary file that
// its import removes.
QStringList Of(const QString& documentPath);

}  // namespace KEPTREPORTS
