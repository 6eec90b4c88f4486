// PX, the race database browser: its settings live in the profile
// "PlomwickExplorer" of the maker's folder; the window comes back as it was closed.
#include <QApplication>

#include "platform/Profile.h"
#include "racebrowser/PXMainFrame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PX"));
    CProfile profile(QStringLiteral("PlomwickExplorer"));
    CMainFrame frame(profile);
    frame.ShowAsStored();
    return app.exec();
}
