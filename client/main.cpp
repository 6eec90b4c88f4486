#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZELK"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZELK"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
