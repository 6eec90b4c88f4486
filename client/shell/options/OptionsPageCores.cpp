/*
 * Holds the editing rules of the options pages apart from their widgets. The cores change parts of
 * the settings record in place: they check or clamp what a page passes in where the field needs
 * it, write the field and then run the modified callback. Refused input leaves the record alone
 * and runs no callback. Several cores keep row tables of their own, so sorting changes what a row
 * number means but not the record. The transport core works on serialized bytes and reads a game's
 * settings back before it takes them.
 */
#include "client/shell/options/OptionsPageCores.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <algorithm>
#include <set>

#include "client/foundation/NameFilters.h"
#include "client/shell/options/OptionsLinks.h"
#include "client/shell/options/OptionsScheduleText.h"
#include "platform/Archive.h"

namespace {
// Calling an empty std::function throws, so a core made without a callback skips the call.
void Notify(const ModifiedFn& fn) {
    if (fn) fn();
}

// Turns a selection in any order, with repeats, into ascending valid rows: {4, 1, 4, -1} with
// count 4 becomes {1}. The sort must come first because std::unique drops only neighbouring
// repeats, and Delete relies on the ascending order.
std::vector<int> SortedUnique(std::vector<int> rows, int count) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int r) { return r < 0 || r >= count; }), rows.end());
    return rows;
}

bool EndsWithRip(const std::u16string& name) {
    return QString::fromStdU16String(name).endsWith(QLatin1String("_RIP"), Qt::CaseInsensitive);
}
}  // namespace

// ---- Fonts -------------------------------------------------------------------------------------

CFontsPageCore::CFontsPageCore(S_CONFIGURATION& config, ModifiedFn modified) : m_modified(std::move(modified)) {
    for (const S_FONTDEFAULT& f : g_FontDefaults) {
        // The display name is the record's key, and operator[] adds an entry for a font the record
        // lacks. The entry's address is kept, so these entries must stay in the record while the
        // core lives.
        const QString name = QString::fromStdU16String(f.displayName);
        m_entries.emplace_back(name, &config.Fonts[name]);
    }
}

S_FONTROW CFontsPageCore::Row(int row) const {
    const auto& [name, font] = m_entries.at(size_t(row));
    return S_FONTROW{name, QString::fromStdU16String(font->face), QString::number(font->size),
                     font->bold ? QStringLiteral("Bold") : QStringLiteral("Normal"),
                     font->italic ? QStringLiteral("Italic") : QStringLiteral("Normal")};
}

// Applies one cell's new value to the edited row and to every selected row, so a multiple
// selection changes together. Column 0 is the name and cannot be edited; 1 to 4 are face, size,
// bold and italic.
void CFontsPageCore::Edit(const std::vector<int>& selected, int row, int column, const QString& text) {
    if (row < 0 || row >= RowCount() || column < 1 || column > 4) return;
    std::vector<int> rows = selected;
    rows.push_back(row);
    rows = SortedUnique(rows, RowCount());
    // Text that is no number reads as 0, so "abc" and "-3" both end as size 1, while " 12 " gives
    // 12.
    int size = text.trimmed().toInt();
    if (size <= 0) size = 1;
    for (int r : rows) {
        S_FONTSETTING& font = *m_entries[size_t(r)].second;
        switch (column) {
            case 1:
                font.face = text.toStdU16String();
                break;
            case 2:
                font.size = size;
                break;
            case 3:
                // Any text other than "Bold", in whatever case, turns bold off; column 4 treats
                // "Italic" the same way.
                font.bold = text.compare(QLatin1String("Bold"), Qt::CaseInsensitive) == 0;
                break;
            case 4:
                font.italic = text.compare(QLatin1String("Italic"), Qt::CaseInsensitive) == 0;
                break;
            default:
                break;
        }
    }
    Notify(m_modified);
}

