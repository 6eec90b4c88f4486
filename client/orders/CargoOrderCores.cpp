/*
 * Works out cargo loads and unloads and writes them as order lines. The loading core walks through
 * copies of the groups: SetUp proposes a kind and amount for the current one, edits end in
 * Recompute, which starts again from the group's planet, and Ok writes the line, updates the
 * copies and moves on. The unloading core holds one group, keeps the unloaded and the kept amount
 * adding up to the load, and lets Project derive the planet after each change. Both take speeds
 * from the CARGO helpers.
 */
#include "client/orders/CargoOrderCores.h"

#include <algorithm>
#include <cmath>

#include "client/foundation/Text.h"
#include "client/orders/GroupOrderCores.h"
#include "client/turndata/GameFormulas.h"

namespace {
// Needs a known cargo code as well as a positive load; a load under an unknown code counts as
// empty.
bool Carries(const DROP::S_DROPGROUP& g) { return CARGO::KindOfCode(g.group.cargo) >= 0 && g.group.load > 0; }
}  // namespace

using GROUPFIGURES::Fixed2;

namespace CARGO {

// Kinds and codes differ only in that 1 and 2 are swapped, so both tables read the same. An
// unknown kind gives 3, which KindOfCode turns back into -1.
int CodeOfKind(int kind) {
    static constexpr int kCodes[3] = {0, 2, 1};
    return kind >= 0 && kind < 3 ? kCodes[kind] : 3;
}

int KindOfCode(int code) {
    static constexpr int kKinds[3] = {0, 2, 1};
    return code >= 0 && code < 3 ? kKinds[code] : -1;
}

const char* Word(int kind) {
    static constexpr const char* kWords[3] = {"CAP", "COL", "MAT"};
    return kind >= 0 && kind < 3 ? kWords[kind] : "";
}

float Stock(const S_PLANETSTATE& planet, int kind) {
    switch (kind) {
        case 0:
            return planet.capital;
        case 1:
            return planet.colonists;
        case 2:
            return planet.materials;
        default:
            return 0;
    }
}

// A negative amount adds to the stock, which unloading uses. Kind -1 changes nothing, so callers
// need no check when no kind is chosen. There is no floor at zero; callers limit the amount first.
void ReduceStock(S_PLANETSTATE& planet, int kind, float amount) {
    switch (kind) {
        case 0:
            planet.capital -= amount;
            break;
        case 1:
            planet.colonists -= amount;
            break;
        case 2:
            planet.materials -= amount;
            break;
        default:
            break;
    }
}

float Round(float value) { return RoundToHundredths(value); }

// Cargo weighs its amount divided by tech[3]. With tech[0] 1, drive 10, empty mass 20, tech[3] 2
// and 10 of cargo the mass is 20 + 5 = 25 and the speed 200 / 25 = 8, against 10 when empty.
float SpeedWithCargo(const DROP::S_DROPGROUP& g, float perShip) {
    const float cargoTech = g.group.tech[3];
    const float mass = EmptyShipMass(g.shipType) + (cargoTech > 0 ? perShip / cargoTech : 0.0f);
    return mass > 0 ? 20.0f * g.group.tech[0] * g.shipType.drive / mass : 0.0f;
}

// Solves SpeedWithCargo for the cargo: with the same numbers, speed 8 allows a mass of 200 / 8 =
// 25, less 20 empty leaves 5, times 2 gives 10. The negated test also turns away NaN.
float CargoForSpeed(const DROP::S_DROPGROUP& g, float speed) {
    if (!(speed > 0)) return 0;
    const float q = 20.0f * g.group.tech[0] * g.shipType.drive / speed - EmptyShipMass(g.shipType);
    return q < 0 ? 0.0f : q * g.group.tech[3];
}

bool AmountsChoosable(uint32_t options) { return !((options & 0x10) && !(options & 0x8000)); }

}  // namespace CARGO

using namespace CARGO;

// ---- loading ------------------------------------------------------------------------------------

CGroupLoadCore::CGroupLoadCore(const std::list<DROP::S_DROPGROUP>& groups, uint32_t options)
    : m_Groups(groups.begin(), groups.end()), m_Options(options) {
    // SetUp reads the current group, which an empty list does not have; such a core is finished
    // from the start.
    if (!m_Groups.empty()) SetUp();
}

