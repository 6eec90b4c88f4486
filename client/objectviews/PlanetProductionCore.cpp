/*
 * Works out what the marked planets would yield under a chosen production and writes the orders
 * for it. Init takes the choice from the planets when they agree; SetChoice changes it, and both
 * rebuild the entry list and the yield. SelectEntry then fills the text lines for one ship type or
 * science. Refilling the list drops the selection, so an entry has to be selected after the list
 * is built. Orders reads the choice and the selection and gives one line per marked planet.
 */
#include "client/objectviews/PlanetProductionCore.h"

#include <QString>
#include <cmath>
#include <set>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameFormulas.h"

namespace {

// Figures are shown with a dot whatever the user's locale.
template <typename... Args>
std::u16string Fmt(const char* format, Args... args) {
    // The arguments travel as C varargs, so each must match its conversion: floats are promoted to
    // double, and an int passed to %f would print rubbish.
    return QString::asprintf(format, args...).toStdU16String();
}

// Folds one UTF-16 unit at a time, so characters made of two units are compared as they are.
char16_t Lower(char16_t c) { return QChar(c).toLower().unicode(); }

// An empty prefix matches every text.
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

bool EqualsNoCase(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

double Fraction(double v) { return v - std::floor(v); }

}  // namespace

// Only stores the input and the describer, which may be empty. Init has to run before the names,
// mass and list can be read.
CPlanetProductionCore::CPlanetProductionCore(S_PRODUCTIONINPUT input, Describer describe)
    : m_input(std::move(input)), m_describe(std::move(describe)) {}

void CPlanetProductionCore::Init(const S_PRODUCTIONSETTINGS& settings) {
    m_settings = settings;
    m_planetNames.clear();
    double mass = 0;
    for (size_t i = 0; i < m_input.marked.size(); ++i) {
        if (i) m_planetNames += u',';
        m_planetNames += m_input.marked[i].name;
        mass += ComputeProducibleMass(m_input.options, m_input.marked[i].planet, 1);
    }
    m_massPerTurn = Fmt("%.02f", mass);

    // Starts false for an empty selection, which also keeps front() below from being called on an
    // empty list.
    bool same = !m_input.marked.empty();
    for (const auto& p : m_input.marked) same = same && p.planet.production == m_input.marked.front().planet.production;
    if (!same) {
        // Planets that differ keep the choice already in place, and its list and yield are rebuilt
        // for them.
        SetChoice(m_choice);
        return;
    }
    const DROP::S_DROPPLANET& first = m_input.marked.front();
    switch (first.planet.production) {
        case 0:
        case 1:
            // Codes 0 and 1 are used as choices unchanged, so the numbers of CAPITAL and MATERIALS
            // must match the planet records.
            m_choice = first.planet.production;
            FillList();
            ComputeYield();
            break;
        case 2:
        case 3:
        case 4:
            // Codes 2 and 3 both lead to the research list, 4 to the ship list.
            m_choice = first.planet.production == 4 ? SHIP : RESEARCH;
            FillList();
            ComputeYield();
            // Has to come last: FillList resets the selection and ComputeYield clears the lines
            // that selecting an entry fills in. A ship type the suitability filter left out is not
            // found, and nothing is selected.
            SelectByPrefix(first.production);
            break;
        default:
            break;
    }
}

void CPlanetProductionCore::SetChoice(int choice) {
    // The range test relies on CAPITAL being the lowest and SHIP the highest choice. Anything
    // outside leaves the present choice and list alone.
    if (choice < CAPITAL || choice > SHIP) return;
    m_choice = choice;
    FillList();
    ComputeYield();
}

void CPlanetProductionCore::SetOnlySuitable(bool on) {
    m_settings.onlySuitable = on;
    FillList();
}

void CPlanetProductionCore::SetWastePercentage(float percent) {
    // A negative allowance would refuse every type; the box accepts 0 and more.
    m_settings.wastePercentage = std::max(0.0f, percent);
    // Refills only when the allowance affects the list shown, because a refill would lose the
    // selection.
    if (m_choice == SHIP && m_settings.onlySuitable) FillList();
}

void CPlanetProductionCore::FillList() {
    m_entries.clear();
    // The index refers to the old entries and would point at another name after the refill.
    // Capital and materials have no entries, so their list stays empty.
    m_selected = -1;
    if (m_choice == RESEARCH) {
        for (const auto& s : m_input.sciences) m_entries.push_back(s.name);
    } else if (m_choice == SHIP) {
        for (const auto& t : m_input.shipTypes)
            if (!m_settings.onlySuitable ||
                IsSuitable(m_input.marked, m_input.options, EmptyShipMass(t.shipType), m_settings.wastePercentage))
                m_entries.push_back(t.name);
    }
}

// One planet that wastes little enough makes the type suitable for the whole selection. With no
// planets the answer is false.
bool CPlanetProductionCore::IsSuitable(const std::vector<DROP::S_DROPPLANET>& planets, uint32_t options, float mass,
                                       float wastePercent) {
    for (const auto& p : planets) {
        const double n = ComputeShipsPerTurn(p.planet, options, mass);
        // A planet that builds nothing at all has nothing to waste.
        if (n <= 0) return true;
        double f;
        // f is the part of a ship's mass left over. At 2.25 ships a turn it is 0.25. At 0.4 a ship
        // takes 2.5 turns, so half of the third turn is left and f is 0.5; at 0.5 a ship takes
        // exactly 2 turns and f is 0.
        if (n >= 1) {
            f = Fraction(n);
        } else {
            const double q = Fraction(1.0 / n);
            f = q == 0 ? 0 : 1 - q;
        }
        const double built = ComputeProducibleMass(options, p.planet, 1);
        // Compares the leftover mass with the allowed share of one turn's mass. For a mass of 10,
        // f of 0.25 and 22.5 built, 2.5 is left: 10 percent allows 2.25 and refuses, 12 percent
        // allows 2.7 and accepts.
        if (f * mass <= wastePercent / 100.0 * built) return true;
    }
    return false;
}

double CPlanetProductionCore::CapitalPerTurn(const S_PLANETSTATE& planet) {
    const double p = planet.freeProduction, s = planet.materials, r = planet.resources;
    // One unit of capital takes 5 production and 1 material, so stocked materials that cover a
    // fifth of the production let all of it go into capital.
    if (p * 0.2 <= s) return p * 0.2;
    // With too little stock, some production must first make materials at r per unit. Solving 5C +
    // (C - s) / r = p for C gives this quotient: p = 100, s = 10, r = 2 yields 105 / 5.5 = 19.09.
    // Without resources the stock is the limit, and the test avoids dividing by zero.
    if (r > 0) return (p + s / r) / (1 / r + 5);
    return s;
}

void CPlanetProductionCore::ComputeYield() {
    // Also wipes the figures of a selected entry. For ships and research the yield stays empty
    // here until SelectEntry is called.
    m_firstLine.clear();
    m_secondLine.clear();
    m_yield.clear();
    double sum = 0;
    if (m_choice == CAPITAL) {
        for (const auto& p : m_input.marked) sum += CapitalPerTurn(p.planet);
        m_yield = Fmt("%.02f", sum);
    } else if (m_choice == MATERIALS) {
        for (const auto& p : m_input.marked) sum += double(p.planet.freeProduction) * p.planet.resources;
        m_yield = Fmt("%.02f", sum);
    }
}

void CPlanetProductionCore::SelectEntry(int index) {
    // An index out of range clears the selection but leaves the text lines as they were.
    if (index < 0 || index >= int(m_entries.size())) {
        m_selected = -1;
        return;
    }
    m_selected = index;
    // Looked up by name because the filter can leave types out, so an index into the entries is
    // not an index into the ship types. The first record with the name is used.
    const std::u16string& name = m_entries[size_t(index)];
    if (m_choice == SHIP) {
        for (const auto& t : m_input.shipTypes)
            if (t.name == name) return ShipFigures(t);
    } else if (m_choice == RESEARCH) {
        for (const auto& s : m_input.sciences)
            if (s.name == name) return ResearchFigures(s);
    }
}

// Takes the first match in list order. Without a match the present selection stays.
bool CPlanetProductionCore::SelectByPrefix(const std::u16string& prefix) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (StartsWithNoCase(m_entries[i], prefix)) {
            SelectEntry(int(i));
            return true;
        }
    return false;
}

