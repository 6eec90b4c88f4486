/*
 * Keeps received messages in a folder of their own until their game can take them. Keep writes a
 * pair of files, the message and beside it its XML record, named like the message plus
 * kRecordSuffix. Of finds the records of one game and works back from each to its message, and
 * Drop deletes a pair. The pairs on disk are the state the methods share, so the naming must stay
 * the same in all three.
 */
#include "client/mail/UnfiledMail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "client/foundation/ArrivalStamp.h"
#include "client/mail/MailIndex.h"

namespace {

// Case is ignored both when Of looks for records and when Keep refuses an id that would make a
// message look like a record.
bool EndsWithRecordSuffix(const QString& name) {
    return name.endsWith(QLatin1String(CUnfiledMail::kRecordSuffix), Qt::CaseInsensitive);
}

QByteArray ToBytes(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    const std::string text = out.str();
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

QString CUnfiledMail::FolderIn(const QString& gamesFolder) {
    QString folder = gamesFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("Unfiled mail/");
}

// File names are appended straight to the folder, hence the trailing "/". An empty folder stays
// empty, which makes Keep fail and Of answer nothing.
CUnfiledMail::CUnfiledMail(QString folder) : m_folder(std::move(folder)) {
    if (!m_folder.isEmpty() && !m_folder.endsWith(u'/')) m_folder += u'/';
}

// Answers the path of the kept copy, or an empty text with the reason in why. The received file is
// left alone until copy and record are both written, so a failure does not lose it.
QString CUnfiledMail::Keep(const QByteArray& recordXml, QString& why) {
    pugi::xml_document record;
    if (!record.load_buffer(recordXml.constData(), size_t(recordXml.size()),
                            pugi::parse_default & ~pugi::parse_doctype)) {
        why = QStringLiteral("the transport's record cannot be read");
        return {};
    }
    pugi::xml_node root = record.child("root");
    const QString file = QString::fromUtf8(root.attribute("file").value());
    const QString id = QString::fromUtf8(root.attribute("id").value());
    if (!root || file.isEmpty() || !QFileInfo(file).isFile()) {
        why = QStringLiteral("the received file \"%1\" is not there").arg(file);
        return {};
    }
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        why = QStringLiteral("the folder \"%1\" cannot be made").arg(m_folder);
        return {};
    }
    // The kept copy takes the message's name when that is a plain, free one.
    QString base = MAIL::IsPlainFileName(id) && !EndsWithRecordSuffix(id) ? id : QStringLiteral("message");
    QString name = base;
    // Both names of the pair must be free. With "message" taken, the next tries are "message (2)"
    // and "message (3)".
    for (int n = 2; QFileInfo::exists(m_folder + name) || QFileInfo::exists(m_folder + name + kRecordSuffix); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    const QString kept = m_folder + name;
    if (!MAIL::CopyFileNoReplace(file, kept)) {
        why = QStringLiteral("\"%1\" cannot be copied into \"%2\"").arg(file, m_folder);
        return {};
    }
    // The record must name the copy from now on, as Of skips a record that points elsewhere.
    root.attribute("file").set_value(kept.toUtf8().constData());
    // An existing stamp is overwritten rather than doubled; Of sorts by this number.
    if (!root.attribute("kept")) root.append_attribute("kept");
    root.attribute("kept").set_value(QString::number(NextArrivalStamp()).toUtf8().constData());
    // QSaveFile puts the record in place at commit, so a half-written one does not appear under
    // its name. If it fails, the copy goes too, as Of could not find it without a record.
    QSaveFile out(kept + kRecordSuffix);
    if (!out.open(QIODevice::WriteOnly) || out.write(ToBytes(record)) < 0 || !out.commit()) {
        QFile::remove(kept);
        why = QStringLiteral("\"%1\" cannot be written").arg(kept + kRecordSuffix);
        return {};
    }
    // Just a temporary source is removed, "x.TMP" included; a file with another ending stays where
    // it was.
    if (file.right(4).compare(QLatin1String(".tmp"), Qt::CaseInsensitive) == 0) QFile::remove(file);
    return kept;
}

std::vector<CUnfiledMail::S_KEPT> CUnfiledMail::Of(const QString& game) const {
    std::vector<std::pair<qint64, S_KEPT>> found;
    // An empty game must stop here, or it would match the records that name no game.
    if (m_folder.isEmpty() || game.isEmpty()) return {};
    const QDir dir(m_folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!EndsWithRecordSuffix(info.fileName())) continue;
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        pugi::xml_document record;
        if (!record.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default & ~pugi::parse_doctype))
            continue;
        const pugi::xml_node root = record.child("root");
        const QString to = QString::fromUtf8(root.child("to").attribute("game").value());
        if (to.compare(game, Qt::CaseInsensitive) != 0) continue;
        S_KEPT kept;
        kept.recordPath = info.filePath();
        // The message's path is the record's path without the suffix, the reverse of what Keep
        // built.
        kept.message = info.filePath().chopped(qsizetype(strlen(kRecordSuffix)));
        // Only a copy in this folder is ever taken as the message.
        const QFileInfo named(QString::fromUtf8(root.attribute("file").value()));
        // Canonical paths resolve links and differing spellings. A missing file has an empty one,
        // so existence is tested first, or two missing files would compare equal.
        if (!named.exists() || named.canonicalFilePath() != QFileInfo(kept.message).canonicalFilePath()) continue;
        kept.record = bytes;
        kept.id = QString::fromUtf8(root.attribute("id").value());
        found.emplace_back(root.attribute("kept").as_llong(), std::move(kept));
    }
    // Oldest stamp first; a record without a stamp counts as 0 and leads. Equal stamps keep the
    // name order of the listing.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<S_KEPT> result;
    for (auto& [when, kept] : found) result.push_back(std::move(kept));
    return result;
}

void CUnfiledMail::Drop(const S_KEPT& kept) {
    // The message goes first: if the record then stays behind, Of skips it because its file is
    // gone.
    QFile::remove(kept.message);
    QFile::remove(kept.recordPath);
}