QStringList CFontsPageCore::FontFamilies() {
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

// ---- Colors ------------------------------------------------------------------------------------

CColorsPageCore::CColorsPageCore(S_CONFIGURATION& config, ModifiedFn modified) : m_modified(std::move(modified)) {
    for (const S_COLORDEFAULT& d : g_ColorDefaults) {
        // A color already in the record keeps its value, and only a newly inserted one takes the
        // program default. The rows then point at the map's entries.
        auto [it, inserted] = config.Colors.try_emplace(d.item.id);
        if (inserted) it->second = d.item;
        m_rows.emplace_back(QString::fromStdU16String(d.displayName), &it->second);
    }
}

QString CColorsPageCore::Name(int row) const { return m_rows.at(size_t(row)).first; }

// Column 0 is the screen color, which every row has; column 1 is the printer color, which can be
// picked only where the item has one. SetColor uses the same test, so a pick in another column
// changes nothing.
bool CColorsPageCore::CanPick(int row, int column) const {
    if (row < 0 || row >= RowCount()) return false;
    if (column == 0) return true;
    return column == 1 && Item(row).hasPrinterColor;
}

void CColorsPageCore::SetColor(int row, int column, COLORREF color) {
    if (!CanPick(row, column)) return;
    S_COLORITEM& item = *m_rows[size_t(row)].second;
    (column == 0 ? item.screen : item.printer) = color;
    Notify(m_modified);
}

void CColorsPageCore::RestoreDefaults() {
    // Sort may have moved the rows, so the default is found by display name and not by position.
    // The whole item is replaced, screen and printer color together.
    for (auto& [name, item] : m_rows) {
        for (const S_COLORDEFAULT& d : g_ColorDefaults)
            if (name == QString::fromStdU16String(d.displayName)) {
                *item = d.item;
                break;
            }
    }
    Notify(m_modified);
}

// Orders the rows only; the record is not touched and no change is reported. Row numbers a caller
// held before the sort may name other colors afterwards.
void CColorsPageCore::Sort(int column, bool ascending) {
    auto less = [column](const std::pair<QString, S_COLORITEM*>& a, const std::pair<QString, S_COLORITEM*>& b) {
        switch (column) {
            case 0:
                return a.second->screen < b.second->screen;
            case 1:
                // Items without a printer color form a group of their own, first when ascending
                // and last when descending, so their unused printer value is never compared with a
                // real one.
                if (a.second->hasPrinterColor != b.second->hasPrinterColor)
                    return a.second->hasPrinterColor < b.second->hasPrinterColor;
                return a.second->printer < b.second->printer;
            default:
                return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
        }
    };
    // Descending order swaps the arguments instead of negating the result: a negated "less" would
    // be true for equal rows, which std::stable_sort does not allow.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const auto& a, const auto& b) { return ascending ? less(a, b) : less(b, a); });
}

// ---- Race colors -------------------------------------------------------------------------------

CRaceColorsPageCore::CRaceColorsPageCore(S_GAMECONFIGURATION& game, const S_RACECOLORS& defaults, ModifiedFn modified)
    : m_game(game),
      m_copy(game.RaceColors),
      m_defaults(defaults),
      m_names(game.RaceNames),
      m_modified(std::move(modified)) {
    // The page starts in name order. By now m_copy holds the game's own race colors as they were
    // when the core was made.
    Sort(0, true);
}

// Takes the screen colors of the four planet items as the colors of a race without its own. A
// color missing from the map becomes 0, which is black; slots 2 and 3 keep what S_RACECOLORS gives
// them.
S_RACECOLORS CRaceColorsPageCore::ProgramDefaults(const std::map<int32_t, S_COLORITEM>& colors) {
    auto screen = [&colors](int32_t id) {
        auto it = colors.find(id);
        return it != colors.end() ? it->second.screen : COLORREF(0);
    };
    S_RACECOLORS c;
    c.colors[0] = screen(COLOR_FRIENDLY_PLANETS);
    c.colors[1] = screen(COLOR_HOSTILE_PLANETS);
    c.colors[4] = screen(COLOR_ARCHIVE_FRIENDLY);
    c.colors[5] = screen(COLOR_ARCHIVE_HOSTILE);
    return c;
}

// There is no separate flag: a race has its own colors exactly when the game's map has an entry
// for it.
bool CRaceColorsPageCore::HasOwnColors(int row) const { return m_game.RaceColors.count(Name(row)) != 0; }

COLORREF CRaceColorsPageCore::Color(int row, int column) const {
    // Column 2 shows slot 1 and any other column slot 0; a race without an entry shows the
    // defaults.
    const size_t slot = column == 2 ? 1 : 0;
    auto it = m_game.RaceColors.find(Name(row));
    return it != m_game.RaceColors.end() ? it->second.colors[slot] : m_defaults.colors[slot];
}

S_RACECOLORS& CRaceColorsPageCore::EnsureEntry(const std::u16string& race) {
    auto it = m_game.RaceColors.find(race);
    if (it != m_game.RaceColors.end()) return it->second;
    // The working copy is asked before the defaults, so colors that ToggleOwn took out of the
    // record come back. try_emplace leaves an existing copy as it is.
    auto copy = m_copy.try_emplace(race, m_defaults).first;
    return m_game.RaceColors[race] = copy->second;
}

// Switches a race between its own colors and the defaults. After a pick, one call erases the
// record's entry and the next brings the picked color back through EnsureEntry.
void CRaceColorsPageCore::ToggleOwn(int row) {
    if (row < 0 || row >= RowCount()) return;
    const std::u16string race = Name(row);
    if (m_game.RaceColors.count(race))
        m_game.RaceColors.erase(race);  // the working copy keeps them for a second click
    else
        EnsureEntry(race);
    Notify(m_modified);
}

void CRaceColorsPageCore::SetColor(int row, int column, COLORREF color) {
    if (row < 0 || row >= RowCount() || (column != 1 && column != 2)) return;
    const std::u16string race = Name(row);
    const size_t slot = column == 2 ? 1 : 0;
    // Picking a color gives the race an entry if it had none, with its other slots from the
    // working copy or the defaults.
    EnsureEntry(race).colors[slot] = color;
    // The copy gets the same color, or switching the race off and on again would bring back the
    // older one.
    m_copy.try_emplace(race, m_defaults).first->second.colors[slot] = color;
    Notify(m_modified);
}

void CRaceColorsPageCore::Sort(int column, bool ascending) {
    // Sorts by the color the row shows, so races without an entry compare by the default color.
    auto colorOf = [this, column](const std::u16string& race) {
        const size_t slot = column == 2 ? 1 : 0;
        auto it = m_game.RaceColors.find(race);
        return it != m_game.RaceColors.end() ? it->second.colors[slot] : m_defaults.colors[slot];
    };
    auto less = [&](const std::u16string& a, const std::u16string& b) {
        if (column == 0)
            return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) < 0;
        return colorOf(a) < colorOf(b);
    };
    std::stable_sort(m_names.begin(), m_names.end(), [&](const std::u16string& a, const std::u16string& b) {
        if (column == 0) {
            const bool ra = EndsWithRip(a), rb = EndsWithRip(b);
            // Tested before the direction is applied: "Ants", "Bee_RIP", "Zed" sort as Ants, Zed,
            // Bee_RIP ascending and Zed, Ants, Bee_RIP descending. Color columns do not set these
            // names apart.
            if (ra != rb) return rb;  // the dead come last whichever way
        }
        return ascending ? less(a, b) : less(b, a);
    });
}