void CPlanetProductionCore::ShipFigures(const DROP::S_DROPSHIPTYPE& t) {
    const S_SHIPTYPERECORD& s = t.shipType;
    // The levels are those of the race owning the type, and each block is printed with its level
    // after the colon.
    const float* tech = t.owner.race.tech;
    m_firstLine = Fmt("D=%.02f:%.02f  A=%d  W=%.02f:%.02f  S=%.02f:%.02f  C=%.02f:%.02f", s.drive, tech[0], s.armament,
                      s.weapons, tech[1], s.shields, tech[2], s.cargo, tech[3]);
    m_secondLine = m_describe ? m_describe(t.owner.raceName, t.name) : std::u16string();
    const float mass = EmptyShipMass(s);
    if (m_input.marked.size() == 1) {
        m_yield = Fmt("%.02f", double(ComputeShipsPerTurn(m_input.marked.front().planet, m_input.options, mass)));
    } else {
        int sum = 0;
        // Several planets cannot share a ship, so each count is cut to whole ships before adding:
        // 1.6 and 1.7 give 2, not 3. A single planet shows its fraction instead.
        for (const auto& p : m_input.marked) sum += int(ComputeShipsPerTurn(p.planet, m_input.options, mass));
        m_yield = Fmt("%d", sum);
    }
}

