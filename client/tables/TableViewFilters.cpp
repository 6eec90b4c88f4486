/*
 * Changes a view's filters and manual lists and runs the hot keys that switch named filters. A
 * change goes into the view's state first, the two filters are also noted in the window context,
 * and then a view pass is requested. For the hot keys, ReadFilterHotKeys maps key values to filter
 * names, RegisterFilterHotKeys hands them to the global registry while the view has the focus, and
 * TakeHotKey turns an arriving key back into a name; so the map must be read before it is
 * registered.
 */
#include "client/tables/TableViewFilters.h"

#include <QMenu>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableModeDlg.h"
#include "client/tables/TableView.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/WindowContext.h"

namespace {
// The command of a filter hot key in the registry of registered keys.
constexpr int kFilterHotKeyOwner = 7711;
}  // namespace

void CTableViewFilters::SetNamedFilter(const QString& name) {
    CTableViewState& state = m_view.State();
    state.SetNamedFilter(name);
    S_WINDOWCONTEXT& context = m_view.WindowContext(m_view.TableId());
    const S_TABLEVIEWDATA& v = *state.ViewData();
    context.texts[QStringLiteral("FiltersName")] = v.namedFilterName;
    context.values[QStringLiteral("FilterEnabled")] = name.isEmpty() ? 0 : 1;
    // Clearing the filter leaves its old text in the context; with the flag at 0 RestoreState does
    // not use it.
    if (!name.isEmpty()) context.texts[QStringLiteral("Filter")] = QString::fromStdU16String(v.namedFilter.m_text);
    m_view.RequestPass();
    emit m_view.TitleSuffixChanged(m_view.TitleSuffix());
    m_view.update();
}

void CTableViewFilters::SetManualFilter(const QString& text) {
    m_view.State().SetManualFilter(text.toStdU16String());
    S_WINDOWCONTEXT& context = m_view.WindowContext(m_view.TableId());
    context.values[QStringLiteral("ManualFilterEnabled")] = text.isEmpty() ? 0 : 1;
    if (!text.isEmpty()) context.texts[QStringLiteral("ManualFilter")] = text;
    m_view.RequestPass();
    m_view.update();
}

void CTableViewFilters::AddMarkedToManualList(bool second) {
    // If the state adds nothing, the clicked cell is kept and no pass is requested.
    if (!m_view.State().AddToManualList(second, m_view.Input().ClickedCell())) return;
    m_view.Input().SetClickedCell(-1);
    m_view.RequestPass();
    m_view.update();
}

void CTableViewFilters::ClearManualLists() {
    m_view.State().ClearManualLists();
    m_view.RequestPass();
    m_view.update();
}

void CTableViewFilters::AppendManualFilterCommands(QMenu& menu) {
    menu.addSeparator();
    menu.addAction(LoadResString(STRID::TableAddToFirstList), &m_view, [this] { AddMarkedToManualList(false); });
    menu.addAction(LoadResString(STRID::TableAddToSecondList), &m_view, [this] { AddMarkedToManualList(true); });
    menu.addAction(LoadResString(STRID::TableClearLists), &m_view, [this] { ClearManualLists(); });
}

void CTableViewFilters::RegisterFilterHotKeys(bool focused) {
    CGlobalHotKeys* registry = m_view.GlobalHotKeys();
    if (!registry) return;
    // Removing first makes repeated calls harmless. The owner number is shared by all table views,
    // so the view losing the focus must unregister before the next one registers, the order in
    // which Qt sends focus events.
    registry->UnregisterGlobalHotKeys(kFilterHotKeyOwner);
    if (!focused) return;
    for (const auto& [value, name] : m_hotKeys) {
        // The high 16 bits hold the modifiers and the low 16 the key: 0x00020070 gives flags 2,
        // which is HOTKEYF_CONTROL, and key 0x70, F1. The flags are translated one by one because
        // the MOD_ constants use other bits.
        const uint32_t flags = uint32_t(value) >> 16;
        uint32_t mods = 0;
        if (flags & HOTKEYF_SHIFT) mods |= MOD_SHIFT;
        if (flags & HOTKEYF_CONTROL) mods |= MOD_CONTROL;
        if (flags & HOTKEYF_ALT) mods |= MOD_ALT;
        if (flags & HOTKEYF_EXT) mods |= MOD_WIN;
        registry->RegisterGlobalHotKey(&m_view, kFilterHotKeyOwner, mods, uint32_t(value) & 0xFFFF);
    }
}

void CTableViewFilters::ReadFilterHotKeys() {
    m_hotKeys.clear();
    // A value of 0 means no hot key; of two filters with the same value, the one visited last
    // keeps it.
    for (const auto& [name, filter] : m_view.State().Catalog().Filters(m_view.TableId()))
        if (filter.m_userValue != 0) m_hotKeys[filter.m_userValue] = name;
}

bool CTableViewFilters::TakeHotKey(QEvent* event) {
    if (event->type() != CHotKeyEvent::EventType()) return false;
    auto* key = static_cast<CHotKeyEvent*>(event);
    const CGlobalHotKeys* registry = m_view.GlobalHotKeys();
    if (!registry || registry->HotKeyOwner(key->Id()) != kFilterHotKeyOwner) return false;
    auto it = m_hotKeys.find(key->HotKeyValue());
    if (it != m_hotKeys.end())
        SetNamedFilter(it->second == m_view.State().ViewData()->namedFilterName ? QString() : it->second);
    return true;
}

void CTableViewFilters::FiltersChanged() {
    ReadFilterHotKeys();
    if (m_view.hasFocus()) RegisterFilterHotKeys(true);
    // The chosen filter may have a new expression, or be gone.
    const QString chosen = m_view.State().ViewData()->namedFilterName;
    // Choosing the same name again makes the state look the filter up afresh.
    if (!chosen.isEmpty()) SetNamedFilter(chosen);
    if (auto* panel = qobject_cast<CTableModeDlg*>(m_view.SideWindow().Window())) panel->FillNamedFilters();
}

void CTableViewFilters::BroadcastFiltersChanged() {
    for (CTableView* v : m_view.ViewsOfTable()) v->Filters().FiltersChanged();
}