// ---- a game's rule bits ------------------------------------------------------------------------

const std::array<S_OPTIONBIT, 21> kGameOptionBits = {{
    {0, 1001},  {1, 1319},  {2, 1320},  {3, 1321},  {4, 1322},  {5, 1323},  {6, 1324},
    {7, 1325},  {8, 1326},  {9, 1333},  {10, 1334}, {11, 1335}, {12, 1329}, {13, 1330},
    {14, 1331}, {15, 1332}, {16, 1327}, {17, 1373}, {18, 1374}, {19, 1441}, {20, 1442},
}};

// Bits 1 and 4 rule the others, and each is enabled only while the other is off. With bit 1 alone
// set, its own group and the againstBit4 group are enabled, while bits 2, 4, 15 and 16 are not.
// The sets and bit 4 cover all of kGameOptionBits, so the last return serves other numbers only.
bool CGameMainPageCore::IsEnabled(int bit) const {
    static const std::set<int> byBit1 = {0, 5, 7, 8, 9, 12, 13, 14, 18, 19, 20};
    static const std::set<int> byBit4 = {15, 2, 16};
    static const std::set<int> againstBit4 = {1, 6, 3, 11, 10, 17};
    if (byBit1.count(bit)) return IsChecked(1);
    if (byBit4.count(bit)) return IsChecked(4);
    if (againstBit4.count(bit)) return !IsChecked(4);
    if (bit == 4) return !IsChecked(1);
    return true;
}

