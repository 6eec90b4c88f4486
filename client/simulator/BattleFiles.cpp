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
constexpr const char16_t* kNameTrim = u"\" \t";
constexpr const char* kEol = "\r\n";

std::string Fixed2(double value) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

// A name or description on one line: a line break inside it would start a line of its own on reading.
std::string Utf8(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    return text.toStdString();
}
std::string Utf8(const std::u16string& text) { return Utf8(QString::fromStdU16String(text)); }

std::u16string Trimmed(std::u16string text, const char16_t* set) {
    TrimChars(set, text);
    return text;
}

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

std::string HeaderLine(const S_GROUPINSIMULATOR& g) {
    const auto& t = g.data.shipType;
    const auto& s = g.data.group;
    return "* Own=\"" + Utf8(g.data.owner.raceName) + "\" Nm=\"" + Utf8(g.data.shipTypeName) + "\" Dest=\"" +
           Utf8(g.data.planetName) + "\" Dr=" + Fixed2(t.drive) + ":" + Fixed2(s.tech[0]) + " Cr=" + Fixed2(t.cargo) +
           ":" + Fixed2(s.tech[3]) + " GC=" + Fixed2(s.load) + " St=\"" + (g.enabled ? "enabled" : "disabled") +
           "\" Descr=\"" + Utf8(g.description) + "\"";
}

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

// A value after "key=": quoted (up to the quote that stands before the next
// key, or the line's last quote for the last field) or one word.
bool ReadValue(const std::u16string& s, size_t& pos, const std::u16string& nextKey, std::u16string& out) {
    if (pos >= s.size()) return false;
    if (s[pos] == u'"') {
        size_t close = std::u16string::npos;
        if (nextKey.empty()) {
            close = s.rfind(u'"');
            if (close <= pos) close = std::u16string::npos;
        } else {
            close = s.find(u"\" " + nextKey, pos + 1);
            if (close == std::u16string::npos) close = s.find(u"\" ", pos + 1);
            if (close == std::u16string::npos) close = s.find(u'"', pos + 1);
        }
        if (close == std::u16string::npos) {
            out = s.substr(pos + 1);
            pos = s.size();
        } else {
            out = s.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        }
    } else {
        const size_t end = nextKey.empty() ? s.size() : std::min(s.find_first_of(kBlanks, pos), s.size());
        out = s.substr(pos, end - pos);
        pos = end;
    }
    out = Trimmed(out, kNameTrim);
    return true;
}

void SkipBlanks(const std::u16string& s, size_t& pos) {
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
}

