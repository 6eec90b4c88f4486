/*
 * Writes the simulator's sides and relations as text and reads such text back, in one of three
 * layouts chosen by the file extension. Saving formats everything in memory under the sides' lock
 * and then writes it out. Loading decodes the whole file as UTF-8 and adds what it finds to the
 * given sides and layout, without clearing them first. Empty lines separate the sides in the text,
 * and relations name sides by position rather than by side number, since reading hands out new
 * numbers.
 */
#include "client/simulator/BattleFiles.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>
#include <map>
#include <set>

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/records/BattleTableLines.h"
#include "client/turndata/GameFormulas.h"
#include "platform/SafeSave.h"

namespace {

constexpr const char16_t* kBlanks = u" \t";
constexpr const char* kEol = "\r\n";

// std::to_chars ignores the locale, so the decimal sign is a point on every system: 1.5 becomes
// "1.50".
std::string Fixed2(double value) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

// A name or description as the one word its field is read back as: a line
// break would start a line of its own, and a blank would end the word (and
// leave the rest of the header line unreadable).
std::string Utf8(QString text) {
    for (QChar& c : text)
        if (c.isSpace()) c = QLatin1Char('_');
    return text.toStdString();
}
std::string Utf8(const std::u16string& text) { return Utf8(QString::fromStdU16String(text)); }

std::u16string Trimmed(std::u16string text, const char16_t* set) {
    TrimChars(set, text);
    return text;
}

// Folds ASCII letters only, which is enough for the keywords it is compared with and does not
// depend on a locale.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

// "guns\twm:wt\tsm:st\tmass\tships"
std::string GroupLine(const S_GROUPINSIMULATOR& g, char separator) {
    const auto& t = g.data.shipType;
    const auto& s = g.data.group;
    std::string line = std::to_string(t.armament);
    line += separator;
    line += Fixed2(t.weapons) + ":" + Fixed2(s.tech[1]);
    line += separator;
    line += Fixed2(t.shields) + ":" + Fixed2(s.tech[2]);
    line += separator;
    line += Fixed2(CalcShipMass(t, s));
    line += separator;
    line += std::to_string(s.ships);
    return line;
}

// Holds what the group line has no room for. The tech array is shared between the two lines:
// indexes 0 and 3 (drive and cargo) go here, 1 and 2 (weapons and shields) into GroupLine.
std::string HeaderLine(const S_GROUPINSIMULATOR& g) {
    const auto& t = g.data.shipType;
    const auto& s = g.data.group;
    return "* Own=\"" + Utf8(g.data.owner.raceName) + "\" Nm=\"" + Utf8(g.data.shipTypeName) + "\" Dest=\"" +
           Utf8(g.data.planetName) + "\" Dr=" + Fixed2(t.drive) + ":" + Fixed2(s.tech[0]) + " Cr=" + Fixed2(t.cargo) +
           ":" + Fixed2(s.tech[3]) + " GC=" + Fixed2(s.load) + " St=\"" + (g.enabled ? "enabled" : "disabled") +
           "\" Descr=\"" + Utf8(g.description) + "\"";
}

// The words must match those ReadBattleText compares with. Both directions fall back to "all": an
// unlisted state is written as "all", and an unlisted word is read as kRelationAll.
const char* StateWord(int32_t state) {
    switch (state) {
        case kRelationNone:
            return "none";
        case kRelationFromTo:
            return "ft";
        case kRelationToFrom:
            return "tf";
        default:
            return "all";
    }
}

// Accepts both "\n" and "\r\n". Empty lines are kept because they end a side, but a final line
// break adds no extra line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::u16string> SplitFileLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

BattleFileKind BattleFileKindOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Only the part after the last dot counts, in any case: "x.BTL" is a battle table, "x.btl.txt"
    // is plain text. Dots in folder names play no part, as the path is cut off first.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return BattleFileKind::PlainText;
    const QString extension = name.mid(dot + 1).toLower();
    if (extension == QLatin1String("btl")) return BattleFileKind::BattleTable;
    if (extension == QLatin1String("gbt")) return BattleFileKind::GroupTable;
    return BattleFileKind::PlainText;
}

