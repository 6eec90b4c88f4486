/*
 * Keeps a process-wide map from integer ids to text, filled from XML or one entry at a time, and
 * expands placeholders in the stored strings. Readers share one mutex and writers take it
 * exclusively. Formatting looks its text up first, then works on its own copy without the lock.
 */
#include "client/foundation/StringTable.h"

#include <QFile>
#include <QStringList>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <shared_mutex>

namespace {
std::shared_mutex g_mutex;
std::map<int, QString> g_table;
}  // namespace

bool CStringTable::Load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()))) return false;
    // Parsing into a local map leaves the current table intact on failure and keeps file work
    // outside the lock. The swap also drops entries added through Set.
    std::map<int, QString> table;
    // A repeated id keeps the last text; a missing id attribute reads as 0.
    for (pugi::xml_node s : doc.child("strings").children("s"))
        table[s.attribute("id").as_int()] = QString::fromUtf8(s.text().get());
    std::unique_lock lock(g_mutex);
    g_table.swap(table);
    return true;
}

void CStringTable::Set(int id, const QString& text) {
    std::unique_lock lock(g_mutex);
    g_table[id] = text;
}

bool CStringTable::Has(int id) {
    std::shared_lock lock(g_mutex);
    return g_table.count(id) != 0;
}

QString CStringTable::Get(int id) {
    std::shared_lock lock(g_mutex);
    auto it = g_table.find(id);
    // An unknown id 7 yields "#7".
    return it != g_table.end() ? it->second : QStringLiteral("#%1").arg(id);
}

QString CStringTable::Format(int id, const QStringList& args) {
    QString text = Get(id);
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            QChar c = text[i + 1];
            if (c == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (c == QLatin1Char('s') || c == QLatin1Char('d') || c == QLatin1Char('u')) {
                out += next < args.size() ? args[next] : QString();
                ++next;
                ++i;
                continue;
            }
            // Any script's digit numbers an argument, but zero (in whatever script) numbers none:
            // a translated table may hold "%" before an Arabic-Indic zero.
            if (c.isDigit() && c.digitValue() > 0) {
                // Numbered arguments leave next alone: "%2 %s" with {a, b} gives "b a".
                const int k = c.digitValue() - 1;
                out += k < args.size() ? args[k] : QString();
                ++i;
                continue;
            }
        }
        // Unrecognised sequences and a trailing percent sign are copied unchanged.
        out += text[i];
    }
    return out;
}
