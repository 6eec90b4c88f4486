// The offscreen platform's screen is 800x800 unless told otherwise; these
// tests look at the program as it opens on a 1920x1080 screen. The platform
// reads its screens when the application is made, so the choice is made
// before main() runs.
#include <QByteArray>
#include <QtGlobal>

namespace {
struct S_WIDESCREEN {
    S_WIDESCREEN() {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (!platform.isEmpty() && platform != "offscreen") return;
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZELK_TEST_DATA "/screen_1920x1080.json");
    }
} g_wideScreen;
}  // namespace
