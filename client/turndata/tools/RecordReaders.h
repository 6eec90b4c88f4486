#pragma once
// Copying records out of a mapped view into DROP records: the race, planet,
// group and science readers and the production text, as the tools need them.
// They run inside a view that the caller has mapped (and whose database lock
// it holds, since the science reader consults the race's lookup cache); every
// record is taken at its newest copy. A link that names no record leaves the
// record block as it was and still fills the texts and links.
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBView.h"

#include <string>

namespace TurnTools {

// Race record, name and link; always true.
bool ReadRace(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPRACE& out);
// The planet with its owner, display kind, production text and movement; always true.
bool ReadPlanet(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPPLANET& out);
// The group with its fleet name, ship type, planet (origin while launched) and owner; always true.
bool ReadGroup(const CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPGROUP& out);
// The science with its owner and the research counts of the race's cache; always true.
bool ReadScience(CGameDBView& view, const S_STORAGELINK& link, DROP::S_DROPSCIENCE& out);
// What a planet produces ("Capital", "Materials", a science name and
// "_Research", a technology's research, a ship type's name); progress is the
// share of a ship built, in percent. True only for a ship of a known type.
bool DescribeProduction(const CGameDBView& view, const S_PLANETSTATE& planet, std::u16string& text, float& progress);
// The header's map size; 0 without a header.
float MapSize(const CGameDBView& view);

}  // namespace TurnTools
