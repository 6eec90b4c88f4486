#pragma once
// The chat window as the program tests reach it: opened by its command, and
// the chat settings a user would set in the options written before a start.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "platform/Profile.h"

// Triggers the chat command; the chat window when it is shown after it.
inline QMainWindow* OpenChatWindow(CZELKApp& app) {
    app.MainFrame()->UpdateCommands();
    QAction* action = app.MainFrame()->Action(GAMECMD::Chat);
    if (!action || !action->isEnabled()) return nullptr;
    action->trigger();
    QMainWindow* chat = ChatWindow();
    return chat && chat->isVisible() ? chat : nullptr;
}

// One chat account of a race in a game on the chat server.
struct S_TESTCHATACCOUNT {
    QString game, race, password;
};

// The chat on, one server signed "home" and, when given, one account on it.
inline void WriteChatSettings(const QString& profilePath, const QString& host, int port,
                              const S_TESTCHATACCOUNT* account = nullptr) {
    QDir().mkpath(QFileInfo(profilePath).absolutePath());
    auto profile = CProfile::FromFile(profilePath);
    const QString chat = QStringLiteral("Transport\\Chat");
    profile->WriteInt(chat, QStringLiteral("EnableChatSystem"), 1);
    profile->WriteInt(chat, QStringLiteral("Count"), 1);
    const QString server = chat + QStringLiteral("\\0");
    profile->WriteString(server, QStringLiteral("Server"), host);
    profile->WriteString(server, QStringLiteral("Signature"), QStringLiteral("home"));
    profile->WriteInt(server, QStringLiteral("Port"), port);
    if (account) {
        profile->WriteInt(chat, QStringLiteral("Count2"), 1);
        const QString entry = chat + QStringLiteral("\\r_0");
        profile->WriteString(entry, QString(), QStringLiteral("home"));
        profile->WriteString(entry, QStringLiteral("Game"), account->game);
        profile->WriteString(entry, QStringLiteral("Signature"), QStringLiteral("home"));
        profile->WriteString(entry, QStringLiteral("Race"), account->race);
        profile->WriteString(entry, QStringLiteral("Password"), account->password);
    }
    profile->Sync();
}