bool Expect(const std::u16string& s, size_t& pos, const std::u16string& key) {
    SkipBlanks(s, pos);
    if (s.compare(pos, key.size(), key) != 0) return false;
    pos += key.size();
    return true;
}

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
    for (const auto& [number, side] : sides)
        if (!side.groups.empty()) positions.emplace(number, int(positions.size()));
    switch (kind) {
        case BattleFileKind::BattleTable:
            for (const auto& [number, side] : sides) {
                if (side.groups.empty()) continue;
                for (const S_GROUPINSIMULATOR& g : side.groups) out += HeaderLine(g) + kEol + GroupLine(g, '\t') + kEol;
                out += kEol;
            }
            out += std::string("*Relations") + kEol;
            for (const S_SIMULATOR_RELATION& r : relations) {
                auto from = positions.find(r.from);
                auto to = positions.find(r.to);
                if (from == positions.end() || to == positions.end()) continue;
                out += "* from=" + std::to_string(from->second) + " to=" + std::to_string(to->second) +
                       " state=" + StateWord(r.state) + kEol;
            }
            break;
        case BattleFileKind::GroupTable: {
            // Races in the order they are first met.
            std::vector<std::u16string> races;
            std::map<std::u16string, std::vector<const S_GROUPINSIMULATOR*>> byRace;
            for (const auto& [number, side] : sides)
                for (const S_GROUPINSIMULATOR& g : side.groups) {
                    auto& list = byRace[g.data.owner.raceName];
                    if (list.empty()) races.push_back(g.data.owner.raceName);
                    list.push_back(&g);
                }
            for (const std::u16string& race : races) {
                out += std::string(kEol) + "; Race: " + Utf8(race) + kEol;
                for (const S_GROUPINSIMULATOR* g : byRace[race])
                    out += GroupLine(*g, ' ') + " ; Shiptype: " + Utf8(g->data.shipTypeName) + kEol;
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
        CObjectLock lock(&sides);
        text = FormatBattleFile(BattleFileKindOf(path), sides.Value(), relations);
    }
    SafeSave::CWriter writer;
    if (!writer.Open(QFile::encodeName(path).toStdString()) || !writer.Write(text) || !writer.Commit()) {
        error = QString::fromStdString(writer.Error());
        return false;
    }
    return true;
}

bool ParseBattleTableGroup(const std::u16string& header, const std::u16string& line, S_GROUPINSIMULATOR& group) {
    const std::u16string h = Trimmed(header, kBlanks);
    size_t pos = 0;
    std::u16string owner, type, skipped, state, description;
    if (!Expect(h, pos, u"*") || !Expect(h, pos, u"Own=") || !ReadValue(h, pos, u"Nm=", owner)) return false;
    if (!Expect(h, pos, u"Nm=") || !ReadValue(h, pos, u"Dest=", type)) return false;
    SkipBlanks(h, pos);
    // The destination is not read back; a quoted one may hold blanks.
    if (h.compare(pos, 5, u"Dest=") == 0) {
        pos += 5;
        ReadValue(h, pos, u"Dr=", skipped);
    } else {
        pos = std::min(h.find_first_of(kBlanks, pos), h.size());
    }
    const size_t st = h.find(u" St=", pos);
    std::vector<S_SCANFIELD> numbers;
    if (CTextScan::Scan(h.substr(pos, st == std::u16string::npos ? std::u16string::npos : st - pos),
                        " Dr=%f:%f Cr=%f:%f GC=%f", numbers) != 5)
        return false;
    bool enabled = true;
    if (st != std::u16string::npos) {
        pos = st + 4;
        ReadValue(h, pos, u"Descr=", state);
        enabled = state == u"enabled";
        if (Expect(h, pos, u"Descr=")) ReadValue(h, pos, u"", description);
    }
    std::vector<S_SCANFIELD> f;
    if (CTextScan::Scan(line, "%d %f:%f %f:%f %*f %d", f) != 6) return false;
    if (!BattleTableCount(f[0].integer) || !BattleTableCount(f[5].integer)) return false;
    for (int i = 1; i <= 4; ++i)
        if (!BattleTableMeasure(f[size_t(i)].real)) return false;
    for (const S_SCANFIELD& n : numbers)
        if (!BattleTableMeasure(n.real)) return false;
    S_GROUPINSIMULATOR g;
    g.data.owner.raceName = owner;
    g.data.shipTypeName = type;
    g.data.shipType.drive = float(numbers[0].real);
    g.data.group.tech[0] = float(numbers[1].real);
    g.data.shipType.cargo = float(numbers[2].real);
    g.data.group.tech[3] = float(numbers[3].real);
    g.data.group.load = float(numbers[4].real);
    g.data.shipType.armament = int32_t(f[0].integer);
    g.data.shipType.weapons = float(f[1].real);
    g.data.group.tech[1] = float(f[2].real);
    g.data.shipType.shields = float(f[3].real);
    g.data.group.tech[2] = float(f[4].real);
    g.data.group.ships = int32_t(f[5].integer);
    g.enabled = enabled;
    g.description = QString::fromStdU16String(description);
    group = g;
    return true;
}

S_BATTLEFILE_RESULT ReadBattleText(BattleFileKind kind, const std::u16string& text, S_SIMULATOR_LAYOUT& layout,
                                   CLockedMap<uint8_t, CSimulatorSide>& sides, int32_t& counter) {
    S_BATTLEFILE_RESULT result;
    const std::vector<std::u16string> lines = SplitFileLines(text);
    for (const S_SIMULATOR_SIDEWINDOW& w : layout.windows)
        layout.nextWindowId = std::max(layout.nextWindowId, w.id + 1);
    bool open = false;
    uint8_t current = 0;
    std::u16string race;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::u16string& raw = lines[i];
        if (raw.empty()) {
            open = false;
            if (kind == BattleFileKind::GroupTable) race.clear();
            continue;
        }
        const std::u16string line = Trimmed(raw, kBlanks);
        if (Lower(line) == u"*relations") {
            ++i;
            break;
        }
        CObjectLock lock(&sides);
        auto& docSides = sides.Value();
        if (!open) {
            // A new side takes a number that neither the document nor a window uses.
            SimulatorSides used;
            for (const auto& entry : docSides) used.emplace(entry.first, CSimulatorSide());
            for (const S_SIMULATOR_SIDEWINDOW& w : layout.windows) used.emplace(w.side, CSimulatorSide());
            const std::optional<uint8_t> number = FreeSideNumber(used);
            if (!number) {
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
                const std::u16string second = i + 1 < lines.size() ? lines[++i] : std::u16string();
                S_GROUPINSIMULATOR g;
                if (ParseBattleTableGroup(line, second, g)) {
                    S_GROUPINSIMULATOR& added = side.AppendGroup(g.data, counter);
                    added.enabled = g.enabled;
                    added.description = g.description;
                    ++result.groupsAdded;
                }
                break;
            }
            case BattleFileKind::GroupTable: {
                if (line.rfind(u"; Race:", 0) == 0) {
                    race = Trimmed(line.substr(7), kBlanks);
                    break;
                }
                const size_t mark = line.find(u"; Shiptype:");
                if (mark == std::u16string::npos) break;
                const std::u16string type = Trimmed(line.substr(mark + 11), kNameTrim);
                if (ParsePlainBattleLine(side, line.substr(0, mark), counter)) {
                    side.groups.back().data.shipTypeName = type;
                    side.groups.back().data.owner.raceName = race;
                    ++result.groupsAdded;
                }
                break;
            }
            case BattleFileKind::PlainText:
                if (ParsePlainBattleLine(side, line, counter)) ++result.groupsAdded;
                break;
        }
    }
    auto addRelation = [&](size_t from, size_t to, int32_t state) {
        const S_SIMULATOR_SIDEWINDOW& a = layout.windows[from];
        const S_SIMULATOR_SIDEWINDOW& b = layout.windows[to];
        layout.relations.emplace_back(a.side, b.side, state, a.id, b.id);
        ++result.relationsAdded;
    };
    if (kind != BattleFileKind::BattleTable) {
        for (size_t a = 0; a < layout.windows.size(); ++a)
            for (size_t b = a + 1; b < layout.windows.size(); ++b) addRelation(a, b, kRelationAll);
        return result;
    }
    for (; i < lines.size(); ++i) {
        std::vector<S_SCANFIELD> f;
        if (CTextScan::Scan(lines[i], "* from=%d to=%d state=%s", f) != 3) continue;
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

bool LoadBattleFile(const QString& path, S_SIMULATOR_LAYOUT& layout, CLockedMap<uint8_t, CSimulatorSide>& sides,
                    int32_t& counter, S_BATTLEFILE_RESULT& result, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    result = ReadBattleText(BattleFileKindOf(path), QString::fromUtf8(bytes).toStdU16String(), layout, sides, counter);
    return true;
}
