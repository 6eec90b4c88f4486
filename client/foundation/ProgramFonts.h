#pragma once
// CProgramFonts: the program's 18 fonts (ProgramFontIndex), each empty (no
// face, size 0) until loaded. The display settings own them and the hosts
// hand them to the windows they make. Any thread may read a font while the
// options page sets it: each font is a copy taken under its own lock.
#include <array>

#include "client/foundation/FontsAndColors.h"

class CProfile;

class CProgramFonts {
public:
    // The stored font of the index (throws std::out_of_range for a bad index).
    S_FONTSETTING Get(int index) const;
    // The stored font, or the index's default while it has no face.
    S_FONTSETTING GetOrDefault(int index) const;
    void Set(int index, const S_FONTSETTING& font);

    // Profile form: "Fonts"/"Font.<index>" = "size\tbold|normal\titalic|normal\tface",
    // each read over the index's defaults.
    void Load(const CProfile& profile);
    void Save(CProfile& profile) const;

private:
    std::array<CLockedFont, FONT_COUNT> m_fonts;
};
