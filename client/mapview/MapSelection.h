#pragma once
// The hypercast request a planet pick on the map hands to the mail window:
// the planet the message goes out from, the planets it goes to, the game and
// the turn they were read from. Built from the document's selection and the
// turn's database; plain values.
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "client/script/GameKey.h"
#include "client/turndata/DropRecords.h"

class CGameDB;

struct S_HYPERCASTREQUEST {
    DROP::S_DROPPLANET from;
    std::vector<DROP::S_DROPPLANET> to;
    std::u16string text;
    std::u16string gameName;
    S_GAMEKEY key;
};

// One planet (the pick of one: exactly one selected object) or every selected
// planet other than the sender (the pick of several). None when the pick of
// one has not exactly one selected object, the pick of several an empty
// selection, or when nothing could be read. Unnamed planets get "#" and their number.
std::optional<S_HYPERCASTREQUEST> BuildHypercastRequest(CGameDB& db, const S_GAMEKEY& key,
                                                        const std::u16string& gameName, const DROP::S_DROPPLANET& from,
                                                        const std::list<S_STORAGELINK>& selection, bool several);
