/*
 * Converts times between epoch seconds and local-time XML text, words a failed step for the log
 * and parses XML files for reading.
 */
#include "client/foundation/XmlDates.h"

#include <QDateTime>
#include <QFile>

#include "client/foundation/TextScan.h"

QString FormatXmlDate(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

std::optional<int64_t> ParseXmlDate(const QString& text) {
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(text.toStdU16String(), "%d/%d/%d %d:%d:%d", f) != 6) return std::nullopt;
    // The text has month, day, year but QDate takes year, month, day: "03/04/2024" is 4 March.
    const QDate date(int(f[2].integer), int(f[0].integer), int(f[1].integer));
    const QTime time(int(f[3].integer), int(f[4].integer), int(f[5].integer));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    return local.toSecsSinceEpoch();
}

QString XmlErrorLine(uint32_t code, const QString& meaning, const QString& description) {
    // The code is padded to eight hex digits. Both texts go in through one arg call, so a "%3"
    // inside the meaning is not taken for a placeholder.
    return QStringLiteral("Code = %1 Code meaning = %2 %3")
        .arg(code, 8, 16, QLatin1Char('0'))
        .arg(meaning, description);
}

bool ParseXmlFile(const QString& path, pugi::xml_document& document) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // Entities of a received file must not expand.
    return bool(
        document.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default & ~pugi::parse_doctype));
}
