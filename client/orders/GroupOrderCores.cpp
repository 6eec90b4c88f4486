/*
 * Computes the figures shown for groups and writes the order lines that break, kill, give away or
 * send them. The cores keep the group as read beside an editable ship count, and an order names
 * the count only where it differs from the whole group, except that a break names it always. The
 * gift and send cores sort their rows by label when built, and their methods then address rows by
 * index. Mass, speed, label and ship count rules come from the shared functions in GROUPFIGURES.
 */
#include "client/orders/GroupOrderCores.h"

#include <algorithm>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/tools/OrderLines.h"

namespace {}  // namespace

namespace GROUPFIGURES {

float ShipMass(const DROP::S_DROPGROUP& g) { return CalcShipMass(g.shipType, g.group); }

float Speed(const DROP::S_DROPGROUP& g) { return CalcShipSpeed(g.shipType, g.group); }

float ShipCapacity(const DROP::S_DROPGROUP& g) { return float(FORMULA::HoldCapacity(g.shipType, g.group)); }

QString Label(const DROP::S_DROPGROUP& g) {
    // Both values go into one arg call, so a "%2" within a type name is not taken for a place to
    // fill.
    return QStringLiteral("%1 (%2)").arg(WStringToCString(g.shipTypeName), QString::number(g.group.number));
}

// For a count of 5, "abc" and "0" give 1 and "9" gives 5. The upper bound is kept at 1 or more
// because std::clamp needs its bounds in order, so a count of 0 still gives 1.
int ClampShips(const QString& typed, int count) {
    bool ok = false;
    int v = typed.trimmed().toInt(&ok);
    if (!ok) v = 0;
    return std::clamp(v, 1, std::max(count, 1));
}

QString Fixed2(double value) { return QString::asprintf("%.02f", value); }

int TravelTurns(float fromX, float fromY, float toX, float toY, float speed, float mapSize, bool noWrap) {
    // Written this way so that a speed that is not a number also counts as no movement.
    if (!(speed > 0)) return 0;
    float dx = toX - fromX, dy = toY - fromY;
    if (!noWrap) {
        dx = std::fabs(dx);
        dy = std::fabs(dy);
        // The shorter way round the map: on a map of 100, from x 10 to x 95 is 85, more than 50,
        // and becomes -15. The sign vanishes when squared.
        if (dx > mapSize / 2) dx -= mapSize;
        if (dy > mapSize / 2) dy -= mapSize;
    }
    // A distance of 15 at speed 4 takes 1 + 3 = 4 turns. An exact multiple still gets the extra
    // turn, so 16 takes 5, and a distance of 0 takes 1.
    return 1 + int(std::sqrt(dx * dx + dy * dy) / speed);
}

}  // namespace GROUPFIGURES

using namespace GROUPFIGURES;

// ---- break and kill -----------------------------------------------------------------------------

CGroupBreakCore::CGroupBreakCore(const DROP::S_DROPGROUP& group, bool kill) : m_Group(group), m_Kill(kill) {}

void CGroupBreakCore::LeaveShips(int ships) { m_Ships = std::clamp(ships, 0, std::max(int(m_Group.group.ships), 0)); }

void CGroupBreakCore::Step(int delta) {
    int v = m_Ships + delta;
    // Raised to 1 before the cap below, so the group's count has the last word: a group with 0
    // ships ends at 0.
    if (v <= 0) v = 1;
    if (v > m_Group.group.ships) v = m_Group.group.ships;
    m_Ships = v;
}

// EditShips stores numbers unchecked, so the range is tested here. A break must leave a ship
// behind: with 5 ships a break allows 1 to 4, a kill 1 to 5.
bool CGroupBreakCore::OkEnabled() const {
    const int count = m_Group.group.ships;
    return m_Ships > 0 && (m_Kill ? m_Ships <= count : m_Ships < count);
}

QString CGroupBreakCore::Title() const {
    return QString::asprintf(m_Kill ? "Kill group %d" : "Break group %d", int(m_Group.group.number));
}

// Does not check the count itself; OkEnabled should hold first. Killing 2 ships of group 7 gives
// "K 7 2", killing the whole group "K 7".
QString CGroupBreakCore::OrderText() const {
    const int number = m_Group.group.number;
    if (m_Kill && m_Ships == m_Group.group.ships) return QString::asprintf("K %d", number);
    return QString::asprintf("%s %d %d", m_Kill ? "K" : "B", number, m_Ships);
}

QString KillGroupsText(const std::list<DROP::S_DROPGROUP>& groups) {
    QString text;
    for (const auto& g : groups) text += QString::asprintf("K %d\n", int(g.group.number));
    return text;
}

// ---- gift ---------------------------------------------------------------------------------------

CGroupGiftCore::CGroupGiftCore(const std::list<DROP::S_DROPGROUP>& groups, const std::list<DROP::S_DROPRACE>& races,
                               const std::u16string& ownRace) {
    for (const auto& g : groups) {
        S_ROW row;
        row.group = g;
        row.group.owner.raceName.clear();  // the recipient, none yet
        row.ships = g.group.ships;
        m_Rows.push_back(std::move(row));
    }
    std::stable_sort(m_Rows.begin(), m_Rows.end(),
                     [](const S_ROW& a, const S_ROW& b) { return Label(a.group) < Label(b.group); });
    for (const auto& r : races) {
        const QString name = WStringToCString(r.raceName);
        // The own race is matched exactly, the "_RIP" ending in any case.
        if (r.raceName == ownRace || name.endsWith(QStringLiteral("_RIP"), Qt::CaseInsensitive)) continue;
        // A name the order language cannot read as one word would give someone else the ships.
        if (!IsOrderWord(r.raceName)) continue;
        m_Recipients << name;
    }
}

