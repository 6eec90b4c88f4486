/*
 * Converts a race's remembered battles, grievances and flags between the members and the store,
 * and answers questions on the grievances. Load and Save must mirror each other: block 0 holds
 * pairs of planet and turn, block 1 holds the history text of FormatHistory as little-endian
 * UTF-16, and three named values hold the flags. The current turn is not stored, so SetCurrentTurn
 * has to run before AddGrievance or BecomeAngry, which both count from it.
 */
#include "aiplayer/RaceAIState.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "aiplayer/ProcessorRandom.h"

namespace TELD {

namespace {

// Names are compared by exact UTF-16 units, so case matters in every lookup.
std::u16string Key(const QString& s) { return s.toStdU16String(); }

// Anything but "true" in some letter case reads as false, an empty value and "1" included.
bool ReadBool(const QString& text) { return text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

QString Bool(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// Leading white space skipped, then an optionally signed decimal integer; false when none.
bool ReadInt(const QString& text, int& pos, long long& out) {
    while (pos < text.size() && text[pos].isSpace()) ++pos;
    // Works on a copy, so pos moves only on success and a caller can go on from where the number
    // ended: "12,1" gives 12 and leaves pos at the comma.
    int p = pos;
    if (p < text.size() && (text[p] == u'-' || text[p] == u'+')) ++p;
    const int digits = p;
    while (p < text.size() && text[p] >= u'0' && text[p] <= u'9') ++p;
    if (p == digits) return false;
    bool ok = false;
    out = text.mid(pos, p - pos).toLongLong(&ok);
    // Digits too many for a long long count as no number.
    if (!ok) return false;
    pos = p;
    return true;
}

}  // namespace

QString CRaceAIState::FormatFloat(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    // The stored form has at least three exponent digits: 1e+06 becomes 1e+006.
    std::string s = buffer;
    // Splits after the exponent's sign, which %g writes whenever it writes an exponent: for
    // "1e-05" e is 1, the head is "1e-" and the digits "05" become "005". Text without an exponent
    // passes unchanged.
    const size_t e = s.find_first_of("eE");
    if (e != std::string::npos && e + 2 <= s.size()) {
        std::string digits = s.substr(e + 2);
        while (digits.size() < 3) digits.insert(digits.begin(), '0');
        s = s.substr(0, e + 2) + digits;
    }
    return QString::fromLatin1(s);
}

// The count in each header is what tells ParseHistory how many of the following lines are names,
// so it must match the lines written. An empty history gives an empty string.
QString CRaceAIState::FormatHistory(const std::map<int32_t, Grievances>& history) {
    QString out;
    for (const auto& [turn, names] : history) {
        out += QString::number(turn) + u'\t' + QString::number(static_cast<qulonglong>(names.size())) + u'\n';
        for (const auto& [name, points] : names)
            out += QString::fromStdU16String(name) + u'\t' + FormatFloat(points) + u'\n';
    }
    return out;
}

std::map<int32_t, CRaceAIState::Grievances> CRaceAIState::ParseHistory(const QString& text) {
    std::map<int32_t, Grievances> out;
    int32_t turn = 0;
    // Name lines still due under the last header; at 0 the next line is read as a header. "7\t2"
    // sets turn 7 and takes the next two lines as names of that turn.
    long long expected = 0;
    int start = 0;
    for (;;) {
        const int end = text.indexOf(u'\n', start);
        if (end < 0) break;  // text after the last line feed is not a line
        const QString line = text.mid(start, end - start);
        start = end + 1;
        if (expected == 0) {
            int pos = 0;
            long long v = 0;
            if (ReadInt(line, pos, v)) turn = static_cast<int32_t>(v);
            // A missing or negative count leaves expected at 0, so the following line is tried as
            // a header again.
            if (ReadInt(line, pos, v) && v >= 0) expected = v;
            continue;
        }
        // Counted down before the line is examined, so a blank line still uses up one of the names
        // announced.
        --expected;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        bool ok = false;
        const float points = words.size() > 1 ? words[1].toFloat(&ok) : 0.0f;
        // A value that does not parse is stored as 0: the name stays known with no points.
        out[turn][Key(words[0])] = ok ? points : 0.0f;
    }
    return out;
}

void CRaceAIState::Load(const std::shared_ptr<IAIStore>& store) {
    IAIStore& s = Need(store);
    // Every field starts afresh, so a race without stored state never inherits another race's anger.
    m_battleTurns.clear();
    m_history.clear();
    m_angryUntil = 0;
    m_angry = m_peaceful = m_needDrive = false;

    if (const std::optional<QByteArray> block = s.GetBlock(0)) {
        // Each record is 8 bytes, planet then turn; bytes left over after the last whole record
        // are ignored.
        const qsizetype records = block->size() / 8;
        for (qsizetype i = 0; i < records; ++i) {
            int32_t planet = 0, turn = 0;
            std::memcpy(&planet, block->constData() + i * 8, 4);
            std::memcpy(&turn, block->constData() + i * 8 + 4, 4);
            m_battleTurns[qFromLittleEndian(planet)] = qFromLittleEndian(turn);
        }
    }
    if (const std::optional<QByteArray> block = s.GetBlock(1)) {
        const qsizetype units = block->size() / 2;
        QString text(units, Qt::Uninitialized);
        // The bytes pass through uint8_t because a negative char would spread its sign over the
        // high byte. 0x41 followed by 0x04 gives the unit 0x0441.
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(static_cast<char16_t>(static_cast<uint8_t>(block->at(2 * i)) |
                                                  (static_cast<uint8_t>(block->at(2 * i + 1)) << 8)));
        m_history = ParseHistory(text);
    }
    m_peaceful = ReadBool(s.GetValue(QStringLiteral("peaceful")));
    m_needDrive = ReadBool(s.GetValue(QStringLiteral("need_drive")));
    const QString angry = s.GetValue(QStringLiteral("angry_state"));
    int pos = 0;
    long long v = 0;
    if (ReadInt(angry, pos, v)) {
        m_angryUntil = static_cast<int32_t>(v);
        // The stored form is "turn,flag", such as "14,1". Without the comma, or with another
        // character after it, m_angry keeps the false set above.
        if (pos < angry.size() && angry[pos] == u',') {
            ++pos;
            if (pos < angry.size() && (angry[pos] == u'0' || angry[pos] == u'1')) m_angry = angry[pos] == u'1';
        }
    }
}

void CRaceAIState::Save(const std::shared_ptr<IAIStore>& store) const {
    if (!store) Raise(E_POINTER);
    if (!m_battleTurns.empty()) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(m_battleTurns.size() * 8));
        for (const auto& [planet, turn] : m_battleTurns) {
            // Converted to little-endian first, so that the stored bytes do not depend on the
            // machine; Load converts them back.
            const int32_t le[2] = {qToLittleEndian(planet), qToLittleEndian(turn)};
            bytes.append(reinterpret_cast<const char*>(le), 8);
        }
        store->SetBlock(0, bytes);
    }
    const QString text = FormatHistory(m_history);
    if (!text.isEmpty()) {
        QByteArray bytes;
        bytes.reserve(text.size() * 2);
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
        store->SetBlock(1, bytes);
    }
    store->SetValue(QStringLiteral("peaceful"), Bool(m_peaceful));
    store->SetValue(QStringLiteral("need_drive"), Bool(m_needDrive));
    store->SetValue(QStringLiteral("angry_state"), QString::number(m_angryUntil) + u',' + (m_angry ? u'1' : u'0'));
}

void CRaceAIState::AddGrievance(const QString& race, float points) {
    Grievances& turn = m_history[m_currentTurn];
    // Points for the same race add up within a turn: 2 and then 1.5 leave 3.5. Even 0 points
    // create an entry, which TurnsRecorded counts.
    auto [it, inserted] = turn.emplace(Key(race), points);
    if (!inserted) it->second += points;
}

float CRaceAIState::TotalGrievance(const QString& race) const {
    const std::u16string key = Key(race);
    float total = 0;
    for (const auto& [turn, names] : m_history)
        if (auto it = names.find(key); it != names.end()) total += it->second;
    return total;
}

int32_t CRaceAIState::TurnsRecorded(const QString& race) const {
    const std::u16string key = Key(race);
    int32_t turns = 0;
    for (const auto& [turn, names] : m_history)
        if (names.count(key)) ++turns;
    return turns;
}

void CRaceAIState::BecomeAngry(CProcessorRandom& random) {
    m_angry = true;
    const double u = random.Uniform();
    // With u = 0.5 on turn 10 the sum is 10 + 3 + 1 = 14; for u from 0 up to but not including 1
    // the end lies 3 to 5 turns ahead.
    m_angryUntil = m_currentTurn + 3 + static_cast<int32_t>(std::trunc(3 * u));
}

}  // namespace TELD
