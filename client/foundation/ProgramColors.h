#pragma once
// CProgramColors: the program's colours by colour id (ProgramColorId), at
// their built-in values until loaded. The display settings own them and the
// hosts hand them to the windows they make. Any thread may read them (the
// map's render thread does) while the options page replaces them: every call
// takes the table's lock and answers copies. Reading an id the table lacks
// adds nothing.
#include <map>
#include <optional>

#include "client/foundation/FontsAndColors.h"

class CProfile;

class CProgramColors {
public:
    CProgramColors() { ResetToDefaults(); }

    // The entry of the id; none when the table holds no entry of it.
    std::optional<S_COLORITEM> Find(int32_t id) const;
    // The screen colour of the id; black when the table holds none.
    COLORREF Screen(int32_t id) const;
    // The screen colour of the id; its built-in colour when the table holds none,
    // otherwise: an id that is not a program colour.
    COLORREF ScreenOrDefault(int32_t id, COLORREF otherwise) const;
    // A copy of the whole table.
    std::map<int32_t, S_COLORITEM> All() const;
    // The table becomes the given one (the options dialog's).
    void Replace(std::map<int32_t, S_COLORITEM> colors);
    void Set(int32_t id, const S_COLORITEM& item);
    // Every program colour back to its built-in entry; other ids stay.
    void ResetToDefaults();

    // Profile form: "Colors"/"Color.<id>" = "#RRGGBB,#RRGGBB" (screen, printer).
    // Loading starts from an empty table and reads each program colour over its
    // default; saving writes each program colour (black for one the table lacks).
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;

private:
    CLockedMap<int32_t, S_COLORITEM> m_colors;
};