// Changes this one bit and no dependent one: clearing bit 1 disables bit 0 through IsEnabled but
// leaves its value set. The range check also keeps the shift below 32, beyond which it is
// undefined for a 32-bit value.
void CGameMainPageCore::SetBit(int bit, bool on) {
    if (bit < 0 || bit > 31) return;
    if (on)
        m_game.Options |= 1u << bit;
    else
        m_game.Options &= ~(1u << bit);
    Notify(m_modified);
}

// ---- Passwords ---------------------------------------------------------------------------------

CPasswordsPageCore::CPasswordsPageCore(S_GAMECONFIGURATION& game, ModifiedFn modified,
                                       std::function<QString()> newPassword)
    : m_game(game), m_modified(std::move(modified)), m_newPassword(std::move(newPassword)) {
    // A caller may pass its own generator, which makes the passwords predictable in a test; an
    // empty one falls back to random passwords.
    if (!m_newPassword) m_newPassword = &CPasswordsPageCore::RandomPassword;
    // m_rows maps a visible row to its index in Races, skipping removed entries. With the second
    // of three races removed it holds {0, 2}, so row 1 is Races[2].
    for (size_t i = 0; i < m_game.Races.size(); ++i)
        if (!m_game.Races[i].Removed) m_rows.push_back(int(i));
}

// Draws 8 characters from an alphabet of 32 that leaves out l, o, 0 and 1. The size of the array
// counts the closing zero, hence the minus one, and bounded() excludes its upper limit.
QString CPasswordsPageCore::RandomPassword() {
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 8; ++i) out += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return out;
}

namespace {
// Index in the game's race list (removed entries included, so a name typed
// back restores its race) of the race named exactly so, -1 when none.
int FindRaceEntry(const S_GAMECONFIGURATION& game, const std::u16string& name) {
    // The names are listed in the order of Races with none left out, so a position in this list is
    // also an index into Races.
    QStringList names;
    names.reserve(qsizetype(game.Races.size()));
    for (const S_OPTRACEENTRY& e : game.Races) names << QString::fromStdU16String(e.info.race);
    return FindPasswordEntry(names, QString::fromStdU16String(name));
}
}  // namespace

// Removed entries count as taken too, so Add and Copy do not create a second entry under a name
// that SetName could still restore.
bool CPasswordsPageCore::NameTaken(const std::u16string& name) const { return FindRaceEntry(m_game, name) >= 0; }

// Returns the visible row, not the index in Races. It does not run the callback, so that a caller
// adding several entries reports them once.
int CPasswordsPageCore::AppendEntry(const std::u16string& name) {
    S_OPTRACEENTRY e;
    e.info.race = name;
    e.info.password = m_newPassword().toStdU16String();
    e.info.turn = -1;
    e.info.section = -1;
    m_game.Races.push_back(e);
    m_rows.push_back(int(m_game.Races.size()) - 1);
    return int(m_rows.size()) - 1;
}

int CPasswordsPageCore::Add() {
    int n = 0;
    while (NameTaken(QStringLiteral("New.%1").arg(n).toStdU16String())) ++n;
    const int row = AppendEntry(QStringLiteral("New.%1").arg(n).toStdU16String());
    Notify(m_modified);
    return row;
}

