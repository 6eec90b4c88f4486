#pragma once
// CDocumentPaths: the game's name, the path of its document file
// ("<folder>/<name>.gds") with the folders beside it ("<name>/",
// "<name>.mail/", "<name>.misc/"), and the reason the last open or save
// failed. Any thread: each text carries its own lock.
#include <QString>
#include <string>

#include "client/foundation/ObjectLock.h"

class CDocumentPaths {
public:
    std::u16string GetGameName() const { return m_GameName.Get(); }
    void SetGameName(const std::u16string& name) { m_GameName.Set(name); }
    QString GetPathName() const { return m_PathName.Get(); }
    void SetPathName(const QString& path) { m_PathName.Set(path); }
    // The reason the last open or save failed (empty after a save that worked).
    QString LastError() const { return m_LastError.Get(); }
    void SetLastError(const QString& error) { m_LastError.Set(error); }
    // The document's folders (ending in "/"); empty while the path has no extension.
    QString GameFolder() const { return Beside(QStringLiteral("/")); }
    QString MailFolder() const { return Beside(QStringLiteral(".mail/")); }
    QString MiscFolder() const { return Beside(QStringLiteral(".misc/")); }

private:
    QString Beside(const QString& suffix) const;

    CLockedValue<std::u16string> m_GameName;
    CSyncString m_PathName;
    CSyncString m_LastError;
};
