#pragma once
// The server information message of a game ("info%03d%03d.prv") as the player
// sees it: game, race, turn, uptime, hold date, instant mode, the weekly turn
// schedule and the game's options; or why the file could not be read. The
// window only shows; the caller applies the schedule to the game when the
// player asks for it (applyRequested). UI thread only.
#include <QDialog>

#include "client/document/ServerInfo.h"

class QPushButton;
class QTextBrowser;

class CServerInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit CServerInfoWindow(const S_SERVERINFO& info, const QString& path, QWidget* parent = nullptr);
    // The text shown (one line per field, then the schedule and the options).
    static QString Describe(const S_SERVERINFO& info, const QString& path);
    QPushButton* ApplyButton() const { return m_Apply; }
    QString Text() const;

signals:
    void applyRequested();

private:
    QTextBrowser* m_Text;
    QPushButton* m_Apply;
};
