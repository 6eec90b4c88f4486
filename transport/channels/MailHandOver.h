#pragma once
// Hands one received mail file to the client: its attached files to import
// (ZIP archives through the capped intake), or its single text as a message
// for the mail box. Shared by the POP3 and the mail-folder channels.
#include <QString>

struct SHandOver {
    bool recognised = false;  // the subject named a game mail
    int handed = 0;           // files passed on
    bool failed = false;      // a file could not be written or an archive was refused
    int damaged = 0;          // attachments not passed on: their base64 text is damaged
};

// The caller records the mail as soon as this returns without failure.
SHandOver HandOverMail(const QString& mailPath);
