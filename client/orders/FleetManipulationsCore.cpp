/*
 * Tracks where the listed groups stand while they are moved between fleets and turns the outcome
 * into order lines. m_Base holds the fleets without the listed groups, m_Rows holds the listed
 * groups with their chosen ship count and fleet, and Recompute rebuilds m_Working from these two
 * after an edit. Speeds and fleet choices are read from m_Working, so a change to m_Rows must be
 * followed by Recompute. The order text needs m_Rows alone.
 */
#include "client/orders/FleetManipulationsCore.h"

#include <QRegularExpression>
#include <algorithm>

#include "client/foundation/Text.h"
#include "client/orders/GroupOrderCores.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/tools/OrderLines.h"

namespace {}  // namespace

CFleetManipulationsCore::CFleetManipulationsCore(const std::list<DROP::S_DROPGROUP>& groups,
                                                 const std::vector<DROP::S_DROPFLEET>& fleets, uint32_t options)
    : m_Options(options) {
    for (const auto& f : fleets) m_Base[f.name] = f;
    for (const auto& g : groups) {
        // r.group keeps the fleet name and ship count as read, while ships and fleet take the
        // edits; OrderText compares the two.
        m_Rows.push_back({g, int(g.group.ships), g.fleetName});
        // The base fleets hold only the groups the dialog does not list.
        auto it = m_Base.find(g.fleetName);
        if (it != m_Base.end())
            it->second.groups.remove_if([&](const DROP::S_DROPGROUP& in) { return in.group.number == g.group.number; });
    }
    // Labels compare as text, so within one ship type group 10 comes before group 2.
    std::stable_sort(m_Rows.begin(), m_Rows.end(), [](const S_ROW& a, const S_ROW& b) {
        return GROUPFIGURES::Label(a.group) < GROUPFIGURES::Label(b.group);
    });
    Recompute();
}

// Starts again from m_Base each time, so a group that left a fleet needs no undoing.
void CFleetManipulationsCore::Recompute() {
    m_Working = m_Base;
    for (const S_ROW& r : m_Rows) {
        if (r.fleet.empty()) continue;
        // An unknown name makes a new fleet, placed at the planet of the first row that uses it.
        auto [it, created] = m_Working.try_emplace(r.fleet);
        if (created) {
            it->second.name = r.fleet;
            it->second.planetName = r.group.planetName;
            it->second.planet = r.group.planet;
        }
        DROP::S_DROPGROUP g = r.group;
        g.group.ships = r.ships;
        it->second.groups.push_back(g);
    }
    // A fleet left without groups is dropped, so its name counts as unused again. erase returns
    // the next entry, hence no ++it on that path.
    for (auto it = m_Working.begin(); it != m_Working.end();) {
        if (it->second.groups.empty()) {
            it = m_Working.erase(it);
            continue;
        }
        ComputeFleetSummary(it->second, (m_Options & 0x1) != 0);
        ++it;
    }
}

QString CFleetManipulationsCore::MassText(int row) const {
    const S_ROW& r = m_Rows.at(size_t(row));
    return GROUPFIGURES::Fixed2(double(GROUPFIGURES::ShipMass(r.group)) * r.ships);
}

QString CFleetManipulationsCore::SpeedText(int row) const {
    const S_ROW& r = m_Rows.at(size_t(row));
    if (!r.fleet.empty()) {
        auto it = m_Working.find(r.fleet);
        if (it != m_Working.end()) return GROUPFIGURES::Fixed2(it->second.fleet.speedCurrent);
    }
    return GROUPFIGURES::Fixed2(GROUPFIGURES::Speed(r.group));
}

void CFleetManipulationsCore::SetShipsText(int row, const QString& typed) {
    S_ROW& r = m_Rows.at(size_t(row));
    r.ships = GROUPFIGURES::ClampShips(typed, r.group.group.ships);
    Recompute();
}

QString CFleetManipulationsCore::FleetName(const QString& typed) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Trimmed before the replacement, so that blanks at the ends do not turn into "_": " Red  Wing
    // " gives "Red_Wing".
    QString name = typed.trimmed();
    // The order language reads blank-separated words: an inner blank would make a second word.
    name.replace(space, QStringLiteral("_"));
    for (const char* none : {"-", "max", "ship"})
        if (name.compare(QLatin1String(none), Qt::CaseInsensitive) == 0) return {};
    if (name.isEmpty() || name[0].isDigit() || !IsOrderWord(name.toStdU16String())) return {};
    return name;
}

bool CFleetManipulationsCore::SetFleet(const std::vector<int>& rows, const QString& typed) {
    const std::u16string name = FleetName(typed).toStdU16String();
    bool changed = false;
    for (int i : rows) {
        if (i < 0 || size_t(i) >= m_Rows.size()) continue;
        S_ROW& r = m_Rows[size_t(i)];
        // Leaving a fleet and returning to the one the group came with need no test. Another
        // existing fleet takes the row only when its groups all have the row's state.
        bool take = name.empty() || name == r.group.fleetName;
        if (!take) {
            auto it = m_Working.find(name);
            take = it == m_Working.end() ||
                   std::all_of(it->second.groups.begin(), it->second.groups.end(),
                               [&](const DROP::S_DROPGROUP& g) { return g.group.state == r.group.group.state; });
        }
        if (take && r.fleet != name) {
            r.fleet = name;
            changed = true;
        }
    }
    // Rebuilt once after the loop, so the rows of one call are tested against the fleets as they
    // stood before it.
    if (changed) Recompute();
    return changed;
}

QStringList CFleetManipulationsCore::FleetsAt(const std::u16string& planet) const {
    QStringList out;
    for (const auto& [name, f] : m_Working)
        if (f.planetName == planet && !f.groups.empty()) out << WStringToCString(name);
    return out;
}

CFleetManipulationsCore::S_COMBOSTATE CFleetManipulationsCore::ComboState(const std::vector<int>& rows) const {
    S_COMBOSTATE state;
    const S_ROW* first = nullptr;
    for (int i : rows) {
        if (i < 0 || size_t(i) >= m_Rows.size()) continue;
        const S_ROW& r = m_Rows[size_t(i)];
        if (!first) first = &r;
        if (r.group.planetName != first->group.planetName) return {};
    }
    if (!first) return {};
    state.enabled = true;
    state.choices = FleetsAt(first->group.planetName);
    // The first selected row that has a fleet gives the text, even when later rows name another.
    for (int i : rows) {
        if (i < 0 || size_t(i) >= m_Rows.size() || m_Rows[size_t(i)].fleet.empty()) continue;
        state.text = WStringToCString(m_Rows[size_t(i)].fleet);
        break;
    }
    return state;
}

QString CFleetManipulationsCore::OrderText() const {
    QString text;
    for (const S_ROW& r : m_Rows) {
        // A new ship count alone writes no line; the fleet must differ too.
        if (r.fleet == r.group.fleetName) continue;
        // Made a string so that one arg call fills the places in a single pass and leaves a "%" in
        // a fleet name alone. Group 12 with 3 of 5 ships put into Wing gives "J 12 Wing 3".
        const QString number = QString::number(r.group.group.number);
        const bool whole = r.ships == r.group.group.ships;
        if (!r.fleet.empty())
            text +=
                whole ? QStringLiteral("J %1 %2\n").arg(number, WStringToCString(r.fleet))
                      : QStringLiteral("J %1 %2 %3\n").arg(number, WStringToCString(r.fleet), QString::number(r.ships));
        else
            text += whole ? QStringLiteral("B %1\n").arg(number)
                          : QStringLiteral("B %1 %2\n").arg(number, QString::number(r.ships));
    }
    return text;
}
