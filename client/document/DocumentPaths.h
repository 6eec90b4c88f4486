#pragma once
// CDocumentPaths: the game's name, the path of its document file
// ("<folder>/<name>.gds") with the folders beside it ("<name>/",
// "<name>.mail/", "<name>.misc/"), and the reason the last open or save
// failed. Any thread: one lock guards the three texts.
#include <QString>
#include <string>

#include "platform/CriticalSection.h"

class CDocumentPaths {
public:
    std::u16string GetGameName() const;
    void SetGameName(const std::u16string& name);
    QString GetPathName() const;
    void SetPathName(const QString& path);
    // The reason the last open or save failed (empty after a save that worked).
    QString LastError() const;
    void SetLastError(const QString& error);
    // The document's folders (ending in "/"); empty while the path has no extension.
    QString GameFolder() const { return Beside(QStringLiteral("/")); }
    QString MailFolder() const { return Beside(QStringLiteral(".mail/")); }
    QString MiscFolder() const { return Beside(QStringLiteral(".misc/")); }

private:
    QString Beside(const QString& suffix) const;

    mutable CCriticalSection m_Lock;
    std::u16string m_GameName;
    QString m_PathName;
    QString m_LastError;
};
