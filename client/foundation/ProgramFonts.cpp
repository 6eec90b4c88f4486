/*
 * Copies the program's fonts between a profile and the locked array, one key per index. Load
 * replaces the fonts one at a time, so a reader on another thread can meet old and new fonts
 * together.
 */
#include "client/foundation/ProgramFonts.h"

#include "platform/Profile.h"

namespace {
const QString kFonts = QStringLiteral("Fonts");
QString FontKey(int index) { return QStringLiteral("Font.%1").arg(index); }
}  // namespace

S_FONTSETTING CProgramFonts::Get(int index) const { return m_fonts.at(size_t(index)).Get(); }

S_FONTSETTING CProgramFonts::GetOrDefault(int index) const {
    // One copy serves both the test and the result, so a Set in between cannot split them.
    const S_FONTSETTING font = Get(index);
    return font.face.empty() ? DefaultFont(index) : font;
}

void CProgramFonts::Set(int index, const S_FONTSETTING& font) { m_fonts.at(size_t(index)).Set(font); }

void CProgramFonts::Load(const CProfile& profile) {
    for (int i = 0; i < FONT_COUNT; ++i) Set(i, ParseFontText(profile.GetString(kFonts, FontKey(i)), i));
}

void CProgramFonts::Save(CProfile& profile) const {
    for (int i = 0; i < FONT_COUNT; ++i) profile.WriteString(kFonts, FontKey(i), FontText(Get(i)));
}