// Copies names only: each new entry gets a fresh password from AppendEntry. Copying "Ants" gives
// "Ants.1", and copying it again "Ants.2".
void CPasswordsPageCore::Copy(std::vector<int> rows) {
    rows = SortedUnique(std::move(rows), int(m_rows.size()));
    if (rows.empty()) return;
    for (int row : rows) {
        // The name is taken by value because AppendEntry grows Races, which can move its entries.
        // New rows go to the end, so the row numbers still to be visited stay right.
        const QString base = QString::fromStdU16String(Entry(row).info.race);
        int n = 1;
        while (NameTaken(QStringLiteral("%1.%2").arg(base).arg(n).toStdU16String())) ++n;
        AppendEntry(QStringLiteral("%1.%2").arg(base).arg(n).toStdU16String());
    }
    Notify(m_modified);
}

// Entries are marked as removed and stay in Races, so the indexes in m_rows remain valid and a
// deleted name can be restored by SetName.
void CPasswordsPageCore::Delete(std::vector<int> rows) {
    rows = SortedUnique(std::move(rows), int(m_rows.size()));
    if (rows.empty()) return;
    for (int row : rows) m_game.Races[size_t(m_rows[size_t(row)])].Removed = true;
    // Runs from the last row to the first: with rows 1 and 3, erasing 1 first would shift row 3
    // down to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_rows.erase(m_rows.begin() + *it);
    Notify(m_modified);
}

void CPasswordsPageCore::DeleteAll() {
    for (int index : m_rows) m_game.Races[size_t(index)].Removed = true;
    m_rows.clear();
    Notify(m_modified);
}

// An unknown row or the password already stored answers Unchanged, and neither that nor Refused
// runs the callback.
CPasswordsPageCore::EEdit CPasswordsPageCore::SetPassword(int row, const QString& text) {
    if (row < 0 || row >= int(m_rows.size())) return EEdit::Unchanged;
    const std::u16string password = ExtractValidPassword(text).toStdU16String();
    // A typo must not wipe the race's password: a text without a valid one is refused.
    if (password.empty()) return EEdit::Refused;
    S_OPTRACEENTRY& e = m_game.Races[size_t(m_rows[size_t(row)])];
    if (password == e.info.password) return EEdit::Unchanged;
    e.info.password = password;
    Notify(m_modified);
    return EEdit::Changed;
}

// Renames a row, or brings back a removed race when the new name belongs to one. Locked names stay
// as they are, and the name of a race still listed is refused, so two visible rows do not end up
// with the same name.
CPasswordsPageCore::EEdit CPasswordsPageCore::SetName(int row, const QString& text) {
    if (row < 0 || row >= int(m_rows.size())) return EEdit::Unchanged;
    const int index = m_rows[size_t(row)];
    S_OPTRACEENTRY& e = m_game.Races[size_t(index)];
    if (e.NameLocked) return EEdit::Unchanged;
    const std::u16string name = ExtractValidName(text).toStdU16String();
    if (name.empty()) return EEdit::Refused;
    if (name == e.info.race) return EEdit::Unchanged;
    const int found = FindRaceEntry(m_game, name);
    if (found < 0) {
        e.info.race = name;
        Notify(m_modified);
        return EEdit::Changed;
    }
    S_OPTRACEENTRY& other = m_game.Races[size_t(found)];
    if (!other.Removed) return EEdit::Refused;
    // The row moves to the restored entry, which keeps its own password, and the entry it showed
    // before becomes the removed one. With m_rows {0, 1} and Races[2] removed, giving row 1 that
    // name leaves {0, 2}.
    other.Removed = false;
    e.Removed = true;
    m_rows[size_t(row)] = found;
    Notify(m_modified);
    return EEdit::Restored;
}

// ---- Scheduler ---------------------------------------------------------------------------------

QString CSchedulerPageCore::DayText(int day) const {
    if (day < 0 || day > 6) return {};
    return ScheduleDayText(m_game.Schedule.days[size_t(day)]);
}

// Stores the parsed day and returns it as text again, so the page can show what was understood in
// place of what was typed.
QString CSchedulerPageCore::LeaveDay(int day, const QString& text) {
    if (day < 0 || day > 6) return {};
    m_game.Schedule.days[size_t(day)] = ParseScheduleDay(text);
    Notify(m_modified);
    return DayText(day);
}