// The cargo figure is the capacity of the whole group, not what it carries. The counter in front
// appears only with two or more groups.
QString CGroupLoadCore::Title() const {
    if (Finished()) return {};
    const DROP::S_DROPGROUP& g = Group();
    const QString text =
        QStringLiteral("Load group \"%1\" (%2)  Ships:%3  Cargo:%4")
            .arg(WStringToCString(g.shipTypeName), QString::number(g.group.number), QString::number(g.group.ships),
                 Fixed2(double(GROUPFIGURES::ShipCapacity(g)) * g.group.ships));
    if (m_Groups.size() < 2) return text;
    return QStringLiteral("(%1/%2) ").arg(m_Current + 1).arg(m_Groups.size()) + text;
}

QString CGroupLoadCore::StockText(int kind) const { return Fixed2(Stock(m_Planet, kind)); }

bool CGroupLoadCore::ShipsEnabled() const { return !Finished() && Group().group.ships > 1; }

QString CGroupLoadCore::SpeedText() const { return Fixed2(ResultingSpeed()); }

// The amount is for all chosen ships together, so it is divided first; what each ship already
// carries comes on top. 10 on 4 ships that hold 1.5 each makes 4 per ship.
float CGroupLoadCore::ResultingSpeed() const {
    if (Finished()) return 0;
    const DROP::S_DROPGROUP& g = Group();
    float perShip = m_Ships > 0 ? m_Amount / float(m_Ships) : 0.0f;
    if (Carries(g)) perShip += g.group.load;
    return SpeedWithCargo(g, perShip);
}

// Starts the current group with all its ships and a full load as the proposal. The planet copy has
// the proposed amount already taken off, so the stocks shown are what remains.
void CGroupLoadCore::SetUp() {
    const DROP::S_DROPGROUP& g = Group();
    m_Planet = g.planet;
    m_PlanetName = WStringToCString(g.planetName);
    m_EmptySpeed = Round(SpeedWithCargo(g, 0));
    m_Ships = g.group.ships;
    m_Fill = true;
    for (int k = 0; k < 3; ++k) m_KindEnabled[size_t(k)] = Stock(m_Planet, k) > 0;
    const float full = Round(GROUPFIGURES::ShipCapacity(g) * float(g.group.ships));
    if (!Carries(g)) {
        const float colonists = m_Planet.colonists, capital = m_Planet.capital;
        // Colonists are proposed unless both the capital and the full load exceed twice their
        // number. With capital 50, colonists 20 and room for 30, 50 / 20 is above 2 but 30 / 20 is
        // not, so colonists win; with room for 60 it would be capital. The first test also guards
        // the divisions.
        if (colonists > 0 && (capital / colonists <= 2 || full / colonists <= 2))
            m_Kind = 1;
        else if (capital > 0)
            m_Kind = 0;
        else if (m_Planet.materials > 0)
            m_Kind = 2;
        else
            m_Kind = -1;
        m_Amount = m_Kind >= 0 ? std::min(full, Stock(m_Planet, m_Kind)) : 0.0f;
    } else {
        // A group that carries something can only take more of the same kind, and only into the
        // room left: 4 ships of capacity 10 holding 2.5 each have 40 - 10 = 30 free.
        m_Kind = KindOfCode(g.group.cargo);
        for (int k = 0; k < 3; ++k)
            if (k != m_Kind) m_KindEnabled[size_t(k)] = false;
        const float free = full - Round(float(g.group.ships) * g.group.load);
        m_Amount = std::min(free, Stock(m_Planet, m_Kind));
    }
    // A load above the capacity would make the free room negative, so the amount stops at zero.
    m_Amount = std::max(0.0f, Round(m_Amount));
    ReduceStock(m_Planet, m_Kind, m_Amount);
}

// Takes a fresh copy of the planet each time, so repeated edits do not deduct the amount twice.
// The inner max keeps the upper bound of the clamp at 1 or more even for a group without ships.
void CGroupLoadCore::Recompute() {
    if (Finished()) return;
    const DROP::S_DROPGROUP& g = Group();
    m_Planet = g.planet;
    m_Amount = std::max(m_Amount, 0.0f);
    m_Ships = std::clamp(m_Ships, 1, std::max(int(g.group.ships), 1));
    float capacity = float(m_Ships) * GROUPFIGURES::ShipCapacity(g);
    if (Carries(g) && KindOfCode(g.group.cargo) == m_Kind) capacity -= float(m_Ships) * g.group.load;
    capacity = Round(capacity);
    const float stock = Stock(m_Planet, m_Kind);
    // While filling, the amount follows the ships both ways: with capacity 10 each and a stock of
    // 25, 4 ships take 25, 2 take 20, and 4 take 25 again. An amount set by hand is only cut down,
    // so it would stay at 20.
    if (m_Fill)
        m_Amount = std::min(stock, capacity);
    else
        m_Amount = std::min(std::min(m_Amount, stock), capacity);
    m_Amount = std::max(m_Amount, 0.0f);
    ReduceStock(m_Planet, m_Kind, m_Amount);
}

