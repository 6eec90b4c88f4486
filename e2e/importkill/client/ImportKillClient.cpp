// A client that imports one report into a game and ends: it opens the game
// (or makes it for the report), hands the report to the report import worker,
// waits for the import, closes the game and exits. Every call of the worker
// on the frame is one line on standard output, so a test can kill it at a
// chosen point of the import.
//
// Usage: e2e_importkill_client <games folder> <game> <race> <password> <report>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "e2e/gameloop/DocumentSide.h"

namespace {
void Line(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s <games folder> <game> <race> <password> <report>\n", argv[0]);
        return 2;
    }
    const QString folder = args[1], game = args[2], race = args[3], password = args[4], report = args[5];
    docside::CRaceClient client(folder, Line);
    const bool opened =
        QFileInfo::exists(client.GamePath(game)) ? client.Open(game) : client.NewGame(game, race, password);
    if (!opened) {
        Line(QStringLiteral("! the game %1 did not open\n").arg(game) + client.Log());
        return 1;
    }
    Line(QStringLiteral("opened"));
    client.Receive(report);
    const bool imported = client.WaitForImports(1, 300000);
    client.Close();
    Line(QStringLiteral("closed"));
    if (client.DuplicateQuestions() != 0) Line(QStringLiteral("asked: a duplicate"));
    return imported ? 0 : 1;
}