QDate CSchedulerPageCore::Date() const {
    // Today stands in for display only; the record keeps its invalid date until SetDate is called.
    if (!m_game.Schedule.date.IsValid()) return QDate::currentDate();
    return m_game.Schedule.date.ToLocal().date();
}

void CSchedulerPageCore::SetDate(const QDate& date) {
    // The day is stored as local midnight, which matches the conversion to local time in Date().
    m_game.Schedule.date = DOCRECORDS::S_OLEDATETIME::FromLocal(QDateTime(date, QTime(0, 0)));
    Notify(m_modified);
}

void CSchedulerPageCore::SetGmt(bool on) {
    m_game.Schedule.gmt = on;
    Notify(m_modified);
}

// ---- General -----------------------------------------------------------------------------------

void CGeneralPageCore::Changed() { Notify(m_modified); }

void CGeneralPageCore::SetMapFlag(int index, bool on) {
    if (index < 0 || index >= int(m_config.MapFlags.size())) return;
    m_config.MapFlags[size_t(index)] = on;
    Changed();
}

void CGeneralPageCore::SetCloseMapOnEscape(bool on) {
    m_config.CloseMapOnEscape = on;
    Changed();
}

void CGeneralPageCore::SetMapQuality(int quality) {
    // Out-of-range values are pulled to the nearest limit and not refused, so 5 is stored as 2;
    // size and zoom step do the same between 1 and 9.
    m_config.MapQuality = std::clamp(quality, 0, 2);
    Changed();
}

void CGeneralPageCore::SetObjectsSize(int size) {
    m_config.ObjectsSize = std::clamp(size, 1, 9);
    Changed();
}

void CGeneralPageCore::SetZoomStep(int step) {
    m_config.ZoomStep = std::clamp(step, 1, 9);
    Changed();
}

// Answers whether the text is acceptable, not whether it changed anything. " 4 " is taken as 4,
// "9" and "2.5" are refused, and the value already stored gives true without running the callback.
bool CGeneralPageCore::SetRadiusText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    // Only a whole number of the map's range is taken; the map renderer reads it as it stands.
    if (!ok || value < 1 || value > 8) return false;
    if (value != m_config.RadiusNum) {
        m_config.RadiusNum = value;
        Changed();
    }
    return true;
}

const std::array<int, 8> kConfirmationControls = {1001, 1375, 1376, 1377, 1378, 1415, 1444, 1549};

// ---- Background --------------------------------------------------------------------------------

CBackgroundPageCore::CBackgroundPageCore(S_BACKGROUNDIMAGE& image, bool gameLevel, ModifiedFn modified)
    : m_image(image), m_gameLevel(gameLevel), m_modified(std::move(modified)) {}

void CBackgroundPageCore::SetEnabled(bool on) {
    m_image.enabled = on;
    Notify(m_modified);
}

void CBackgroundPageCore::SetUseDefault(bool on) {
    // The choice to use the default image exists for a game only; at application level the call
    // does nothing.
    if (!m_gameLevel) return;
    m_image.useDefault = on;
    Notify(m_modified);
}

void CBackgroundPageCore::SetPath(const QString& path) {
    const std::u16string text = path.toStdU16String();
    if (text == m_image.fileName) return;
    m_image.fileName = text;
    Notify(m_modified);
}

// position holds the scale in elements 0 and 1 and the offset in 2 and 3, so SetScale and
// SetOffset leave each other's pair alone.
void CBackgroundPageCore::SetScale(float x, float y) {
    if (x == m_image.position[0] && y == m_image.position[1]) return;
    m_image.position[0] = x;
    m_image.position[1] = y;
    Notify(m_modified);
}

void CBackgroundPageCore::SetOffset(float x, float y) {
    if (x == m_image.position[2] && y == m_image.position[3]) return;
    m_image.position[2] = x;
    m_image.position[3] = y;
    Notify(m_modified);
}

