/*
 * Moves the program's settings between a CProfile and the members of CAppSettings, one store at a
 * time. LoadFolders, LoadSettings and LoadTables fill the members and set a mark for each store
 * they have read; Save goes by those marks and ends by syncing the profile. Filters, history and
 * custom columns share one layout: a section lists the table ids under the numbers from 1 upwards
 * together with their count, and a further section for each id holds the content. Mail rules and
 * hot keys are numbered directly, while column sets are found by the names of their subsections.
 */
#include "client/shell/base/AppSettings.h"

#include <QDir>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/Log.h"
#include "client/foundation/NamedExpressions.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/script/statements/TableFilters.h"
#include "client/widgets/WindowContext.h"
#include "platform/Profile.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kCount = QStringLiteral("Count");

// Looks for the fixed name first and turns to the string table's text for COLUMNID::Num only when
// that is absent. A section with neither has a count of 0, which LoadFilters takes as a fresh
// profile.
int ListCount(const CProfile& profile, const QString& section) {
    if (profile.Contains(section, kCount)) return profile.GetInt(section, kCount, 0);
    if (CStringTable::Has(COLUMNID::Num)) {
        const QString old = CStringTable::Get(COLUMNID::Num);
        if (!old.isEmpty() && profile.Contains(section, old)) return profile.GetInt(section, old, 0);
    }
    return 0;
}

// The ids of a section's lists ("1".."Count" = id); ids of 0 and repeats are skipped.
std::vector<int32_t> ListIds(const CProfile& profile, const QString& section) {
    std::vector<int32_t> ids;
    const int count = ListCount(profile, section);
    for (int n = 1; n <= count; ++n) {
        bool ok = false;
        // WriteListIds stores ids as unsigned numbers, so a negative id comes back through 64
        // bits: -1 is written as 4294967295, which fits a long long and becomes -1 again in the
        // cast. Reading it directly as a 32-bit int would fail.
        const int32_t id = int32_t(profile.GetString(section, QString::number(n)).toLongLong(&ok));
        if (!ok || id == 0 || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        ids.push_back(id);
    }
    return ids;
}

// Rewrites the whole section, numbering the ids from 1 in the order given. The section is removed
// first because a shorter list would otherwise leave its old higher numbers behind; the count goes
// in last, once n has reached its final value.
void WriteListIds(CProfile& profile, const QString& section, const std::vector<int32_t>& ids) {
    profile.RemoveSection(section);
    int n = 0;
    for (int32_t id : ids) profile.WriteString(section, QString::number(++n), QString::number(uint32_t(id)));
    profile.WriteInt(section, kCount, n);
}

// Uses the same unsigned form as WriteListIds, so id -1 of "History" lives in
// "History\4294967295". Loading and saving must both build the name here or they will not find
// each other's entries.
QString SubSection(const QString& section, int32_t id) {
    return section + QLatin1Char('\\') + QString::number(uint32_t(id));
}

// An empty folder stays empty: adding the slash would turn it into "/", the root of the file
// system.
QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// One row ties a profile key to its default folder name and to the member of S_APPFOLDERS that
// holds the path. Loading, creating and saving all walk the same table through the member pointer,
// so a new folder needs only a member and a row.
struct S_FOLDERKEY {
    const char* key;
    const char* defaultName;
    CSyncString S_APPFOLDERS::*folder;
    bool written;
};
const S_FOLDERKEY kFolderKeys[] = {
    {"DB", "Games", &S_APPFOLDERS::db, true},
    {"ARCHIVE", "Archive", &S_APPFOLDERS::archive, true},
    {"SRV", "SrvRoot", &S_APPFOLDERS::server, true},
    {"TRN", "Transport", &S_APPFOLDERS::transport, true},
    {"MACRO", "Macro", &S_APPFOLDERS::macro, true},
    {"AIData", "AIData", &S_APPFOLDERS::aiData, true},
    // Read only: the chat window owns its folder's setting.
    {"ChatStorage", "ChatStorage", &S_APPFOLDERS::chatStorage, false},
};

}  // namespace

CAppSettings::CAppSettings() {
    S_AISETTINGS defaults;
    defaults.DefaultSettings = true;
    ai.Set(defaults);
}

