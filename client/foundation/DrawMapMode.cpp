/*
 * Moves the shared map settings between the atomics and the profile's "Settings" section, under
 * the same keys in both directions.
 */
#include "client/foundation/DrawMapMode.h"

#include <QByteArray>

#include "platform/Profile.h"

namespace {
const QString kSection = QStringLiteral("Settings");
}

void S_DRAWMAPMODE::Load(const CProfile& profile) {
    const QByteArray flags = profile.GetBinary(kSection, QStringLiteral("MapFlags"));
    // Bytes the stored value lacks keep what the record held before, which on a new record is the
    // constructor's flags; the numbers below go back to their defaults instead.
    for (int i = 0; i < int(mapFlags.size()) && i < flags.size(); ++i) mapFlags[size_t(i)] = uint8_t(flags[i]);
    objectsSize = profile.GetInt(kSection, QStringLiteral("ObjectsSize"), 5);
    zoomStep = profile.GetInt(kSection, QStringLiteral("ZoomStep"), 5);
    mapQuality = profile.GetInt(kSection, QStringLiteral("MapQuality"), 1);
    radiusNum = profile.GetInt(kSection, QStringLiteral("RadiusNum"), 4);
}

void S_DRAWMAPMODE::Save(CProfile& profile) const {
    QByteArray flags(3, '\0');
    // Each byte is loaded separately, so a change made meanwhile may be saved for one byte and not
    // another.
    for (int i = 0; i < 3; ++i) flags[i] = char(mapFlags[size_t(i)].load());
    profile.WriteBinary(kSection, QStringLiteral("MapFlags"), flags);
    profile.WriteInt(kSection, QStringLiteral("MapQuality"), mapQuality);
    profile.WriteInt(kSection, QStringLiteral("ObjectsSize"), objectsSize);
    profile.WriteInt(kSection, QStringLiteral("ZoomStep"), zoomStep);
    profile.WriteInt(kSection, QStringLiteral("RadiusNum"), radiusNum);
}