void CPlanetProductionCore::ResearchFigures(const DROP::S_DROPSCIENCE& entry) {
    m_secondLine.clear();
    m_yield.clear();
    const float* e = entry.science.shares;
    const double eSum = double(e[0]) + e[1] + e[2] + e[3];
    const float* level = entry.owner.race.tech;
    double P = 0;
    for (const auto& p : m_input.marked) P += p.planet.freeProduction;
    // Shares are weights and need not add up to 1: production of 1000 with weights 1, 1, 2, 0
    // splits into 250, 250, 500 and 0. Weights that are all zero give 0 and avoid a division by
    // zero.
    auto share = [&](int k) { return eSum == 0 ? 0.0 : P * e[k] / eSum; };

    const bool terraforming = Options(GO_TERRAFORMING | GO_OPTIONSREAD);
    if (terraforming && EqualsNoCase(entry.name, u"_Terraforming")) {
        double size = 0, oldSize = 0, res = 0, oldRes = 0;
        for (const auto& pl : m_input.marked) {
            const S_PLANETSTATE& s = pl.planet;
            // A tenth of the production is added to the size, up to 2500: size 1000 with
            // production 500 becomes 1050. In the resource formula below the same planet with
            // resources 5 loses 5 * 0.3 * 500 / 1000 = 0.75 and ends at 4.25.
            size += std::min(double(s.size) + s.freeProduction * 0.1, 2500.0);
            oldSize += s.size;
            // A planet without size has nothing to terraform.
            res += s.size > 0 ? s.resources - s.resources * 0.3 * s.freeProduction / s.size : s.resources;
            oldRes += s.resources;
        }
        m_firstLine = Fmt("Size=%.02f(%.02f)  Resource=%.02f(%.02f)", size, oldSize, res, oldRes);
        return;
    }
    if (Options(GO_PLANETSMOVEMENT | GO_OPTIONSREAD) && StartsWithNoCase(entry.name, u"move")) {
        m_firstLine.clear();
        // A speed and a position make sense for one planet only, so with several the line stays
        // empty.
        if (m_input.marked.size() != 1) return;
        const DROP::S_DROPPLANET& pl = m_input.marked.front();
        const S_PLANETSTATE& s = pl.planet;
        const double mix = ComputePlanetProduction(m_input.options, s);
        // Larger planets are slower, and at size 2500 the first factor reaches 0. Size 1000,
        // production 500 and drive 2 give 0.6 * 10 = 6.
        const double v = s.size > 0 ? (1 - s.size * 0.0004) * (mix * pl.owner.race.tech[0] * 10 / s.size) : 0.0;
        // For a move entry the first two shares hold the target's coordinates, not weights.
        const S_POINT target{e[0], e[1]}, start{s.x, s.y};
        // The target stands as the result unless the planet has to stop short of it; with
        // GO_ORIGINPOSITIONS set, no step is worked out.
        S_POINT next = target;
        if (!(m_input.options & GO_ORIGINPOSITIONS)) {
            // A planet closer to its target than one step stops on it.
            const double d2 = WrappedDistanceSquared(target.x - start.x, target.y - start.y, m_input.header.mapSize);
            if (d2 > v * v) MoveTowardsWrapped(target, start, float(v), m_input.header.mapSize, next);
        }
        m_firstLine = Fmt("Speed=%.02f  X=%.02f(%.02f)  Y=%.02f(%.02f)", v, double(next.x), double(s.x), double(next.y),
                          double(s.y));
        return;
    }
    double delta[4] = {0, 0, 0, 0};
    // The empty test must precede the look at the first character. This rate is three times the
    // linear one below: 1000 production in one technology gives 0.6 instead of 0.2.
    if (Options(GO_TURBOTECH | GO_OPTIONSREAD) && !entry.name.empty() && entry.name[0] == u'_') {
        for (int k = 0; k < 4; ++k) delta[k] = share(k) * 0.0006;
    } else if (Options(GO_NONLINEARTECH | GO_OPTIONSREAD)) {
        double R[4];
        // R collects the race's whole research per technology, because here the gain does not grow
        // in proportion to the production. It starts with what the marked planets would put in
        // under this entry.
        for (int k = 0; k < 4; ++k) R[k] = share(k);
        std::set<int32_t> selected;
        for (const auto& p : m_input.marked) selected.insert(p.planet.number);
        for (const auto& other : m_input.racePlanets) {
            // Marked planets are already counted through share(k), so adding their present
            // production would count them twice.
            if (selected.count(other.planet.number)) continue;
            const S_PLANETSTATE& s = other.planet;
            if (s.production == 2) {
                // Terraforming uses production without raising a technology, so it adds nothing to
                // R.
                if (terraforming && EqualsNoCase(other.production, u"_Terraforming")) continue;
                for (const auto& choice : m_input.sciences) {
                    if (choice.name != other.production) continue;
                    const float* c = choice.science.shares;
                    const double cSum = double(c[0]) + c[1] + c[2] + c[3];
                    if (cSum != 0)
                        for (int k = 0; k < 4; ++k) R[k] += s.freeProduction * c[k] / cSum;
                    break;
                }
            } else if (s.production == 3 && s.productionTech >= 0 && s.productionTech < 4) {
                R[s.productionTech] += s.freeProduction;
            }
        }
        for (int k = 0; k < 4; ++k)
            if (R[k] > 0) {
                // The gain from all of R, of which the marked planets get their proportional part.
                // At level 1 with R = 3000 it is log2(1 + 1) + 1 - 1 = 1, so a share of 1500 gains
                // 0.5; at level 2 the same R gains only 0.585. The test on R also prevents a
                // division by zero.
                const double whole = std::log2(std::pow(2.0, level[k] - 1.0) + R[k] / 3000.0) + 1 - level[k];
                delta[k] = whole * share(k) / R[k];
            }
    } else {
        for (int k = 0; k < 4; ++k) delta[k] = share(k) * 0.0002;
        // Cuts the drive gain so that the level stops at 4: at 3.9 a gain of 0.2 becomes 0.1.
        if ((m_input.options & GO_DRIVELIMIT) && level[0] + delta[0] > 4)
            // A race already past the limit keeps its level.
            delta[0] = std::max(0.0, 4.0 - level[0]);
    }
    m_firstLine =
        Fmt("D:%.02f(+%.02f)  W:%.02f(+%.02f)  S:%.02f(+%.02f)  C:%.02f(+%.02f)", level[0] + delta[0], delta[0],
            level[1] + delta[1], delta[1], level[2] + delta[2], delta[2], level[3] + delta[3], delta[3]);
}

