/*
 * Keeps a table of screen and printer colours by id behind one lock and converts it to and from
 * profile text. Lookups go through Find, which copies the entry out; changes are made while a
 * CObjectLock is held. Load and Save both walk g_ColorDefaults, so that table decides which ids
 * are read and written. Entries under other ids are not saved, and a load drops them.
 */
#include "client/foundation/ProgramColors.h"

#include "client/foundation/TextScan.h"
#include "platform/Profile.h"

namespace {
const QString kColors = QStringLiteral("Colors");

// The id is written as unsigned, so -1 would become "Color.4294967295".
QString ColorKey(int32_t id) { return QStringLiteral("Color.%1").arg(uint32_t(id)); }

// Each part is padded to two digits, which keeps the text at a fixed width: RGB(255, 128, 10)
// becomes "#FF800A".
QString ColorHex(COLORREF c) {
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}
}  // namespace

std::optional<S_COLORITEM> CProgramColors::Find(int32_t id) const {
    // The entry is copied into the result while the lock is held, so the caller keeps no reference
    // into a map that another thread may replace.
    CSingleLock lock(m_colors.m_cs);
    const auto& map = m_colors.Value();
    auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

COLORREF CProgramColors::Screen(int32_t id) const {
    const std::optional<S_COLORITEM> item = Find(id);
    return item ? item->screen : 0;
}

COLORREF CProgramColors::ScreenOrDefault(int32_t id, COLORREF otherwise) const {
    std::optional<S_COLORITEM> item = Find(id);
    if (!item) item = DefaultColor(id);
    return item ? item->screen : otherwise;
}

std::map<int32_t, S_COLORITEM> CProgramColors::All() const { return m_colors.Get(); }

void CProgramColors::Replace(std::map<int32_t, S_COLORITEM> colors) {
    CObjectLock lock(&m_colors);
    m_colors.Value() = std::move(colors);
}

void CProgramColors::Set(int32_t id, const S_COLORITEM& item) {
    CObjectLock lock(&m_colors);
    m_colors.Value()[id] = item;
}

void CProgramColors::ResetToDefaults() {
    CObjectLock lock(&m_colors);
    // One lock covers the whole loop, so no reader sees a table that is half reset.
    for (const S_COLORDEFAULT& row : g_ColorDefaults) m_colors.Value()[row.item.id] = row.item;
}

void CProgramColors::Load(const CProfile& profile) {
    // The new table is built aside without the lock and put in place by Replace at the end, so
    // readers get either the old colours or the new ones, not a mixture.
    std::map<int32_t, S_COLORITEM> map;
    std::vector<S_SCANFIELD> f;
    for (const S_COLORDEFAULT& row : g_ColorDefaults) {
        S_COLORITEM item = row.item;
        const QString text = profile.GetString(kColors, ColorKey(row.item.id));
        // Both colours are taken or neither: a text with just "#FF0000" yields three numbers, so
        // the screen and the printer colour both keep their defaults.
        if (CTextScan::Scan(text.toStdU16String(), "#%02X%02X%02X,#%02X%02X%02X", f) == 6) {
            item.screen = RGB(uint32_t(f[0].integer), uint32_t(f[1].integer), uint32_t(f[2].integer));
            item.printer = RGB(uint32_t(f[3].integer), uint32_t(f[4].integer), uint32_t(f[5].integer));
        }
        map[row.item.id] = item;
    }
    Replace(std::move(map));
}

void CProgramColors::Save(CProfile& profile) const {
    // Works from a copy, so the lock is not held during the profile writes and all lines come from
    // the same state of the table.
    const std::map<int32_t, S_COLORITEM> map = All();
    for (const S_COLORDEFAULT& row : g_ColorDefaults) {
        auto it = map.find(row.item.id);
        const S_COLORITEM item = it != map.end() ? it->second : S_COLORITEM{};
        profile.WriteString(kColors, ColorKey(row.item.id),
                            ColorHex(item.screen) + QLatin1Char(',') + ColorHex(item.printer));
    }
}
