// A client that imports one report into a game and ends: it opens the game
// (or makes it for the report), hands the report to the report import worker,
// waits for the import, closes the game and exits. Every call of the worker
// on the frame is one line on standard output, so a test can kill it at a
// chosen point of the import. Given a point to hold at, the import stops there
// (the worker waits in the line's call) until the client is killed: an import
// faster than the kill could otherwise run past the point and end first.
//
// Usage: e2e_importkill_client <games folder> <game> <race> <password> <report> [<hold>]
//   <hold>: "line:<text>" holds after the line <text>; "fill:<fraction>" after
//   the first progress step at or past that fraction of the filling's total.
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <mutex>

#include "e2e/gameloop/DocumentSide.h"

namespace {

void Line(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Where the import is held, and what of the filling was seen so far.
struct S_HOLD {
    QString line;          // hold after this line, when not empty
    double fraction = -1;  // else after this fraction of the filling, when >= 0
    bool filling = false;
    int64_t total = 0;

    bool Reached(const QString& text) {
        if (!line.isEmpty()) return text == line;
        if (fraction < 0) return false;
        if (text == QLatin1String("status 40041")) filling = true;
        if (filling && text.startsWith(QLatin1String("begin "))) total = text.mid(6).toLongLong();
        return filling && total > 0 && text.startsWith(QLatin1String("step ")) &&
               text.mid(5).toLongLong() >= int64_t(fraction * double(total));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 && args.size() != 7) {
        std::fprintf(stderr, "usage: %s <games folder> <game> <race> <password> <report> [<hold>]\n", argv[0]);
        return 2;
    }
    const QString folder = args[1], game = args[2], race = args[3], password = args[4], report = args[5];
    S_HOLD hold;
    if (args.size() == 7) {
        const QString point = args[6];
        if (point.startsWith(QLatin1String("line:")))
            hold.line = point.mid(5);
        else if (point.startsWith(QLatin1String("fill:")))
            hold.fraction = point.mid(5).toDouble();
    }
    std::mutex lines;  // the worker's lines and the program's own come from two threads
    docside::CRaceClient client(folder, [&](const QString& text) {
        std::unique_lock<std::mutex> lock(lines);
        Line(text);
        if (!hold.Reached(text)) return;
        lock.unlock();
        for (;;) ::pause();  // until killed
    });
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