void CBackgroundPageCore::SetLevel(int level) {
    // Clamped before the cast to one byte: 300 becomes 100, whereas the cast alone would wrap it
    // to 44.
    const uint8_t value = uint8_t(std::clamp(level, 0, 100));
    if (value == m_image.opacity) return;
    m_image.opacity = value;
    Notify(m_modified);
}

// ---- AI ----------------------------------------------------------------------------------------

CAIPageCore::CAIPageCore(S_AISETTINGS& ai, bool gameLevel, ModifiedFn modified)
    : m_ai(ai), m_gameLevel(gameLevel), m_modified(std::move(modified)) {}

void CAIPageCore::Changed() { Notify(m_modified); }

// The text setters store the text as given, without trimming or checking it, and report a change
// on every call, even for the same text.
void CAIPageCore::SetShell(const QString& text) {
    m_ai.Shell = text;
    Changed();
}

void CAIPageCore::SetExe(const QString& text) {
    m_ai.Exe = text;
    Changed();
}

void CAIPageCore::SetParameters(const QString& text) {
    m_ai.Parameters = text;
    Changed();
}

void CAIPageCore::SetDirectory(const QString& text) {
    m_ai.Directory = text;
    Changed();
}

void CAIPageCore::SetEnable(bool on) {
    m_ai.Enable = on;
    Changed();
}

void CAIPageCore::SetAutoRun(bool on) {
    m_ai.AutoRun = on;
    Changed();
}

void CAIPageCore::SetDefaultSettings(bool on) {
    if (!m_gameLevel) return;
    m_ai.DefaultSettings = on;
    Changed();
}

void CAIPageCore::SetMode(int mode) {
    // Any mode other than 0 is stored as 1.
    m_ai.ModeAI = mode == 0 ? 0 : 1;
    Changed();
}

// ---- Transport ---------------------------------------------------------------------------------

namespace {
QByteArray RecordBytes(const DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& mode) {
    CMemStream stream;
    {
        // The archive has its own scope so that it is flushed and closed before the stream's bytes
        // are read. A copy is serialized because mode is const and Serialize also does the
        // loading.
        CArchive out(stream, CArchive::store);
        DOCRECORDS::S_TRANSPORT_CONNECTION_MODE copy = mode;
        copy.Serialize(out);
        out.Flush();
    }
    const std::vector<uint8_t>& bytes = stream.Bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Reads into a local record and moves it to mode only after everything succeeded, so a failure
// leaves the caller's settings as they were. A standard exception thrown while reading is answered
// with false.
bool ReadRecordBytes(const QByteArray& bytes, DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& mode) {
    if (bytes.isEmpty()) return false;
    try {
        CMemStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        DOCRECORDS::S_TRANSPORT_CONNECTION_MODE read;
        {
            CArchive in(stream, CArchive::load);
            read.Serialize(in);
        }
        // Bytes left over mean the data is not one whole record, so they are refused just like
        // data that ends early.
        if (stream.Position() != stream.Bytes().size()) return false;
        mode = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

CTransportPageCore::CTransportPageCore(S_CONFIGURATION& config, S_GAMECONFIGURATION* game, ModifiedFn modified)
    : m_config(config), m_game(game), m_modified(std::move(modified)) {}

// A game's settings are serialized anew on each call; the application's defaults are already kept
// as bytes and returned as they are.
QByteArray CTransportPageCore::Settings() const {
    return m_game ? RecordBytes(m_game->Connection) : m_config.TransportDefaults;
}

// A game's bytes are checked here by reading them into its Connection. Refused bytes return false
// with the record unchanged and no callback run.
bool CTransportPageCore::Take(const QByteArray& settings) {
    if (m_game) {
        if (!ReadRecordBytes(settings, m_game->Connection)) return false;
    } else {
        // The transport reads the defaults itself when they are applied (and refuses damaged bytes there).
        if (settings.isEmpty()) return false;
        IOptionsChatPanelFactory* chat = GetOptionsChatPanelFactory();
        // Without a chat factory the edited bytes replace the defaults whole, chat settings
        // included.
        m_config.TransportDefaults = chat ? chat->KeepChat(m_config.TransportDefaults, settings) : settings;
    }
    Notify(m_modified);
    return true;
}
