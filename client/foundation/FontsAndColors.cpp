/*
 * Holds the built-in fonts and colours and converts both from text, and fonts to text as well.
 * Fonts are found by their position in the table, colours by the id stored in the row.
 * ParseFontText starts from the built-in font and replaces only what the text supplies, while
 * ParseColorText reports through its result whether the text was empty or matched one of two
 * notations.
 */
#include "client/foundation/FontsAndColors.h"

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"

// DefaultFont picks a row by position and does not look at the row's own id, so the rows must stay
// in the order of the indexes callers pass.
const std::array<S_FONTDEFAULT, FONT_COUNT> g_FontDefaults{{
    {FONT_TABLE_HEADER, u"Tables (header)", 11, u"Verdana", false, false},
    {FONT_TABLE_GROUPING, u"Tables (grouping)", 7, u"Verdana", true, false},
    {FONT_TABLE_FOOTER, u"Tables (footer)", 11, u"Verdana", false, false},
    {FONT_TABLE_BODY, u"Tables (body)", 9, u"Tahoma", false, false},
    {FONT_MAP, u"Map", 13, u"Verdana", false, false},
    {FONT_MAP_FOOTER, u"Map (footer)", 12, u"Tahoma", false, false},
    {FONT_ORDER, u"Order", 8, u"Verdana", false, false},
    {FONT_BROADCASTS, u"Broadcasts", 11, u"Verdana", false, false},
    {FONT_BATTLE_VIEWER, u"Battle viewer", 9, u"Tahoma", false, false},
    {FONT_BATTLE_SIMULATOR, u"Battle simulator", 13, u"Verdana", false, false},
    {FONT_BATTLE_SIMULATOR_HEADER, u"Battle simulator (header)", 9, u"Verdana", true, false},
    {FONT_LISTS_HEADER, u"Lists/Trees header", 8, u"Verdana", true, false},
    {FONT_TEXT_EDITORS_HEADER, u"Text editors header", 10, u"Verdana", false, false},
    {FONT_LOG_VIEWER, u"Log viewer", 8, u"Verdana", false, false},
    {FONT_CONSOLE, u"Console", 10, u"Courier", false, false},
    {FONT_MAIL_EDITOR, u"Mail editor", 10, u"Courier", false, false},
    {FONT_NOTES, u"Notes", 10, u"Courier", false, false},
    {FONT_CHAT, u"Chat", 11, u"Tahoma", false, false},
}};

namespace {
// Turns red-first hex into a COLORREF, which has red in the lowest byte: 0x74BADC becomes
// 0x00DCBA74. The shifted values are not masked, because RGB keeps only the low byte of each.
constexpr COLORREF Hex(uint32_t rrggbb) { return RGB(rrggbb >> 16, rrggbb >> 8, rrggbb); }
constexpr S_COLORDEFAULT Both(int32_t id, const char16_t* name, uint32_t screen, uint32_t printer) {
    return {{Hex(screen), Hex(printer), 1, id}, name};
}
// Leaves the printer colour and the field after it at 0, where Both stores a 1.
constexpr S_COLORDEFAULT ScreenOnly(int32_t id, const char16_t* name, uint32_t screen) {
    return {{Hex(screen), 0, 0, id}, name};
}
}  // namespace

// Rows do not follow the ids: id 29 stands at position 5. Look a colour up by item.id, never by
// its position, and give a new row an unused id, since DefaultColor stops at the first match.
const std::array<S_COLORDEFAULT, kColorCount> g_ColorDefaults{{
    Both(0, u"Background", 0x000000, 0xFFFFFF),
    Both(1, u"Maps border", 0x7F7F7F, 0x7F7F7F),
    Both(2, u"Unidentified planets", 0x7F7F7F, 0x7F7F7F),
    Both(3, u"Uninhabited planets", 0x00B400, 0x007F00),
    Both(4, u"Your planets", 0xFFFFFF, 0x000000),
    Both(29, u"Your planets (from archive)", 0xAAAAAA, 0x3F3F3F),
    Both(5, u"Fiendly planets", 0x00FFFF, 0x007F7F),
    Both(6, u"Hostile planets", 0xFF0000, 0x7F0000),
    Both(24, u"Archive planets (empty)", 0x006400, 0x005F00),
    Both(25, u"Archive planets (friendly)", 0x00AAAA, 0x00AAAA),
    Both(26, u"Archive planets (hostile)", 0xAA0000, 0xAA0000),
    Both(7, u"Grid", 0x3F3F3F, 0xC0C0C0),
    Both(27, u"Fiendly races", 0x006000, 0x006000),
    Both(28, u"Hostile races", 0x600000, 0x600000),
    ScreenOnly(8, u"Table background (ODD lines)", 0xE8E8E8),
    ScreenOnly(9, u"Table background (EVEN lines)", 0xF3F3F3),
    ScreenOnly(10, u"Table background (selected lines)", 0x00007F),
    Both(11, u"Table grid", 0x7F7F7F, 0x3F3F3F),
    Both(12, u"Table foreground", 0x000000, 0x000000),
    ScreenOnly(13, u"Table foreground (selected)", 0xFFFF00),
    ScreenOnly(21, u"Table foreground (launched)", 0x00007F),
    ScreenOnly(22, u"Table foreground (in space)", 0x00007F),
    ScreenOnly(23, u"Table foreground (upgrade)", 0x7F007F),
    Both(14, u"Your groups in space", 0x00FFFF, 0x007F7F),
    Both(15, u"Enemy groups in space", 0x00FFFF, 0x007F7F),
    Both(16, u"Incoming groups", 0xFF0000, 0x7F0000),
    Both(17, u"Unidentified groups", 0x7F0000, 0xC00000),
    Both(18, u"Unidentified groups tracks", 0x0000BF, 0x00007F),
    Both(19, u"Routes", 0x606060, 0x606060),
    Both(30, u"Planets movement", 0xC0C0C0, 0x606060),
    ScreenOnly(20, u"Shoot line", 0xFFFF00),
    ScreenOnly(32, u"Incredible shoots", 0xFF0000),
    ScreenOnly(31, u"Races hypocenters marker", 0xFFFFFF),
    ScreenOnly(33, u"Fields", 0x74BADC),
    ScreenOnly(34, u"Hyperchannels", 0x8F00EF),
}};

