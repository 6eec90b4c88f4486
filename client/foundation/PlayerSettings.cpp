/*
 * Stores and loads the automated player's settings and the star map's background picture, in two
 * forms. SerializeProfile uses named values, where a missing one falls back to a default;
 * Serialize uses an archive, where the order of the calls is the layout and must stay as it is.
 * ApplyOpacity is separate and does the arithmetic for a percentage of alpha.
 */
#include "client/foundation/PlayerSettings.h"

#include "client/foundation/TextScan.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

void S_AISETTINGS::SerializeProfile(CProfile& profile, bool store) {
    const QString s = QStringLiteral("AI");
    struct TextValue {
        const char* name;
        QString* field;
    };
    // The tables pair value names with this object's own fields, so storing and loading cannot
    // drift apart in their names; a new text or flag needs just one more row.
    const TextValue texts[] = {
        {"Shell", &Shell}, {"Exe", &Exe}, {"Directory", &Directory}, {"Parameters", &Parameters}};
    struct FlagValue {
        const char* name;
        bool* field;
    };
    const FlagValue flags[] = {{"Enable", &Enable}, {"AutoRun", &AutoRun}, {"DefaultSettings", &DefaultSettings}};
    if (store) {
        for (const TextValue& t : texts) profile.WriteString(s, QString::fromLatin1(t.name), *t.field);
        for (const FlagValue& f : flags) profile.WriteInt(s, QString::fromLatin1(f.name), *f.field ? 1 : 0);
        profile.WriteInt(s, QStringLiteral("ModeAI"), ModeAI);
        return;
    }
    for (const TextValue& t : texts) *t.field = profile.GetString(s, QString::fromLatin1(t.name));
    // The field's present value is the default, so a missing flag leaves it unchanged, and a
    // stored number other than 0 reads as true.
    for (const FlagValue& f : flags) *f.field = profile.GetInt(s, QString::fromLatin1(f.name), *f.field ? 1 : 0) != 0;
    ModeAI = uint8_t(profile.GetInt(s, QStringLiteral("ModeAI"), 1));
}

void S_AISETTINGS::Serialize(CArchive& ar) {
    // The version governs which fields follow. Fields added later come first in the layout: ModeAI
    // from version 3, then Parameters from version 2, then the ones found in every version.
    const uint8_t v = ArchiveForm::Version(ar, 3, "automated-player settings");
    if (v >= 3) ar.Serialize(ModeAI);
    if (v >= 2) ArchiveForm::Text(ar, Parameters);
    ArchiveForm::Text(ar, Shell);
    ArchiveForm::Text(ar, Exe);
    ArchiveForm::Text(ar, Directory);
    ArchiveForm::Bool(ar, Enable);
    ArchiveForm::Bool(ar, AutoRun);
    ArchiveForm::Bool(ar, DefaultSettings);
}

void S_BACKGROUNDIMAGE::SerializeProfile(CProfile& profile, bool store) {
    const QString s = QStringLiteral("BackgroundImage");
    if (store) {
        profile.WriteString(s, QStringLiteral("Name"), QString::fromStdU16String(fileName));
        // The casts make the flags and the opacity appear as decimal numbers, so a fresh record is
        // stored as "0 1 40".
        profile.WriteString(s, QStringLiteral("Flags"),
                            QStringLiteral("%1 %2 %3").arg(int(enabled)).arg(int(useDefault)).arg(int(opacity)));
        profile.WriteString(s, QStringLiteral("Position"),
                            QStringLiteral("%1 %2 %3 %4")
                                .arg(double(position[0]), 0, 'f', 6)
                                .arg(double(position[1]), 0, 'f', 6)
                                .arg(double(position[2]), 0, 'f', 6)
                                .arg(double(position[3]), 0, 'f', 6));
        return;
    }
    fileName = profile.GetString(s, QStringLiteral("Name")).toStdU16String();
    std::vector<S_SCANFIELD> f;
    // Holds the fallbacks for a text with too few numbers: "1 0" sets the first two and leaves the
    // opacity at 40.
    int values[3] = {0, 1, 40};
    const int n = CTextScan::Scan(
        profile.GetString(s, QStringLiteral("Flags"), QStringLiteral("0 1 40")).toStdU16String(), "%d %d %d", f);
    for (int i = 0; i < n; ++i) values[i] = int(f[size_t(i)].integer);
    enabled = values[0] != 0;
    useDefault = values[1] != 0;
    opacity = uint8_t(values[2]);
    const int m = CTextScan::Scan(
        profile.GetString(s, QStringLiteral("Position"), QStringLiteral("1 1 0 0")).toStdU16String(), "%f %f %f %f", f);
    // Only the numbers that were read are assigned, so after a short text the remaining elements
    // keep what the record held before, not the "1 1 0 0" default.
    for (int i = 0; i < m; ++i) position[i] = float(f[size_t(i)].real);
}

void S_BACKGROUNDIMAGE::Serialize(CArchive& ar) {
    ArchiveForm::Version(ar, 1, "background image");
    ArchiveForm::Bool(ar, enabled);
    ArchiveForm::Bool(ar, useDefault);
    ar.SerializeString(fileName);
    for (float& p : position) ar.Serialize(p);
    ar.Serialize(opacity);
}

// Adding 50 before the division rounds to the nearest value: alpha 3 at 50 percent is (150 + 50) /
// 100 = 2, and alpha 255 at 40 percent is 10250 / 100 = 102. The result is sure to fit a byte as
// long as the opacity is at most 100.
uint8_t ApplyOpacity(uint8_t alpha, uint8_t opacity) { return uint8_t((int(alpha) * opacity + 50) / 100); }
