/*
 * Holds an XML document in memory between a load in the constructor and a save in the destructor.
 * The mode decides what a failed load means, and two flags carry the decision: m_loaded says there
 * is a document, m_saveOnClose that a write is still due. A successful Save clears the second, so
 * the destructor does not write again.
 */
#include "client/foundation/XMLDataFile.h"

#include <QFile>
#include <QFileInfo>
#include <sstream>

#include "client/foundation/Log.h"
#include "platform/SafeSave.h"

const char* const CXMLDataFile::kEmptyDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root/>";

CXMLDataFile::CXMLDataFile(const QString& path, int mode) : m_path(path) {
    switch (mode) {
        case modeOpen:
            m_loaded = LoadFile();
            // A failed parse can leave part of a tree behind, so it is cleared.
            if (!m_loaded) m_document.reset();
            m_saveOnClose = true;
            break;
        case modeOpenReadOnly:
        case modeOpenOrCreate:
            m_loaded = LoadFile();
            if (!m_loaded) {
                // A file that exists but did not load counts as damaged; a missing one is simply
                // new.
                m_fileDamaged = QFileInfo::exists(path);
                m_loaded = ParseEmpty();
            }
            m_saveOnClose = mode == modeOpenOrCreate;
            break;
        case modeCreate:
            m_loaded = ParseEmpty();
            m_saveOnClose = true;
            break;
        default:
            m_loaded = false;
            m_saveOnClose = false;
            break;
    }
}

CXMLDataFile::~CXMLDataFile() {
    if (m_loaded && m_saveOnClose) Save();
}

bool CXMLDataFile::LoadFile() {
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    // No DTD processing: entities in a received file must not expand.
    pugi::xml_parse_result r =
        m_document.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default & ~pugi::parse_doctype);
    return r && m_document.document_element();
}

bool CXMLDataFile::ParseEmpty() {
    m_document.reset();
    return bool(m_document.load_string(kEmptyDocument));
}

bool CXMLDataFile::Save() {
    if (!m_loaded || !m_saveOnClose) return false;
    std::ostringstream out;
    m_document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();

    if (m_fileDamaged) {
        const QString keep = m_path + QStringLiteral(".damaged");
        // QFile::copy does not overwrite, so an earlier kept copy must go first.
        QFile::remove(keep);
        // On failure both flags stay set, so the next Save tries again to keep the file before
        // replacing it.
        if (!QFile::copy(m_path, keep)) {
            WriteLog(QStringLiteral("Cannot keep the damaged file \"%1\"; it is not replaced.").arg(m_path));
            return false;
        }
        WriteLog(QStringLiteral("The damaged file \"%1\" was kept as \"%2\".").arg(m_path, keep));
        m_fileDamaged = false;
    }

    std::string error;
    if (!SafeSave::WriteFile(QFile::encodeName(m_path).toStdString(), text, error)) {
        WriteLog(QStringLiteral("Cannot save \"%1\": %2").arg(m_path, QString::fromStdString(error)));
        return false;
    }
    m_saveOnClose = false;
    return true;
}
