/*
 * Turns a set of marked rows into a compact binary record and back, and packs it with a plain text
 * form for drag and drop. Writer and reader must agree on field order, integer widths and byte
 * order; a change to any of them needs a new kVersion. Decoding checks every length against the
 * bytes left before it allocates and gives no partial result.
 */
#include "client/tables/MarkedRows.h"

#include <QDataStream>
#include <QIODevice>

#include "client/tables/TableView.h"

namespace {

constexpr quint8 kVersion = 1;
// A name longer than this is no row name of ours.
constexpr quint32 kMaxNameUnits = 4096;

// Writes the count of UTF-16 units, then the units: a name of two units takes 4 + 2 * 2 = 8 bytes.
void WriteText(QDataStream& out, const std::u16string& s) {
    out << quint32(s.size());
    for (char16_t c : s) out << quint16(c);
}

bool ReadText(QDataStream& in, std::u16string& s) {
    quint32 n = 0;
    in >> n;
    // The length is checked before the resize, so a damaged count cannot ask for a huge string.
    // The product is taken in 64 bits so that it cannot wrap.
    if (in.status() != QDataStream::Ok || n > kMaxNameUnits || qint64(n) * 2 > in.device()->bytesAvailable())
        return false;
    s.resize(n);
    for (quint32 i = 0; i < n; ++i) {
        quint16 c = 0;
        in >> c;
        s[i] = char16_t(c);
    }
    return in.status() == QDataStream::Ok;
}

}  // namespace

QByteArray EncodeMarkedRows(const S_MARKEDROWS& rows) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << kVersion << quint16(rows.key.turn) << quint16(rows.key.revision);
    WriteText(out, rows.key.raceName);
    out << quint32(rows.rows.size());
    for (const S_NAMEDLINK& r : rows.rows) {
        out << qint32(r.link.page) << quint16(r.link.slot);
        WriteText(out, r.name);
    }
    return bytes;
}

std::optional<S_MARKEDROWS> DecodeMarkedRows(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    quint8 version = 0;
    quint16 turn = 0, revision = 0;
    in >> version >> turn >> revision;
    // A read past the end leaves the stream in an error status, so one check covers the three
    // reads above.
    if (in.status() != QDataStream::Ok || version != kVersion) return std::nullopt;
    S_MARKEDROWS rows;
    rows.key.turn = turn;
    rows.key.revision = revision;
    if (!ReadText(in, rows.key.raceName)) return std::nullopt;
    quint32 count = 0;
    in >> count;
    // Each row takes at least 10 bytes: a count beyond what is left is damage.
    if (in.status() != QDataStream::Ok || qint64(count) * 10 > in.device()->bytesAvailable()) return std::nullopt;
    // The minimum of 10 is 4 bytes of page, 2 of slot and 4 of name length for an empty name. With
    // 25 bytes left a count of 3 is refused, so this reserve stays in proportion to the data.
    rows.rows.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        qint32 page = 0;
        quint16 slot = 0;
        in >> page >> slot;
        S_NAMEDLINK r;
        r.link = S_STORAGELINK(page, slot);
        if (in.status() != QDataStream::Ok || !ReadText(in, r.name)) return std::nullopt;
        rows.rows.push_back(std::move(r));
    }
    if (!in.atEnd()) return std::nullopt;
    return rows;
}

QString MarkedRowsText(const S_MARKEDROWS& rows) {
    QStringList names;
    for (const S_NAMEDLINK& r : rows.rows) names << QString::fromStdU16String(r.name);
    return names.join(QLatin1Char('\n'));
}

// The source is held in a QPointer, so Source() gives null once the view has been destroyed.
CMarkedRowsMime::CMarkedRowsMime(const S_MARKEDROWS& rows, CTableView* source) : m_source(source) {
    setData(QString::fromLatin1(kMarkedRowsMimeType), EncodeMarkedRows(rows));
    setText(MarkedRowsText(rows));
}