S_FONTSETTING DefaultFont(int index) {
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and
    // throws too.
    const S_FONTDEFAULT& d = g_FontDefaults.at(size_t(index));
    return S_FONTSETTING{d.size, d.face, d.bold, d.italic};
}

S_FONTSETTING ParseFontText(const QString& text, int index) {
    S_FONTSETTING font = DefaultFont(index);
    std::vector<S_SCANFIELD> f;
    // The face may hold blanks: it runs from after the tab that ends the second word up to the next tab.
    const int n = CTextScan::Scan(text.toStdU16String(), "%d%9s%9s%*c%32[^\t]s", f);
    // Each part is taken only if the scan got that far, so "12" changes the size alone and an
    // empty text gives the default font. The character skipped by %*c has no entry in f, which is
    // why the face is f[3].
    if (n >= 1) font.size = int32_t(f[0].integer);
    if (n >= 2)
        font.bold = QString::fromStdU16String(f[1].text).compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0;
    if (n >= 3)
        font.italic = QString::fromStdU16String(f[2].text).compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0;
    if (n >= 4) font.face = f[3].text;
    return font;
}

// Writes the form ParseFontText reads, for example 9, bold, normal and Courier New with tabs
// between. The face is filled in last because arg replaces the lowest marker left, and a face
// containing something like %1 would otherwise be changed by a later call.
QString FontText(const S_FONTSETTING& font) {
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(font.size)
        .arg(font.bold ? QStringLiteral("bold") : QStringLiteral("normal"))
        .arg(font.italic ? QStringLiteral("italic") : QStringLiteral("normal"))
        .arg(WStringToCString(font.face));
}

std::optional<S_COLORITEM> DefaultColor(int32_t id) {
    for (const S_COLORDEFAULT& d : g_ColorDefaults)
        if (d.item.id == id) return d.item;
    return std::nullopt;
}

// Accepts "#FF8000" as 255, 128, 0 and also "255,128,0". The invalid flag is cleared only when one
// of the two forms yields all three numbers; the original text is kept in either case.
S_COLORTEXT ParseColorText(const QString& text) {
    S_COLORTEXT out;
    out.text = text;
    out.empty = text.isEmpty();
    // Returning here also makes the reads of t[0] below valid.
    if (text.isEmpty()) return out;
    const std::u16string t = text.toStdU16String();
    std::vector<S_SCANFIELD> f;
    static const std::u16string kHexStart = u"#0123456789abcdefABCDEF";
    static const std::u16string kListStart = u"0123456789,";
    // A seven-character list such as "1,22,33" passes the first two tests as well, but fails the
    // scan for want of a "#" and goes on to the list form.
    if (t.size() == 7 && kHexStart.find(t[0]) != std::u16string::npos &&
        CTextScan::Scan(t, "#%02Lx%02Lx%02Lx", f) == 3) {
        out.color = RGB(uint32_t(f[0].integer), uint32_t(f[1].integer), uint32_t(f[2].integer));
        out.invalid = false;
    } else if (kListStart.find(t[0]) != std::u16string::npos && CTextScan::Scan(t, "%d,%d,%d", f) == 3) {
        out.color = RGB(uint32_t(f[0].integer), uint32_t(f[1].integer), uint32_t(f[2].integer));
        out.invalid = false;
    }
    return out;
}
