/*
 * Keeps the rows of the list and the caller's hot-key map together. The constructor turns
 * kHotkeyCommands into lookups between ids and display names, and Fill makes the rows from the
 * map. SetKey, SetDestination and SetAction find the map entry through the row's code, change row
 * and entry, and then call the modified callback if there is one. They use operator[], which
 * creates a missing entry; that is how a row made by Add gets one at its first edit.
 */
#include "client/shell/options/HotKeysPageCore.h"

#include <algorithm>

#include "client/foundation/StringTable.h"
#include "client/shell/options/HotKeysTables.h"

CHotkeysPageCore::CHotkeysPageCore(HotKeyTable& table, std::function<void()> modified)
    : m_table(table), m_modified(std::move(modified)) {
    // emplace keeps the first entry for a key, so the many table lines that share a destination
    // add its names once. Commands are looked up by action name alone: if two lines had the same
    // text, the first would win.
    for (const S_HOTKEYCOMMAND& c : kHotkeyCommands) {
        const QString destination = LoadResString(c.destinationNameId);
        const QString action = LoadResString(c.actionNameId);
        m_destinationByName.emplace(destination, c.destination);
        m_nameOfDestination.emplace(c.destination, destination);
        m_commandByName.emplace(action, c.command);
        m_nameOfCommand.emplace(c.command, action);
        QStringList& actions = m_actionsOfDestination[destination];
        if (!actions.contains(action)) actions << action;
    }
    // The map is ordered by name, so m_destinationNames comes out sorted without a sort of its
    // own.
    for (auto& [name, actions] : m_actionsOfDestination) {
        std::sort(actions.begin(), actions.end());
        m_destinationNames << name;
    }
    Fill();
}

QStringList CHotkeysPageCore::ActionNames(const QString& destination) const {
    if (destination.isEmpty()) return {};
    auto it = m_actionsOfDestination.find(destination);
    return it == m_actionsOfDestination.end() ? QStringList() : it->second;
}

QString CHotkeysPageCore::DestinationName(int destination) const {
    auto it = m_nameOfDestination.find(destination);
    return it == m_nameOfDestination.end() ? QString() : it->second;
}

QString CHotkeysPageCore::ActionName(int command) const {
    auto it = m_nameOfCommand.find(command);
    return it == m_nameOfCommand.end() ? QString() : it->second;
}

S_HOTKEYROW CHotkeysPageCore::MakeRow(int code, const S_HOTKEYDEFINITION& d) const {
    S_HOTKEYROW row;
    row.code = code;
    row.key = HotkeyDisplayName(code);
    row.destination = DestinationName(d.destination);
    row.action = m_nameOfCommand.count(d.command) ? ActionName(d.command) : d.custom;
    return row;
}

void CHotkeysPageCore::Fill() {
    m_rows.clear();
    for (const auto& [code, d] : m_table) m_rows.push_back(MakeRow(code, d));
}

int CHotkeysPageCore::Add() {
    S_HOTKEYROW row;
    row.destination = DestinationName(kHotkeyMainWindow);
    m_rows.push_back(row);
    return int(m_rows.size()) - 1;
}

int CHotkeysPageCore::Copy(int row) {
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].code == 0) return -1;
    const S_HOTKEYDEFINITION d = m_table[m_rows[size_t(row)].code];
    m_table[0] = d;
    m_rows.push_back(MakeRow(0, d));
    m_rows.back().key.clear();
    return int(m_rows.size()) - 1;
}

bool CHotkeysPageCore::IsFree(int code) const { return !m_table.count(code); }

// Expects a code for which IsFree holds: an entry already stored under it would be overwritten
// while its own row stays in the list.
bool CHotkeysPageCore::SetKey(int row, int code) {
    if (row < 0 || row >= int(m_rows.size())) return false;
    S_HOTKEYROW& r = m_rows[size_t(row)];
    if (code == r.code) return false;
    // Copied by value because the erase below destroys the entry.
    const S_HOTKEYDEFINITION d = m_table[r.code];
    m_table.erase(r.code);
    m_table[code] = d;
    r.code = code;
    r.key = HotkeyDisplayName(code);
    if (m_modified) m_modified();
    return true;
}

void CHotkeysPageCore::SetDestination(int row, const QString& name) {
    if (row < 0 || row >= int(m_rows.size())) return;
    S_HOTKEYROW& r = m_rows[size_t(row)];
    r.destination = name;
    auto it = m_destinationByName.find(name);
    // A name that is no known destination is stored as the main window, while the row keeps the
    // text as given.
    m_table[r.code].destination = it == m_destinationByName.end() ? kHotkeyMainWindow : it->second;
    if (m_modified) m_modified();
}

void CHotkeysPageCore::SetAction(int row, const QString& text) {
    if (row < 0 || row >= int(m_rows.size())) return;
    S_HOTKEYROW& r = m_rows[size_t(row)];
    r.action = text;
    S_HOTKEYDEFINITION& d = m_table[r.code];
    d.custom.clear();
    auto it = m_commandByName.find(text);
    if (it != m_commandByName.end())
        d.command = it->second;
    else
        d.custom = text;
    if (m_modified) m_modified();
}

void CHotkeysPageCore::Delete(std::vector<int> rows) {
    // Sorted, unique and in-range indices let the rows go from the back, so that no removal shifts
    // one still to come. With 5 rows, {3, 1, 3, 9} becomes {1, 3}; both codes leave the map first,
    // then row 3 goes, then row 1.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int r) { return r < 0 || r >= int(m_rows.size()); }),
               rows.end());
    if (rows.empty()) return;
    for (int r : rows) m_table.erase(m_rows[size_t(r)].code);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) m_rows.erase(m_rows.begin() + *it);
    if (m_modified) m_modified();
}

void CHotkeysPageCore::DeleteAll() {
    m_table.clear();
    m_rows.clear();
    if (m_modified) m_modified();
}

void CHotkeysPageCore::ChoosePreset(int index) {
    if (index != 0 && index != 1) return;
    // LoadHotkeyPreset merges into what is there, so the old keys have to go first. The old rows
    // may then name codes that are gone, hence the Fill below.
    m_table.clear();
    if (index == 0)
        LoadHotkeyPreset(m_table, kDefaultHotkeys);
    else
        LoadHotkeyPreset(m_table, kSecondHotkeys);
    Fill();
    if (m_modified) m_modified();
}