std::string FormatBattleFile(BattleFileKind kind, const SimulatorSides& sides, const SimulatorRelations& relations) {
    std::string out;
    std::map<uint8_t, int> positions;
    // Sides without groups are not written, so they must not take a position either. If sides 2, 5
    // and 7 exist and 5 is empty, 2 becomes position 0 and 7 becomes 1. The size is read before
    // the insertion, which makes the count start at zero.
    for (const auto& [number, side] : sides)
        if (!side.groups.empty()) positions.emplace(number, int(positions.size()));
    switch (kind) {
        case BattleFileKind::BattleTable:
            for (const auto& [number, side] : sides) {
                if (side.groups.empty()) continue;
                for (const S_GROUPINSIMULATOR& g : side.groups) out += HeaderLine(g) + kEol + GroupLine(g, '\t') + kEol;
                // The empty line closes the side for the reader; without it the next side's groups
                // would join this one.
                out += kEol;
            }
            out += std::string("*Relations") + kEol;
            for (const S_SIMULATOR_RELATION& r : relations) {
                auto from = positions.find(r.from);
                auto to = positions.find(r.to);
                // A relation with a side that was left out has no position to name, so it is
                // dropped.
                if (from == positions.end() || to == positions.end()) continue;
                out += "* from=" + std::to_string(from->second) + " to=" + std::to_string(to->second) +
                       " state=" + StateWord(r.state) + kEol;
            }
            break;
        case BattleFileKind::GroupTable: {
            // Races in the order they are first met.
            std::vector<std::u16string> races;
            // Groups are collected by race across all sides, so two sides of one race end up in
            // one block and a side with two races is split. The pointers refer into sides, which
            // stays unchanged during the call.
            std::map<std::u16string, std::vector<const S_GROUPINSIMULATOR*>> byRace;
            for (const auto& [number, side] : sides)
                for (const S_GROUPINSIMULATOR& g : side.groups) {
                    auto& list = byRace[g.data.owner.raceName];
                    if (list.empty()) races.push_back(g.data.owner.raceName);
                    list.push_back(&g);
                }
            for (const std::u16string& race : races) {
                // The leading line break makes an empty line, at which the reader closes the side
                // and forgets the race before this one is read.
                out += std::string(kEol) + "; Race: " + Utf8(race) + kEol;
                for (const S_GROUPINSIMULATOR* g : byRace[race])
                    // A group without a ship type name (from a plain table) is written with an empty
                    // quoted one, so the line still has its word and reads back.
                    out += GroupLine(*g, ' ') + " ; Shiptype: " +
                           (g->data.shipTypeName.empty() ? std::string("\"\"") : Utf8(g->data.shipTypeName)) + kEol;
            }
            break;
        }
        case BattleFileKind::PlainText:
            for (const auto& [number, side] : sides) {
                if (side.groups.empty()) continue;
                for (const S_GROUPINSIMULATOR& g : side.groups) out += GroupLine(g, '\t') + kEol;
                out += kEol;
            }
            break;
    }
    return out;
}

bool SaveBattleFile(const QString& path, CLockedMap<uint8_t, CSimulatorSide>& sides,
                    const SimulatorRelations& relations, QString& error) {
    std::string text;
    {
        // The lock covers only the formatting; the slower file work runs on the finished text
        // after it is released.
        CObjectLock lock(&sides);
        text = FormatBattleFile(BattleFileKindOf(path), sides.Value(), relations);
    }
    SafeSave::CWriter writer;
    // The steps run in this order and stop at the first that fails, so Commit is reached only
    // after the whole text was written.
    if (!writer.Open(QFile::encodeName(path).toStdString()) || !writer.Write(text) || !writer.Commit()) {
        error = QString::fromStdString(writer.Error());
        return false;
    }
    return true;
}