// The root is cleaned and then given its slash, so "/home/data" and "/home/data/" both yield
// "/home/data/Games/" for "DB". The default passes through WithSlash as well, which leaves it
// unchanged.
void CAppSettings::LoadFolders(const CProfile& profile, const QString& dataRoot) {
    const QString root = WithSlash(QDir::cleanPath(dataRoot));
    for (const S_FOLDERKEY& f : kFolderKeys) {
        const QString def = root + QLatin1String(f.defaultName) + QLatin1Char('/');
        (folders.*f.folder).Set(WithSlash(profile.GetString(kSettings, QLatin1String(f.key), def)));
    }
    MarkLoaded(Folders);
}

QStringList CAppSettings::CreateFolders() const {
    QStringList failed;
    for (const S_FOLDERKEY& f : kFolderKeys) {
        const QString path = (folders.*f.folder).Get();
        // An empty path is reported as failed, so the answer can contain an empty text. mkpath
        // succeeds for a folder that already exists, which makes repeated calls harmless.
        if (path.isEmpty() || !QDir().mkpath(path)) failed << path;
    }
    return failed;
}

void CAppSettings::LoadSettings(const CProfile& profile) {
    defDir = profile.GetString(kSettings, QStringLiteral("DefDir"));
    // "Flags": two hexadecimal digits; anything else keeps the default.
    const QString flagText = profile.GetString(kSettings, QStringLiteral("Flags"));
    if (flagText.size() >= 2) {
        bool ok = false;
        // Only the first two characters are read, so "0A3F" gives 0x0A. Two hexadecimal digits
        // cannot exceed 255, so the cast to uint8_t loses nothing. A single digit is not accepted,
        // which is why Save pads the number.
        const uint v = flagText.left(2).toUInt(&ok, 16);
        if (ok) flags = uint8_t(v);
    }
    mru = profile.GetInt(kSettings, QStringLiteral("MRU"), 8);
    drawMapMode.Load(profile);
    const QByteArray conf = profile.GetBinary(kSettings, QStringLiteral("Confirmations"));
    // Only the first byte counts; an empty value keeps the built-in default.
    if (!conf.isEmpty()) confirmations = uint8_t(conf[0]);
    {
        // Value() is filled in place, so the lock is held for the whole read. The const_cast is
        // needed because SerializeProfile serves both directions and takes a changeable profile;
        // false selects loading.
        CObjectLock lock(&ai);
        ai.Value().SerializeProfile(const_cast<CProfile&>(profile), false);
    }
    background.SerializeProfile(const_cast<CProfile&>(profile), false);
    MarkLoaded(Settings);
}

// Each store is marked straight after its own load, so the marks show how far loading has come.
// Column sets are read before the filters, which are compiled against the same tableCatalog.
// Filters that fail to compile are only logged; loading goes on.
void CAppSettings::LoadTables(CProfile& profile) {
    display.fonts.Load(profile);
    MarkLoaded(Fonts);
    display.colors.Load(profile);
    MarkLoaded(Colors);
    LoadColumns(profile);
    MarkLoaded(Columns);
    LoadRules(profile);
    MarkLoaded(Rules);
    LoadHotkeys(profile);
    MarkLoaded(Hotkeys);
    QStringList messages;
    LoadFilters(profile, &messages);
    for (const QString& m : messages) WriteLog(m);
    MarkLoaded(Filters);
    LoadHistory(profile);
    MarkLoaded(History);
    windowContexts.Load(profile);
    MarkLoaded(Contexts);
    LoadTrailers(profile);
    MarkLoaded(Trailers);
}

void CAppSettings::Save(CProfile& profile) const {
    if (IsLoaded(Settings)) {
        // Pads to two digits because LoadSettings ignores a shorter text: 0x02 is written as "02"
        // and 0x1F as "1F".
        profile.WriteString(kSettings, QStringLiteral("Flags"),
                            QStringLiteral("%1").arg(flags, 2, 16, QLatin1Char('0')).toUpper());
        drawMapMode.Save(profile);
        profile.WriteBinary(kSettings, QStringLiteral("Confirmations"), QByteArray(1, char(confirmations)));
        // SerializeProfile also loads and so works on a changeable object, while Save is const; it
        // is therefore given copies of the AI and background settings.
        S_AISETTINGS aiCopy = ai.Get();
        aiCopy.SerializeProfile(profile, true);
        S_BACKGROUNDIMAGE bg = background;
        bg.SerializeProfile(profile, true);
        profile.WriteString(kSettings, QStringLiteral("DefDir"), defDir);
    }
    if (IsLoaded(Fonts)) display.fonts.Save(profile);
    if (IsLoaded(Colors)) display.colors.Save(profile);
    if (IsLoaded(Filters)) SaveFilters(profile);
    if (IsLoaded(History)) SaveHistory(profile);
    if (IsLoaded(Columns)) SaveColumns(profile);
    if (IsLoaded(Rules)) SaveRules(profile);
    if (IsLoaded(Hotkeys)) SaveHotkeys(profile);
    if (IsLoaded(Contexts)) windowContexts.Save(profile);
    if (IsLoaded(Trailers)) SaveTrailers(profile);
    if (IsLoaded(Folders)) {
        for (const S_FOLDERKEY& f : kFolderKeys)
            if (f.written) profile.WriteString(kSettings, QLatin1String(f.key), (folders.*f.folder).Get());
    }
    profile.Sync();
}

