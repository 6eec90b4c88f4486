/*
 * Stores a planet's development plan in an archive, reads it back, and saves or loads it as a file
 * of its own. The same Serialize works in both directions: the planet copy and its link come
 * first, then the number of changes, then each turn followed by its change, so the two branches
 * must keep the same order.
 */
#include "client/document/PlanetDevElement.h"

#include <algorithm>

#include "client/document/DocumentFileIO.h"
#include "client/document/DocumentRecords.h"
#include "client/turndata/ArchiveForms.h"
#include "platform/Archive.h"

void S_PLANET_TURN_CHANGING::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << uint8_t(1);
    else
        DOCFORMS::ReadVersion(ar, 1, 1);
    ar.Serialize(production);
    for (float& v : values) ar.Serialize(v);
}

void CPlanetDevElement::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint8_t(2);
        ar.WriteString(raceName);
        ar << revision << turn;  // revision first, as the form has always had it
        SerializeDropPlanet(ar, *this);
        ar.WriteValue<int32_t>(static_cast<int32_t>(m_Changes.size()));
        for (auto& [t, change] : m_Changes) {
            ar << t;
            change.Serialize(ar);
        }
        return;
    }
    const uint8_t v = DOCFORMS::ReadVersion(ar, 1, 2);
    // A version 1 archive goes straight from the version byte to the count of changes, so the
    // element's own planet and link stay.
    if (v == 2) {
        // Read into a scratch copy so a refused file leaves the element as it was.
        CPlanetDevElement read(*this);
        read.raceName = ar.ReadString();
        ar >> read.revision >> read.turn;
        SerializeDropPlanet(ar, read);
        static_cast<DROP::S_DROPPLANET&>(*this) = read;
        static_cast<S_TREELINK&>(*this) = read;
    }
    const int32_t n = DOCFORMS::ReadCount(ar, 0x10000);
    // Filled apart from m_Changes, so an archive that fails midway leaves the old changes in
    // place.
    std::map<uint16_t, S_PLANET_TURN_CHANGING> changes;
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t t = ar.ReadValue<uint16_t>();
        changes[t].Serialize(ar);  // a turn listed twice keeps its second change
    }
    m_Changes = std::move(changes);
}

void CPlanetDevElement::RemoveTurnChanges(const std::vector<uint16_t>& turns) {
    for (uint16_t t : turns) m_Changes.erase(t);
}

bool SavePlanetDevFile(const QString& path, CPlanetDevElement& element, QString* error) {
    return WriteArchiveFile(
        path, [&](CArchive& ar) { element.Serialize(ar); }, error);
}

bool LoadPlanetDevFile(const QString& path, CPlanetDevElement& element, QString* error) {
    // Starts as a copy of the caller's element because a version 1 file brings no planet or link
    // of its own.
    CPlanetDevElement read(element);
    if (!ReadArchiveFile(
            path, [&](CArchive& ar) { read.Serialize(ar); }, error))
        return false;
    element = read;
    return true;
}