QString CGroupGiftCore::MassText(int row) const {
    const S_ROW& r = m_Rows.at(size_t(row));
    return Fixed2(double(ShipMass(r.group)) * r.ships);
}

void CGroupGiftCore::SetShipsText(int row, const QString& typed) {
    S_ROW& r = m_Rows.at(size_t(row));
    r.ships = ClampShips(typed, r.group.group.ships);
}

// An empty race takes the recipient away again. Other names must be in m_Recipients, which keeps
// names that are not an order word out of OrderText.
void CGroupGiftCore::SetRecipient(const std::vector<int>& rows, const QString& race) {
    if (!race.isEmpty() && !m_Recipients.contains(race)) return;
    for (int i : rows)
        if (i >= 0 && size_t(i) < m_Rows.size()) m_Rows[size_t(i)].recipient = race.toStdU16String();
}

QString CGroupGiftCore::SharedRecipient(const std::vector<int>& rows) const {
    QString shared;
    // An empty recipient is a value like any other, so a flag marks the first row: one row without
    // a recipient and one with a race differ.
    bool first = true;
    for (int i : rows) {
        if (i < 0 || size_t(i) >= m_Rows.size()) continue;
        const QString r = WStringToCString(m_Rows[size_t(i)].recipient);
        if (first)
            shared = r;
        else if (r != shared)
            return {};
        first = false;
    }
    return shared;
}

QString CGroupGiftCore::OrderText() const {
    QString text;
    for (const S_ROW& r : m_Rows) {
        if (r.recipient.empty()) continue;
        const int number = r.group.group.number;
        // Giving 3 of the 5 ships of group 8 to Reds writes "G 8 Reds 3", giving all 5 writes "G 8
        // Reds".
        if (r.ships == r.group.group.ships)
            text += QStringLiteral("G %1 %2\n").arg(QString::number(number), WStringToCString(r.recipient));
        else
            text += QStringLiteral("G %1 %2 %3\n")
                        .arg(QString::number(number), WStringToCString(r.recipient), QString::number(r.ships));
    }
    return text;
}

// ---- send ---------------------------------------------------------------------------------------

CGroupSendCore::CGroupSendCore(uint16_t turn, const std::vector<DROP::S_DROPGROUP>& groups,
                               const DROP::S_DROPPLANET& destination, uint32_t options, float mapSize)
    : m_Turn(turn), m_Planet(destination), m_Options(options), m_MapSize(mapSize) {
    // The name is settled before it is tested and copied, because m_Destination goes into the
    // orders as it stands. Planet 42 with an unusable name becomes "#42".
    m_Planet.MakeNameFromNumber();
    if (!IsOrderWord(m_Planet.name)) m_Planet.name = u"#" + QString::number(m_Planet.planet.number).toStdU16String();
    m_Destination = WStringToCString(m_Planet.name);
    for (const auto& g : groups) m_Rows.push_back({g, int(g.group.ships)});
    std::stable_sort(m_Rows.begin(), m_Rows.end(),
                     [](const S_ROW& a, const S_ROW& b) { return Label(a.group) < Label(b.group); });
}

float CGroupSendCore::RowSpeed(int row) const {
    const S_ROW& r = m_Rows.at(size_t(row));
    // furtherFigure scales the speed and travel time shown; OrderText does not use it.
    return Speed(r.group) * r.group.furtherFigure;
}

QString CGroupSendCore::MassText(int row) const {
    const S_ROW& r = m_Rows.at(size_t(row));
    return Fixed2(double(ShipMass(r.group)) * r.ships);
}

QString CGroupSendCore::SpeedText(int row) const { return Fixed2(RowSpeed(row)); }

QString CGroupSendCore::TimeText(int row) const {
    const S_ROW& r = m_Rows.at(size_t(row));
    // Option bit 0x4 turns off the wrap at the map edge.
    const int turns = TravelTurns(r.group.planet.x, r.group.planet.y, m_Planet.planet.x, m_Planet.planet.y,
                                  RowSpeed(row), m_MapSize, (m_Options & 0x4) != 0);
    if (turns <= 0) return {};
    // A trip of 4 turns begun in turn 12 shows "4(16)".
    return QStringLiteral("%1(%2)").arg(turns).arg(int(m_Turn) + turns);
}

void CGroupSendCore::SetShipsText(int row, const QString& typed) {
    S_ROW& r = m_Rows.at(size_t(row));
    r.ships = ClampShips(typed, r.group.group.ships);
}

void CGroupSendCore::Remove(std::vector<int> rows) {
    // Sorting the reversed range puts the highest index first, so an erase does not shift the rows
    // still to go. Repeated indexes are dropped, since a second erase would hit the row that moved
    // up: 1, 3, 1 becomes 3, 1.
    std::sort(rows.rbegin(), rows.rend());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int i : rows)
        if (i >= 0 && size_t(i) < m_Rows.size()) m_Rows.erase(m_Rows.begin() + i);
}

QString CGroupSendCore::OrderText() const {
    QString text;
    for (const S_ROW& r : m_Rows) {
        // The group's own speed decides; one that cannot move stays listed but gets no line.
        if (!(Speed(r.group) > 0)) continue;
        const int number = r.group.group.number;
        if (r.ships == r.group.group.ships)
            text += QStringLiteral("S %1 %2\n").arg(QString::number(number), m_Destination);
        else
            text +=
                QStringLiteral("S %1 %2 %3\n").arg(QString::number(number), m_Destination, QString::number(r.ships));
    }
    return text;
}