// ---- filters ------------------------------------------------------------------------------

const std::map<QString, std::u16string>& CAppSettings::DefaultGroupFilters() {
    // Built on the first call and shared afterwards. The classes are not exclusive: a group that
    // meets "Attackers" also meets "Battle", whose conditions are a part of it. With {DrivesTech}
    // 2 and {MaxSpeed} 14 the ratio is 7, above the 6 of "Attackers" and below the 8 of
    // "SemiStatic", so a group that passes their shared conditions is in both.
    static const std::map<QString, std::u16string> filters = {
        {QStringLiteral("Attackers"),
         u"{DrivesTech}>0 && {MaxSpeed}/{DrivesTech}>6 && {Capacity}<={Count}*2*{CargoTech} && {Mass}>10 && "
         u"({Capacity}==0 || {Mass}>30)"},
        {QStringLiteral("Battle"), u"{Capacity}<={Count}*2*{CargoTech} && {Mass}>10 && ({Capacity}==0 || {Mass}>30)"},
        {QStringLiteral("Cover"), u"{Mass}<=5*{Count} && {Count}>2 && {MaxSpeed}>0"},
        {QStringLiteral("Cruisers"), u"{Attack}>12*{WeaponsTech} && {MaxSpeed}>0"},
        {QStringLiteral("SemiStatic"),
         u"{DrivesTech}>0 && {MaxSpeed}/{DrivesTech}<8 && {Capacity}<={Count}*2*{CargoTech} && {Mass}>10 && "
         u"({Capacity}==0 || {Mass}>30)"},
        {QStringLiteral("Prefs"), u"{Arm}>20*{Count} && {Attack}<=4.5*{WeaponsTech}"},
        // Stationary groups heavier than 2 that are unarmed or heavier than 5;
        // the brackets balance, so the filter compiles.
        {QStringLiteral("Static"), u"{MaxSpeed}==0 && {Mass}>2 && ({Attack}==0 || {Mass}>5)"},
        {QStringLiteral("Terrors"),
         u"{Mass}<100*{Count} && {Capacity}<={CargoTech}*1.05 && {Attack}>0 && {DrivesTech}>0 && "
         u"{MaxSpeed}/{DrivesTech}>8"},
        {QStringLiteral("Transports"), u"{Capacity}>=5*{CargoTech} && {Capacity}>0"},
        {QStringLiteral("Turrets"), u"{Arm}>4*{Count} && {Attack}>4.5*{WeaponsTech} && {Attack}<13*{WeaponsTech}"},
    };
    return filters;
}

QStringList CAppSettings::InstallDefaultFilters() {
    QStringList messages;
    // Held over all tables and compilations, since set and e refer into the locked map. A caller
    // must have released its own lock on the filters first, as LoadFilters does.
    CObjectLock lock(&tableCatalog.filters);
    for (int32_t table : kGroupFilterTables) {
        FILTER_SET& set = tableCatalog.filters.Value()[table];
        for (const auto& [name, text] : DefaultGroupFilters()) {
            S_COMPILEDEXPRESSION& e = set[name];
            // Starts from an empty expression so that nothing of a replaced filter, such as an old
            // message, remains. A filter that fails to compile still stays in the set with its
            // message.
            e = S_COMPILEDEXPRESSION();
            e.SetExpression(&tableCatalog, text, table, true);
            if (!e.m_message.isEmpty())
                messages << QStringLiteral("Filter \"%1\" of table %2: %3").arg(name).arg(table).arg(e.m_message);
        }
    }
    return messages;
}

