#include "client/mapview/MapSettings.h"

#include <QByteArray>

#include "platform/Profile.h"

S_DRAWMAPMODE g_DrawMapMode;

namespace {
const QString kSection = QStringLiteral("Settings");
}

void S_DRAWMAPMODE::Load(const CProfile& profile) {
    const QByteArray flags = profile.GetBinary(kSection, QStringLiteral("MapFlags"));
    // A value of another length is not ours: the defaults stay.
    if (flags.size() == 3) SetFlags(uint8_t(flags[0]), uint8_t(flags[1]), uint8_t(flags[2]));
    objectsSize = profile.GetInt(kSection, QStringLiteral("ObjectsSize"), objectsSize);
    zoomStep = profile.GetInt(kSection, QStringLiteral("ZoomStep"), zoomStep);
    mapQuality = profile.GetInt(kSection, QStringLiteral("MapQuality"), mapQuality);
    radiusNum = profile.GetInt(kSection, QStringLiteral("RadiusNum"), radiusNum);
}

void S_DRAWMAPMODE::Save(CProfile& profile) const {
    QByteArray flags(3, '\0');
    for (int i = 0; i < 3; ++i) flags[i] = char(mapFlags[size_t(i)].load());
    profile.WriteBinary(kSection, QStringLiteral("MapFlags"), flags);
    profile.WriteInt(kSection, QStringLiteral("ObjectsSize"), objectsSize);
    profile.WriteInt(kSection, QStringLiteral("ZoomStep"), zoomStep);
    profile.WriteInt(kSection, QStringLiteral("MapQuality"), mapQuality);
    profile.WriteInt(kSection, QStringLiteral("RadiusNum"), radiusNum);
}

const std::array<S_MAPSWITCH, 8>& MapSwitchCommands() {
    static const std::array<S_MAPSWITCH, 8> table = {{{33086, 0, MAPFLAGS::ROUTES},
                                                      {33091, 0, MAPFLAGS::INCOMING},
                                                      {33089, 0, MAPFLAGS::OWN_GROUPS},
                                                      {33092, 0, MAPFLAGS::SMALL_GROUPS_OFF},
                                                      {33087, 0, MAPFLAGS::TRACKS},
                                                      {33093, 1, MAPFLAGS::LABELS},
                                                      {33094, 1, MAPFLAGS::BATTLES},
                                                      {33097, 2, MAPFLAGS::NO_SINGLE_BATTLES}}};
    return table;
}

const S_MAPSWITCH* FindMapSwitch(int command) {
    for (const S_MAPSWITCH& s : MapSwitchCommands())
        if (s.command == command) return &s;
    return nullptr;
}
