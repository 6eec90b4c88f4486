#pragma once
// One received message file and who sent it to whom; the constructor with a
// file classifies it by its name and first lines.
#include <QString>
#include <cstdint>

struct S_TRANSPORT_ADDRESS {
    QString Game;
    QString Race;
    QString Planet;
};

struct S_TRANSPORT_MESSAGE {
    enum Kind : int32_t {
        Unknown = 0,
        Mail = 1,
        MailFromOtherGame = 2,
        Wall = 3,
        Hypercast = 4,
        GmWall = 5,
        GmMail = 6,
        Invite = 7,
        Translation = 8,
    };
    S_TRANSPORT_ADDRESS To;
    int32_t Turn = -1;
    S_TRANSPORT_ADDRESS From;
    QString File;
    QString Id;
    int32_t Kind = Unknown;

    S_TRANSPORT_MESSAGE() = default;
    // Classifies the file at path, named id, received for game and race. A file
    // that cannot be read keeps what its name gave.
    S_TRANSPORT_MESSAGE(const QString& game, const QString& race, const QString& path, const QString& id);

    // "unknown", "mail", ... "translation"; empty for any other kind.
    static const char* KindName(int32_t kind);
};