void CAppSettings::LoadFilters(CProfile& profile, QStringList* compileMessages) {
    const QString section = QStringLiteral("Filters");
    const std::vector<int32_t> ids = ListIds(profile, section);
    // Tests the stored count and not the ids that were usable: a list whose ids were all skipped
    // is not fresh and gets no built-in filters, whereas a stored count of 0 does.
    const bool fresh = ListCount(profile, section) == 0;
    {
        CObjectLock lock(&tableCatalog.filters);
        // A repeated load replaces the sets instead of merging into them.
        tableCatalog.filters.Value().clear();
        for (int32_t id : ids) {
            FILTER_SET& set = tableCatalog.filters.Value()[id];
            SerializeFilters(profile, FilterSection(id), set, false);
            CompileFilters(tableCatalog, set, id);
            for (const auto& [name, e] : set) {
                // A null compileMessages only drops the messages; the filters are compiled all the
                // same.
                if (!e.m_message.isEmpty() && compileMessages)
                    *compileMessages
                        << QStringLiteral("Filter \"%1\" of table %2: %3").arg(name).arg(id).arg(e.m_message);
            }
        }
    }
    if (fresh) {
        const QStringList messages = InstallDefaultFilters();
        if (compileMessages) *compileMessages << messages;
    }
}

void CAppSettings::SaveFilters(CProfile& profile) const {
    const QString section = QStringLiteral("Filters");
    std::map<int32_t, FILTER_SET> copy;
    {
        CObjectLock lock(&tableCatalog.filters);
        // Copies under the lock and writes after it is released, so threads that need the filters
        // do not wait for the profile.
        copy = tableCatalog.filters.Value();
    }
    std::vector<int32_t> ids;
    for (const auto& [id, set] : copy) ids.push_back(id);
    WriteListIds(profile, section, ids);
    for (auto& [id, set] : copy) SerializeFilters(profile, FilterSection(id), set, true);
}

// ---- history ------------------------------------------------------------------------------

void CAppSettings::LoadHistory(const CProfile& profile) {
    const QString section = QStringLiteral("History");
    // The lists are collected here and handed over in one Replace, so the history never shows a
    // half-read state.
    std::map<int32_t, std::vector<QString>> lists;
    for (int32_t id : ListIds(profile, section)) {
        const QString sub = SubSection(section, id);
        std::vector<QString>& list = lists[id];
        // The limit applies to the texts accepted, not to the numbers tried, so empty entries in
        // between do not use up room.
        const int count = profile.GetInt(sub, kCount, 0);
        // The empty texts that filled the list up to its size are no entries.
        for (int n = 1; n <= count && list.size() < CInputHistory::kMaxEntries; ++n)
            if (QString text = profile.GetString(sub, QString::number(n)); !text.isEmpty()) list.push_back(text);
    }
    history.Replace(std::move(lists));
}

void CAppSettings::SaveHistory(CProfile& profile) const {
    const QString section = QStringLiteral("History");
    const std::map<int32_t, std::vector<QString>> copy = history.All();
    std::vector<int32_t> ids;
    for (const auto& [id, list] : copy) ids.push_back(id);
    WriteListIds(profile, section, ids);
    for (const auto& [id, list] : copy) {
        // Brings the copy to exactly kHistorySize texts, cutting from the end if it is longer.
        // LoadHistory drops the padding again, and with it any empty text that was a real entry.
        QStringList texts(list.begin(), list.end());
        while (texts.size() < kHistorySize) texts << QString();
        while (texts.size() > kHistorySize) texts.removeLast();
        profile.WriteList(SubSection(section, id), texts);
    }
}

// ---- custom columns ------------------------------------------------------------------------

void CAppSettings::LoadTrailers(CProfile& profile) {
    const QString section = QStringLiteral("Trailers");
    // The older count name is passed on because the expression lists keep counts of their own; it
    // is empty when the string table has no such text.
    const QString legacy = CStringTable::Has(COLUMNID::Num) ? CStringTable::Get(COLUMNID::Num) : QString();
    std::map<int32_t, std::vector<S_NAMEDEXPRESSION>> lists;
    for (int32_t id : ListIds(profile, section))
        SerializeExpressionList(profile, false, SubSection(section, id), lists[id], legacy);
    tables.customColumns.Set(std::move(lists));
}

void CAppSettings::SaveTrailers(CProfile& profile) const {
    const QString section = QStringLiteral("Trailers");
    std::map<int32_t, std::vector<S_NAMEDEXPRESSION>> copy = tables.customColumns.Get();
    std::vector<int32_t> ids;
    for (const auto& [id, list] : copy) ids.push_back(id);
    // A list that shrank leaves no entries of its old length behind.
    for (int32_t id : ListIds(profile, section)) profile.RemoveSection(SubSection(section, id));
    // Must come after the removal above, which reads the old ids from this very section. That way
    // the subsections of tables that no longer have a list are cleared too.
    WriteListIds(profile, section, ids);
    for (auto& [id, list] : copy) SerializeExpressionList(profile, true, SubSection(section, id), list);
}