// A blank or control character inside a name would split it into two words of the order line, so
// such names are refused, as is an empty one.
bool CPlanetProductionCore::IsOrderWord(const std::u16string& name) {
    if (name.empty()) return false;
    for (char16_t c : name)
        if (c <= u' ' || c == 0x7F || QChar(c).isSpace()) return false;
    return true;
}

bool CPlanetProductionCore::Orders(std::u16string& text, std::u16string* badName) const {
    // Cleared at once and filled only after every name has passed, so a failure never leaves a
    // partial set of orders behind.
    text.clear();
    std::u16string subject;
    switch (m_choice) {
        case CAPITAL:
            subject = u"CAP";
            break;
        case MATERIALS:
            subject = u"MAT";
            break;
        case RESEARCH:
        case SHIP:
            // Nothing selected is not an error: the result is true with an empty text.
            if (m_selected < 0) return true;
            subject = m_entries[size_t(m_selected)];
            if (!IsOrderWord(subject)) {
                if (badName) *badName = subject;
                return false;
            }
            // Added after the name check, since the blank in the prefix would fail it. A planet
            // Alpha building Scout gives "P Alpha SHIP Scout".
            if (m_choice == SHIP) subject = u"SHIP " + subject;
            break;
        default:
            return true;
    }
    std::u16string out;
    for (const auto& p : m_input.marked) {
        if (!IsOrderWord(p.name)) {
            if (badName) *badName = p.name;
            return false;
        }
        out += u"P " + p.name + u' ' + subject + u'\n';
    }
    text = std::move(out);
    return true;
}
