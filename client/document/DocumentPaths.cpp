#include "client/document/DocumentPaths.h"

std::u16string CDocumentPaths::GetGameName() const {
    CSingleLock lock(m_Lock);
    return m_GameName;
}

void CDocumentPaths::SetGameName(const std::u16string& name) {
    CSingleLock lock(m_Lock);
    m_GameName = name;
}

QString CDocumentPaths::GetPathName() const {
    CSingleLock lock(m_Lock);
    return m_PathName;
}

void CDocumentPaths::SetPathName(const QString& path) {
    CSingleLock lock(m_Lock);
    m_PathName = path;
}

QString CDocumentPaths::LastError() const {
    CSingleLock lock(m_Lock);
    return m_LastError;
}

void CDocumentPaths::SetLastError(const QString& error) {
    CSingleLock lock(m_Lock);
    m_LastError = error;
}

QString CDocumentPaths::Beside(const QString& suffix) const {
    const QString path = GetPathName();
    const int dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.left(dot) + suffix;
}