void CGroupLoadCore::ChooseKind(int kind) {
    // The range is checked before the index is used. A kind disabled by SetUp leaves the choice as
    // it was.
    if (kind < 0 || kind > 2 || !m_KindEnabled[size_t(kind)]) return;
    m_Kind = kind;
    Recompute();
}

void CGroupLoadCore::EditShips(int ships) {
    m_Ships = ships;
    Recompute();
}

void CGroupLoadCore::Fill() {
    m_Fill = true;
    Recompute();
}

void CGroupLoadCore::LeaveAmount(float amount) {
    m_Amount = amount;
    // Must be cleared before Recompute, which would otherwise replace the entered amount with the
    // largest possible one.
    m_Fill = false;
    Recompute();
}

void CGroupLoadCore::StepAmount(double step) { LeaveAmount(float(m_Amount + step)); }

void CGroupLoadCore::LeaveSpeed(float speed) {
    if (Finished()) return;
    m_Amount = Round(CargoForSpeed(Group(), speed) * float(m_Ships));
    m_Fill = false;
    Recompute();
}

// The new speed is brought to two decimals before it is turned into cargo.
void CGroupLoadCore::StepSpeed(double step) { LeaveSpeed(Fixed2(ResultingSpeed() + step).toFloat()); }

void CGroupLoadCore::StepShips(int step) {
    if (Finished()) return;
    m_Ships = std::clamp(m_Ships + step, 1, std::max(int(Group().group.ships), 1));
    Recompute();
}

void CGroupLoadCore::Ok() {
    if (Finished() || !OkEnabled()) return;
    DROP::S_DROPGROUP& g = m_Groups[m_Current];
    const double full = double(GROUPFIGURES::ShipCapacity(g)) * m_Ships;
    const QString number = QString::number(g.group.number), word = QString::fromLatin1(Word(m_Kind));
    // Within 0.01 of the full capacity the amount is left out. For group 7 with 4 ships of
    // capacity 10, loading 40 capital gives "L 7 CAP", 20 on 2 ships "L 7 CAP 2", and 12.5 on 2
    // ships "L 7 CAP 2 12.50".
    if (std::fabs(full - m_Amount) < 0.01)
        m_Text += m_Ships == g.group.ships ? QStringLiteral("L %1 %2\n").arg(number, word)
                                           : QStringLiteral("L %1 %2 %3\n").arg(number, word, QString::number(m_Ships));
    else
        m_Text += QStringLiteral("L %1 %2 %3 %4\n").arg(number, word, QString::number(m_Ships), Fixed2(m_Amount));
    // Has to be read before the load is raised below, because ResultingSpeed adds the amount to
    // the load and would count it twice.
    const float speed = ResultingSpeed();
    g.group.cargo = CodeOfKind(m_Kind);
    g.group.load += m_Amount / float(m_Ships);
    g.group.speed = speed;
    // Later groups at the same planet see what is left there.
    for (size_t i = m_Current + 1; i < m_Groups.size(); ++i)
        if (m_Groups[i].planetName == g.planetName) ReduceStock(m_Groups[i].planet, m_Kind, m_Amount);
    Next();
}

void CGroupLoadCore::Skip() { Next(); }

void CGroupLoadCore::Next() {
    ++m_Current;
    // After the last group there is nothing to set up, and Group would index past the end.
    if (!Finished()) SetUp();
}

// ---- unloading ----------------------------------------------------------------------------------

CGroupUnloadCore::CGroupUnloadCore(const DROP::S_DROPGROUP& group, uint32_t options)
    : m_Group(group), m_Options(options) {
    m_PlanetName = WStringToCString(group.planetName);
    m_EmptySpeed = Round(SpeedWithCargo(group, 0));
    m_Ships = group.group.ships;
    // Starts with everything unloaded and nothing kept; Project needs the amount, so it comes
    // last.
    m_Amount = Total();
    m_Kept = 0;
    Project();
}

