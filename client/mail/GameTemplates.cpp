/*
 * Keeps one live template store per game and ties the file on disk to the copy the document saves.
 * The registry holds weak pointers, so the last holder to let go destroys the store, and its
 * destructor commits pending edits; the document must outlive that moment. Commit writes the file
 * first, then hands the document the bytes read back from disk.
 */
#include "client/mail/GameTemplates.h"

#include <QDir>
#include <QFile>
#include <map>

#include "client/document/DocumentPaths.h"
#include "client/document/DocumentTreaties.h"
#include "client/document/GameParts.h"
#include "client/foundation/Log.h"
#include "client/mail/TemplatesCore.h"

std::shared_ptr<CGameTemplates> CGameTemplates::For(CGameParts& doc) {
    static std::map<CGameParts*, std::weak_ptr<CGameTemplates>> open;
    std::shared_ptr<CGameTemplates> found = open[&doc].lock();
    if (!found) {
        found = std::make_shared<CGameTemplates>(doc);
        open[&doc] = found;
    }
    // Sweeps out games whose stores are gone; the entry just found or made stays because found
    // still owns it.
    for (auto it = open.begin(); it != open.end();) it = it->second.expired() ? open.erase(it) : std::next(it);
    return found;
}

CGameTemplates::CGameTemplates(CGameParts& doc) : m_doc(doc), m_store(TemplateTypeNames()) {
    const QString misc = doc.Paths().MiscFolder();
    if (misc.isEmpty()) return;
    m_path = misc + QStringLiteral("templates.xml");
    m_store.Load(m_path);
}

CGameTemplates::~CGameTemplates() { Commit(); }

bool CGameTemplates::Commit() {
    if (m_path.isEmpty() || !m_store.IsModified()) return true;
    const QString folder = m_path.left(m_path.lastIndexOf(u'/'));
    if (!QDir().mkpath(folder)) {
        WriteLog(QStringLiteral("! The folder \"%1\" could not be created; the game's templates are not saved.")
                     .arg(folder));
        return false;
    }
    if (!m_store.Save(m_path)) return false;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) m_doc.Treaties().SetTemplatesXml(file.readAll().toStdString());
    return true;
}