S_BATTLEFILE_RESULT ReadBattleText(BattleFileKind kind, const std::u16string& text, S_SIMULATOR_LAYOUT& layout,
                                   CLockedMap<uint8_t, CSimulatorSide>& sides, int32_t& counter) {
    S_BATTLEFILE_RESULT result;
    const std::vector<std::u16string> lines = SplitFileLines(text);
    // Raises the next id above every id in use: with windows 3 and 7 and a next id of 5, the first
    // new window gets 8.
    for (const S_SIMULATOR_SIDEWINDOW& w : layout.windows)
        layout.nextWindowId = std::max(layout.nextWindowId, w.id + 1);
    bool open = false;
    uint8_t current = 0;
    std::u16string race;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::u16string& raw = lines[i];
        // Tests the untrimmed line, so a line holding just spaces or tabs does not close the side.
        // In a group table the race ends with its block.
        if (raw.empty()) {
            open = false;
            if (kind == BattleFileKind::GroupTable) race.clear();
            continue;
        }
        const std::u16string line = Trimmed(raw, kBlanks);
        // The marker ends the groups in every kind of file. The index is moved past it by hand
        // because break skips the loop's own increment; without a marker it stands at the end and
        // the relation loop further down has nothing to read.
        if (Lower(line) == u"*relations") {
            ++i;
            break;
        }
        CObjectLock lock(&sides);
        auto& docSides = sides.Value();
        // A side is created by the first line after an empty one, not by the empty line itself, so
        // several empty lines in a row add no empty sides.
        if (!open) {
            // A new side takes a number that neither the document nor a window uses.
            SimulatorSides used;
            for (const auto& entry : docSides) used.emplace(entry.first, CSimulatorSide());
            for (const S_SIMULATOR_SIDEWINDOW& w : layout.windows) used.emplace(w.side, CSimulatorSide());
            const std::optional<uint8_t> number = FreeSideNumber(used);
            if (!number) {
                // What was read so far stays in the document and the layout, but no relations are
                // added. The caller learns of it from the flag alone.
                result.sidesExhausted = true;
                return result;
            }
            current = *number;
            layout.windows.push_back({layout.nextWindowId++, current});
            docSides.emplace(current, CSimulatorSide(current));
            open = true;
            ++result.sidesAdded;
        }
        if (line.empty()) continue;
        CSimulatorSide& side = docSides.at(current);
        switch (kind) {
            case BattleFileKind::BattleTable: {
                // The group line follows its header line at once, as read.
                const std::u16string second = i + 1 < lines.size() ? lines[++i] : std::u16string();
                if (ParseTwoLineBattleEntry(side, line, second, counter)) ++result.groupsAdded;
                break;
            }
            case BattleFileKind::GroupTable: {
                std::u16string named;
                // The race is kept for the lines that follow, until an empty line clears it or
                // another race line replaces it.
                if (ParseBattleTableRace(line, named)) race = named;
                if (ParseShipTypeBattleLine(side, line, race, counter)) ++result.groupsAdded;
                break;
            }
            case BattleFileKind::PlainText:
                if (ParsePlainBattleLine(side, line, counter)) ++result.groupsAdded;
                break;
        }
    }
    // Stores side numbers together with window ids, both looked up from indexes into
    // layout.windows. Callers must have checked the range.
    auto addRelation = [&](size_t from, size_t to, int32_t state) {
        const S_SIMULATOR_SIDEWINDOW& a = layout.windows[from];
        const S_SIMULATOR_SIDEWINDOW& b = layout.windows[to];
        layout.relations.emplace_back(a.side, b.side, state, a.id, b.id);
        ++result.relationsAdded;
    };
    // These kinds carry no relations, so each pair of windows is related once, in one order: three
    // windows give 0-1, 0-2 and 1-2.
    if (kind != BattleFileKind::BattleTable) {
        for (size_t a = 0; a < layout.windows.size(); ++a)
            for (size_t b = a + 1; b < layout.windows.size(); ++b) addRelation(a, b, kRelationAll);
        return result;
    }
    for (; i < lines.size(); ++i) {
        std::vector<S_SCANFIELD> f;
        if (CTextScan::Scan(lines[i], "* from=%d to=%d state=%s", f) != 3) continue;
        // Negative values are refused before the conversion to size_t, which would turn them into
        // huge indexes. A valid line such as "* from=0 to=1 state=ft" relates windows 0 and 1 with
        // kRelationFromTo.
        if (f[0].integer < 0 || f[1].integer < 0 || size_t(f[0].integer) >= layout.windows.size() ||
            size_t(f[1].integer) >= layout.windows.size())
            continue;
        const std::u16string word = Lower(f[2].text);
        const int32_t state = word == u"none" ? kRelationNone
                              : word == u"tf" ? kRelationToFrom
                              : word == u"ft" ? kRelationFromTo
                                              : kRelationAll;
        addRelation(size_t(f[0].integer), size_t(f[1].integer), state);
    }
    return result;
}

// False means the file could not be opened or read; the sides, the layout and result are then
// untouched. True says only that the text was read: whether it held groups, or ran out of side
// numbers, is told by result.
bool LoadBattleFile(const QString& path, S_SIMULATOR_LAYOUT& layout, CLockedMap<uint8_t, CSimulatorSide>& sides,
                    int32_t& counter, S_BATTLEFILE_RESULT& result, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns just the bytes it got, so a read that broke off shows only here. Checking
    // before the parse keeps half a file out of the document.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    result = ReadBattleText(BattleFileKindOf(path), QString::fromUtf8(bytes).toStdU16String(), layout, sides, counter);
    return true;
}