// Depends on the chosen ships, so the setters ask for it anew instead of storing it.
float CGroupUnloadCore::Total() const { return Round(float(m_Ships) * m_Group.group.load); }

QString CGroupUnloadCore::Title() const {
    return QStringLiteral("Unload group \"%1\" (%2)  Ships:%3  Cargo:%4")
        .arg(WStringToCString(m_Group.shipTypeName), QString::number(m_Group.group.number),
             QString::number(m_Group.group.ships),
             Fixed2(double(GROUPFIGURES::ShipCapacity(m_Group)) * m_Group.group.ships));
}

// Starts from the group's untouched planet on each call. Growth runs on a second copy, because
// StockText shows the stock both before and after it.
void CGroupUnloadCore::Project() {
    m_Unloaded = m_Group.planet;
    if (Carries(m_Group)) ReduceStock(m_Unloaded, KindOfCode(m_Group.group.cargo), -m_Amount);
    m_Grown = m_Unloaded;
    std::array<float, 3> grown{};
    ComputePlanetGrowth(m_Options, m_Grown, grown);
}

QString CGroupUnloadCore::StockText(int kind) const {
    return QStringLiteral("%1 (%2)").arg(Fixed2(Stock(m_Grown, kind)), Fixed2(Stock(m_Unloaded, kind)));
}

QString CGroupUnloadCore::SpeedText() const {
    const float perShip = m_Ships > 0 ? m_Group.group.load - m_Amount / float(m_Ships) : m_Group.group.load;
    // Rounding the total can push the unloaded share slightly above the load: 3 ships with 0.336
    // each give 1.01, or 0.3367 per ship. The floor keeps that from becoming negative cargo.
    return Fixed2(SpeedWithCargo(m_Group, std::max(perShip, 0.0f)));
}

QString CGroupUnloadCore::AmountText() const { return Fixed2(m_Amount); }

QString CGroupUnloadCore::KeptText() const { return Fixed2(m_Kept); }

// Limits the amount to the load of the chosen ships and derives the kept part from it; LeaveKept
// does the same the other way round.
void CGroupUnloadCore::LeaveAmount(float amount) {
    const float total = Total();
    m_Amount = std::clamp(amount, 0.0f, total);
    m_Kept = total - m_Amount;
    Project();
}

void CGroupUnloadCore::LeaveKept(float kept) {
    const float total = Total();
    m_Kept = std::clamp(kept, 0.0f, total);
    m_Amount = total - m_Kept;
    Project();
}

void CGroupUnloadCore::LeaveSpeed(float speed) {
    const float total = Total();
    // The cargo that allows this speed is what stays aboard, never more than there is. If the
    // speed allows 10 per ship and 2 ships hold 15 each, 20 is kept and 10 unloaded.
    const float kept = std::min(total, Round(CargoForSpeed(m_Group, speed) * float(m_Ships)));
    LeaveKept(kept);
}

void CGroupUnloadCore::StepSpeed(double step) { LeaveSpeed(float(SpeedText().toDouble() + step)); }

void CGroupUnloadCore::LeaveShips(int ships) {
    m_Ships = std::clamp(ships, 1, std::max(int(m_Group.group.ships), 1));
    // Fits the amount to the new total. Going from 4 ships with 5 each to 2 cuts 20 to 10; going
    // back to 4 leaves 10 unloaded and 10 kept.
    LeaveAmount(m_Amount);
}

// The short forms depend on the capacity, not on the load. For group 7 with 4 ships of capacity
// 10, unloading 40 gives "U 7", 20 from 2 ships "U 7 2", and 12.5 from 2 ships "U 7 2 12.50".
QString CGroupUnloadCore::OrderText() const {
    const double full = double(GROUPFIGURES::ShipCapacity(m_Group)) * m_Ships;
    const int number = m_Group.group.number;
    if (std::fabs(full - m_Amount) < 0.01)
        return m_Ships == m_Group.group.ships ? QString::asprintf("U %d", number)
                                              : QString::asprintf("U %d %d", number, m_Ships);
    return QString::asprintf("U %d %d ", number, m_Ships) + Fixed2(m_Amount);
}

QString UnloadGroupsText(const std::list<DROP::S_DROPGROUP>& groups) {
    QString text;
    // Empty groups get no line, so the text can come out empty.
    for (const auto& g : groups)
        if (Carries(g)) text += QString::asprintf("U %d\r\n", int(g.group.number));
    return text;
}
