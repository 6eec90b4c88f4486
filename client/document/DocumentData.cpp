/*
 * Covers the changes that need more than one locked call: a comparison and the store after it
 * share one lock, and the mail index changes its path and document together.
 */
#include "client/document/DocumentData.h"

#include <QFile>
#include <algorithm>

CDocumentData::CDocumentData(std::function<void()> modified) : m_Modified(std::move(modified)) {
    m_fPlanetScale.Set(1.0f);
}

void CDocumentData::LowerPlanetScale(float scale) {
    CObjectLock lock(&m_fPlanetScale);
    m_fPlanetScale.Value() = std::min(m_fPlanetScale.Value(), scale);
}

void CDocumentData::SetBatchSetup(const S_BATCHSETUP& setup) {
    {
        // The lock ends with this block, so m_Modified runs without it and can read the set-up
        // itself.
        CObjectLock lock(&m_BatchSetup);
        if (m_BatchSetup.Value() == setup) return;
        m_BatchSetup.Value() = setup;
    }
    m_Modified();
}

void CDocumentData::LoadMailIndex(const QString& mailFolder, const std::function<void(const QString&)>& log) {
    CSingleLock lock(m_MailIndex.cs);
    m_MailIndex.path = mailFolder + QStringLiteral("index.xml");
    // Emptied before the file is opened, so a missing index reads as empty without a log line.
    m_MailIndex.document.reset();
    QFile file(m_MailIndex.path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const pugi::xml_parse_result result = m_MailIndex.document.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!result) {
        log(QStringLiteral("! The mail index %1 cannot be read: %2")
                .arg(m_MailIndex.path, QString::fromUtf8(result.description())));
        m_MailIndex.document.reset();
    }
}
