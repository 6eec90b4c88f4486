/*
 * Turns a typed text into new planet names and then into order lines. CollectPlanets reads two
 * maps from the turn: the planets to rename and all names in use. Propose writes a candidate into
 * each marked entry, checking it against the names in use; Problem and Orders then read those
 * entries, so they reflect the latest Propose call. Both maps are keyed by the lower-cased name,
 * which makes the collision test ignore case.
 */
#include "client/objectviews/RenamePlanetCore.h"

#include "client/turndata/DropRecords.h"
#include "client/turndata/orders/OrderScanner.h"
#include "client/turndata/readers/TurnReader.h"

CRenamePlanetCore::CRenamePlanetCore(PlanetNameMap marked, PlanetNameMap all)
    : m_marked(std::move(marked)), m_all(std::move(all)) {}

std::u16string CRenamePlanetCore::Key(const std::u16string& name) {
    return QString::fromStdU16String(name).toLower().toStdU16String();
}

// Walks back over the ASCII digits at the end: "Sol_007" gives the prefix "Sol_" and the number 7,
// so leading zeros are lost. At most 15 digits are taken, which always fit in a qint64; with 20
// digits, the first 5 stay in the prefix.
void CRenamePlanetCore::SplitTrailingNumber(const QString& text, QString& prefix, qint64& number) {
    int start = int(text.size());
    while (start > 0 && text[start - 1] >= QLatin1Char('0') && text[start - 1] <= QLatin1Char('9')) --start;
    // A run of digits too long for a number keeps its head in the prefix.
    if (int(text.size()) - start > 15) start = int(text.size()) - 15;
    prefix = text.left(start);
    number = start < int(text.size()) ? text.mid(start).toLongLong() : 0;
}

bool CRenamePlanetCore::InUse(const QString& candidate) const {
    // Must lower the case in the same way as Key, or names differing only in case would slip past
    // the test.
    return m_all.count(candidate.toLower().toStdU16String()) != 0;
}

namespace {

QString WithoutLeadingUnderscores(QString s) {
    int n = 0;
    while (n < s.size() && s[n] == QLatin1Char('_')) ++n;
    return s.mid(n);
}

}  // namespace

bool CRenamePlanetCore::Propose(const QString& typed, int mode) {
    // An order line is a row of blank-separated words: any white space in a
    // name would split it, so every kind of it becomes "_".
    QString t = typed;
    for (QChar& c : t)
        if (c.isSpace() || c.category() == QChar::Other_Control) c = QLatin1Char('_');

    // With a single planet the mode is ignored and the text itself is the name. If "Sol" is taken,
    // "Sol_2" is tried, then "Sol_3", until one is free.
    if (m_marked.size() < 2) {
        for (auto& [key, entry] : m_marked) {
            if (t.isEmpty()) {
                entry.newName.clear();
                continue;
            }
            const QString base = WithoutLeadingUnderscores(t);
            QString candidate = base;
            for (int counter = 2; InUse(candidate); ++counter)
                candidate = QStringLiteral("%1_%2").arg(base).arg(counter);
            entry.newName = candidate.toStdU16String();
        }
        return !t.isEmpty();
    }

    QString prefix;
    qint64 first = 0;
    SplitTrailingNumber(t, prefix, first);
    qint64 row = 0;
    // The map runs in key order, so the counter follows the lower-cased current names, not the
    // order in which the planets were marked.
    for (auto& [key, entry] : m_marked) {
        if (t.isEmpty()) {
            entry.newName.clear();
            ++row;
            continue;
        }
        const QString old = QString::fromStdU16String(entry.name);
        QString candidate;
        switch (mode) {
            case APPEND_NAME:
                candidate = old + t;
                break;
            case PREPEND_NAME:
                candidate = t + old;
                break;
            case NAME_AND_COUNTER:
                // With three planets, "Base5" gives Base5, Base6 and Base7; a text without digits
                // starts counting at 0.
                candidate = prefix + QString::number(first + row);
                break;
            default:
                // The planet's number keeps the names apart: "Sol" gives "Sol_12" for planet 12.
                candidate = QStringLiteral("%1_%2").arg(t).arg(entry.number);
                break;
        }
        candidate = WithoutLeadingUnderscores(candidate);
        for (int counter = 2; InUse(candidate); ++counter)
            candidate = QStringLiteral("%1_%2_%3").arg(t).arg(entry.number).arg(counter);
        entry.newName = candidate.toStdU16String();
        ++row;
    }
    return !t.isEmpty();
}

std::u16string CRenamePlanetCore::NewName(const std::u16string& key) const {
    auto it = m_marked.find(key);
    return it == m_marked.end() ? std::u16string() : it->second.newName;
}

QString CRenamePlanetCore::Problem() const {
    for (const auto& [key, entry] : m_marked) {
        // An entry without a proposal yields no order line, so it cannot be a problem either.
        if (entry.newName.empty()) continue;
        const QString problem = COrderScanner::NameProblem(QString::fromStdU16String(entry.newName));
        if (!problem.isEmpty()) return problem;
    }
    return {};
}

std::u16string CRenamePlanetCore::Orders() const {
    std::u16string text;
    for (const auto& [key, entry] : m_marked)
        if (!entry.newName.empty() && !entry.name.empty()) text += u"N " + entry.name + u" " + entry.newName + u"\n";
    return text;
}

void CRenamePlanetCore::CollectPlanets(CGameDB& db, const std::vector<S_STORAGELINK>& links, PlanetNameMap& marked,
                                       PlanetNameMap& all) {
    CTurnReader reader(db);
    auto entryOf = [](DROP::S_DROPPLANET& p) {
        // This fills in the record's name, so the loop over all planets has to test for an empty
        // name before calling entryOf.
        p.MakeNameFromNumber();
        S_RENAMEPLANETENTRY e;
        e.number = p.planet.number;
        e.name = p.name;
        e.kind = p.displayKind;
        if (p.displayKind >= 2) e.owner = p.owner.raceName;
        return e;
    };
    S_STORAGEITERATOR it = reader.GetFirstPlanet();
    // The record is replaced by a fresh one after each planet, so no field of the previous planet
    // can linger in the next.
    for (DROP::S_DROPPLANET p; it.page != -1 && reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET()) {
        // Unnamed planets hold no name that a new name could collide with.
        if (p.name.empty()) continue;
        S_RENAMEPLANETENTRY e = entryOf(p);
        all[Key(e.name)] = e;
    }
    for (const S_STORAGELINK& link : links) {
        DROP::S_DROPPLANET p;
        // A link that cannot be read is skipped, so marked may end up with fewer entries than
        // there are links.
        if (!reader.GetPlanet(link, p)) continue;
        S_RENAMEPLANETENTRY e = entryOf(p);
        marked[Key(e.name)] = e;
    }
}