// ---- mail rules ---------------------------------------------------------------------------

void CAppSettings::LoadRules(const CProfile& profile) {
    const QString section = QStringLiteral("Rules");
    const int count = profile.GetInt(section, kCount, 0);
    // A negative count gives an empty vector, and the loop below then does not run. Subsections
    // count from 1 and the vector from 0, so "Rules\1" fills rules[0]; the order of the rules is
    // kept.
    std::vector<S_MAILRULE> rules(size_t(std::max(count, 0)));
    for (int n = 1; n <= count; ++n)
        rules[size_t(n - 1)].SerializeProfile(const_cast<CProfile&>(profile), false,
                                              section + QLatin1Char('\\') + QString::number(n));
    mailRules.Set(rules);
}

void CAppSettings::SaveRules(CProfile& profile) const {
    const QString section = QStringLiteral("Rules");
    std::vector<S_MAILRULE> rules = mailRules.Get();
    // Clears the section before the new count and the rules numbered from 1 are written.
    profile.RemoveSection(section);
    profile.WriteInt(section, kCount, int(rules.size()));
    for (size_t n = 0; n < rules.size(); ++n)
        rules[n].SerializeProfile(profile, true, section + QLatin1Char('\\') + QString::number(n + 1));
}

// ---- hot keys -----------------------------------------------------------------------------

void CAppSettings::LoadHotkeys(const CProfile& profile) {
    const QString section = QStringLiteral("Hotkeys");
    // The table is emptied first, so a reload drops keys that are no longer stored.
    hotKeys.clear();
    const int count = profile.GetInt(section, kCount, 0);
    for (int n = 1; n <= count; ++n) {
        const QString sub = section + QLatin1Char('\\') + QString::number(n);
        S_HOTKEYDEFINITION d;
        const int code = profile.GetInt(sub, QStringLiteral("Code"), 0);
        d.command = profile.GetInt(sub, QStringLiteral("Command"), 0);
        d.destination = profile.GetInt(sub, QStringLiteral("Destination"), -1);
        d.custom = profile.GetString(sub, QStringLiteral("Custom"));
        // The code is the key: if two entries carry the same one, the later number wins.
        hotKeys[code] = d;
    }
}

// The numbers only tell the subsections apart; LoadHotkeys rebuilds the table from each entry's
// "Code", so the order of writing does not matter.
void CAppSettings::SaveHotkeys(CProfile& profile) const {
    const QString section = QStringLiteral("Hotkeys");
    profile.RemoveSection(section);
    profile.WriteInt(section, kCount, int(hotKeys.size()));
    int n = 0;
    for (const auto& [code, d] : hotKeys) {
        const QString sub = section + QLatin1Char('\\') + QString::number(++n);
        profile.WriteInt(sub, QStringLiteral("Code"), code);
        profile.WriteInt(sub, QStringLiteral("Command"), d.command);
        profile.WriteInt(sub, QStringLiteral("Destination"), d.destination);
        profile.WriteString(sub, QStringLiteral("Custom"), d.custom);
    }
}

// ---- column sets --------------------------------------------------------------------------

void CAppSettings::LoadColumns(CProfile& profile) {
    // There is no stored count here: the subsection names are the ids. Names that are not numbers
    // are skipped, and so are those that give an id already found, as "-1" and "4294967295" both
    // do. Unlike ListIds, this accepts an id of 0.
    std::vector<int32_t> ids;
    for (const QString& sub : profile.Subsections(QStringLiteral("Columns"))) {
        bool ok = false;
        const int32_t id = int32_t(sub.toLongLong(&ok));
        if (ok && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    CObjectLock lock(&tableCatalog.headers);
    for (int32_t id : ids) {
        // Creates the header if the table has none yet. Headers without a subsection in the
        // profile are left as they are, and the lock covers the loop because header refers into
        // the map.
        CTableHeader& header = tableCatalog.headers.Value()[id];
        header.SerializeProfile(profile, false, CTableHeader::ProfileSection(id));
    }
}

void CAppSettings::SaveColumns(CProfile& profile) const {
    std::map<int32_t, CTableHeader> copy;
    {
        CObjectLock lock(&tableCatalog.headers);
        // A copy is written so that the lock is not held during profile access and
        // SerializeProfile has changeable headers to work on.
        copy = tableCatalog.headers.Value();
    }
    for (auto& [id, header] : copy) header.SerializeProfile(profile, true, CTableHeader::ProfileSection(id));
}
