/*
 * Moves the last page shown and the custom colours between the record and the profile's "Current"
 * section, and turns a weekday's turn times into text and back. Loading and saving share one byte
 * layout for the colours, so a change to one needs the same change in the other. The two schedule
 * functions only copy fields between record types; the text format is handled behind
 * OptionsScheduleText.h.
 */
#include "client/shell/options/OptionsRecord.h"

#include "client/shell/options/OptionsScheduleText.h"
#include "platform/Profile.h"

namespace {
const QString kCurrent = QStringLiteral("Current");
const QString kCurrentTile = QStringLiteral("CurrentTile");
const QString kCustomColors = QStringLiteral("CustomColors");
}  // namespace

S_GAMECONFIGURATION::S_GAMECONFIGURATION() {
    AI.DefaultSettings = true;
    AI.ModeAI = 1;
    AI.Enable = false;
    AI.AutoRun = false;
    Background = S_BACKGROUNDIMAGE{};
}

S_CONFIGURATION::S_CONFIGURATION() {
    AIDefaults.DefaultSettings = true;
    AIDefaults.ModeAI = 1;
    AIDefaults.Enable = false;
    AIDefaults.AutoRun = false;
}

void LoadOptionsDialogState(S_CONFIGURATION& config, const CProfile& profile) {
    config.CurrentTile = profile.GetString(kCurrent, kCurrentTile);
    config.CustomColors.fill(0);
    const QByteArray bytes = profile.GetBinary(kCurrent, kCustomColors);
    if (bytes.size() != int(config.CustomColors.size() * 4)) return;
    for (size_t i = 0; i < config.CustomColors.size(); ++i) {
        // Read as unsigned bytes: where plain char is signed, a byte such as 0xFF would widen to a
        // negative number and set the bits above its own eight.
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + i * 4;
        // Lowest byte first, whatever the machine's own order: the bytes 10 20 30 00 (hex) give
        // 0x00302010.
        config.CustomColors[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

void SaveOptionsDialogState(const S_CONFIGURATION& config, CProfile& profile) {
    QByteArray bytes;
    for (COLORREF c : config.CustomColors)
        for (int shift = 0; shift < 32; shift += 8) bytes.append(char((c >> shift) & 0xFF));
    profile.WriteBinary(kCurrent, kCustomColors, bytes);
    profile.WriteString(kCurrent, kCurrentTile, config.CurrentTile);
}

QString ScheduleDayText(const std::vector<DOCRECORDS::S_SCHEDULETIME>& times) {
    std::vector<S_OPTSCHEDULETIME> plain;
    for (const auto& t : times) plain.push_back(S_OPTSCHEDULETIME{t.minutes, t.bound, t.valid});
    return FormatScheduleDay(plain);
}

std::vector<DOCRECORDS::S_SCHEDULETIME> ParseScheduleDay(const QString& text) {
    std::vector<DOCRECORDS::S_SCHEDULETIME> out;
    for (const S_OPTSCHEDULETIME& t : ParseScheduleDayTimes(text)) {
        DOCRECORDS::S_SCHEDULETIME d;
        d.minutes = t.minutes;
        d.bound = t.bound;
        d.valid = t.valid;
        out.push_back(d);
    }
    return out;
}
