#pragma once
// A game's treaties: what its race offered, received, signed, broke or
// closed. The game document keeps the list (and an index from digest to
// position) under its treaty lock and stores it in "<game>.misc/treaties.xml";
// the treaties table shows one row per treaty. Nothing here locks.
#include <QString>
#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

class CTableItem;
class CTableHeader;

struct S_TREATY {
    enum State : int32_t { New = 1, Signed = 2, Broken = 3, Closed = 4 };
    int32_t fromTurn = 0;
    int32_t turn = 0;
    uint32_t digest = 0;                            // unique among the game's treaties
    int64_t created = 0, signedAt = 0, closed = 0;  // seconds since 1970
    std::u16string fromRace;
    std::u16string toRace;
    std::u16string text;  // lines separated by CR LF
    int32_t state = 0;
    bool operator==(const S_TREATY&) const = default;
};

// "new", "signed", "broken", "closed"; "unknown" for other states.
QString TreatyStateWord(int32_t state);

// Attributes from_turn, turn, digest, created, signed, closed, from_race,
// to_race and (for the states 1 to 4) type; the element's text is the treaty's.
void WriteTreatyElement(const S_TREATY& treaty, pugi::xml_node element);
// Reads them back; throws CXmlFormatError (MailTemplates.h) for a missing
// attribute, a number or a date that does not read. A missing "type" (a treaty
// of no known state) leaves the state as it was.
void ReadTreatyElement(S_TREATY& treaty, pugi::xml_node element);

// The treaties of the file; a missing file gives none. False (list and index
// emptied, a line in the log) when the file cannot be read whole. Never writes.
bool LoadTreaties(const QString& path, std::vector<S_TREATY>& list, std::map<uint32_t, int>& index);
// Writes the whole list through a temporary file. A file there that cannot be
// read is kept as "<name>.damaged" first. False (and a log line) on failure.
bool SaveTreaties(const QString& path, const std::vector<S_TREATY>& list);

// The treaties table's row of a treaty (link: the digest, slot 0).
void FillTreatyRow(const S_TREATY& treaty, CTableItem& row, const CTableHeader& header);
