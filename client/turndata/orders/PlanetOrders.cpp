/*
 * Carries out the orders that rename an own planet, choose its production and set or clear its
 * cargo routes. Each order resolves its words through the shared order context, refuses the line
 * with a message and the position of the word at fault, and only then changes the planet record.
 * The normalised line is written last, after the change has succeeded, so a refused line leaves it
 * untouched. Word positions count from the order letter as 0, which makes the planet word 1.
 */
#include "client/turndata/orders/PlanetOrders.h"

#include <QStringBuilder>

#include "client/foundation/Text.h"

namespace {

QString Upper(const std::u16string& s) { return WStringToCString(s).toUpper(); }

}  // namespace

// The checks run from general to specific: own race, then planet, then owner. The links are filled
// in along the way, so callers may use them only when the result is true.
bool CPlanetOrders::FindOwnPlanet(const std::u16string& planetWord, S_STORAGELINK& race, S_STORAGELINK& planet,
                                  S_ORDEROUTCOME& out) {
    race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return false;
    }
    planet = m_Ctx.FindPlanet(planetWord);
    if (planet.IsNone()) {
        out.Fail(OM_PLANET_NOT_FOUND, {WStringToCString(planetWord)}, 1);
        return false;
    }
    const S_PLANETSTATE* p = m_Ctx.Newest<RK_PLANET>(planet);
    if (!p || p->owner != race) {
        out.Fail(OM_PLANET_NOT_OWN, {WStringToCString(planetWord)}, 1);
        return false;
    }
    return true;
}

void CPlanetOrders::RenamePlanet(const std::u16string& planetWord, const std::u16string& newName, S_ORDEROUTCOME& out) {
    // Runs before any check, so it takes place even for a line that is refused further down.
    m_Ctx.BeforeRename();
    S_STORAGELINK race, planet;
    if (!FindOwnPlanet(planetWord, race, planet, out)) return;
    // Unless the option makes "#" words ordinary names, a new name starting with "#" reads as a
    // planet number and is refused at word 2. The empty test protects the access to the first
    // character.
    if (!m_Ctx.HasOption(GO_HASHNUMBERSARENAMES) && !newName.empty() && newName[0] == u'#') {
        out.Fail(OM_PLANET_NOT_FOUND, {WStringToCString(newName)}, 2);
        return;
    }
    // The form of the normalised line depends on the name before this line.
    const bool renamedBefore = m_Ctx.PlanetRenamed(planet);
    // The text is stored first because the planet record holds a link to it, not the characters.
    // Without a link the record is not touched.
    const S_STORAGELINK name = m_Ctx.View().WriteString(newName, kKeyOrders);
    if (name.IsNone() || !m_Ctx.Change<RK_PLANET>(planet, [&](S_PLANETSTATE& p) { p.name = name; })) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    m_Ctx.AfterRename(planet);
    const QString reportName = m_Ctx.ReportName(planet);
    QString word;
    // Picks the word that names the planet in the normalised line. Without either option, the
    // first rename of planet 7, reported as Mars, gives "N Mars Ares", and a second one gives "N
    // #7 Zeus". A planet without a report name is written by number.
    if (!reportName.isEmpty() &&
        (m_Ctx.HasOption(GO_HASHNUMBERSARENAMES) || (!m_Ctx.HasOption(OO_PLANETSBYNUMBER) && !renamedBefore)))
        word = reportName;
    else
        word = QStringLiteral("#") + QString::number(m_Ctx.PlanetNumber(planet));
    out.normalized = QStringLiteral("N ") % word % QLatin1Char(' ') % WStringToCString(newName);
}

// Turns the product word into a kind (0 CAP, 1 MAT, 2 science, 3 technology, 4 ship type) plus a
// target link or technology index. Nothing is changed until the word has been resolved.
void CPlanetOrders::Production(const std::u16string& planetWord, int form, const std::u16string& product,
                               S_ORDEROUTCOME& out) {
    S_STORAGELINK race, planet;
    if (!FindOwnPlanet(planetWord, race, planet, out)) return;
    const QString where = m_Ctx.PlanetWord(planet);
    int32_t kind = -1, tech = -1;
    S_STORAGELINK target;
    QString normalized;
    // The SHIP form looks among ship types alone, so a type called "Drive" can be ordered this way
    // although the plain form takes that word as a technology. The extra word also moves the fault
    // position to 3.
    if (form == 4) {
        target = m_Ctx.FindShipType(race, product);
        if (target.IsNone()) {
            out.Fail(OM_NO_SHIPTYPE, {WStringToCString(product)}, 3);
            return;
        }
        kind = 4;
        normalized = QStringLiteral("P ") % where % QStringLiteral(" SHIP ") % WStringToCString(product);
    } else {
        static const char* const techs[] = {"DRIVE", "WEAPONS", "SHIELDS", "CARGO"};
        const QString upper = Upper(product);
        if (upper == QLatin1String("CAP") || upper == QLatin1String("MAT")) {
            kind = upper == QLatin1String("CAP") ? 0 : 1;
            normalized = QStringLiteral("P ") % where % QLatin1Char(' ') % upper;
        }
        // From here a negative kind means "not resolved yet". Each later lookup runs only in that
        // case, which fixes the precedence: CAP and MAT, technologies, sciences, ship types.
        for (int i = 0; i < 4 && kind < 0; ++i)
            if (upper == QLatin1String(techs[i])) {
                kind = 3;
                tech = i;
                normalized = QStringLiteral("P ") % where % QLatin1Char(' ') % upper;
            }
        if (kind < 0) {
            target = m_Ctx.FindScience(race, product);
            // A deleted science is found by its name, but nobody researches it any more.
            if (const S_SCIENCERECORD* s = m_Ctx.Newest<RK_SCIENCE>(target); s && s->status == DS_DELETED) {
                out.Fail(OM_SCIENCE_DELETED, {WStringToCString(product)}, 2);
                return;
            }
            if (!target.IsNone()) {
                kind = 2;
                normalized = QStringLiteral("P ") % where % QLatin1Char(' ') % WStringToCString(product);
            }
        }
        if (kind < 0) {
            target = m_Ctx.FindShipType(race, product);
            if (!target.IsNone()) {
                kind = 4;
                normalized = QStringLiteral("P ") % where % QStringLiteral(" SHIP ") % WStringToCString(product);
            }
        }
        if (kind < 0) {
            // Refused before anything changes: the invested production stays where it is.
            out.Fail(OM_NO_SHIPTYPE, {WStringToCString(product)}, 2);
            return;
        }
    }
    const bool changed = m_Ctx.Change<RK_PLANET>(planet, [&](S_PLANETSTATE& p) {
        // A tenth of the invested production comes back as materials, so a progress of 50 adds 5.
        // This must precede the reset on the next line, or the progress would be lost.
        p.materials += p.productionProgress * 0.1f;
        p.productionProgress = 0;
        p.production = kind;
        p.productionTarget = target;
        // Other kinds leave the earlier technology index in place, so it has meaning only while
        // production is 3.
        if (kind == 3) p.productionTech = tech;
    });
    if (!changed) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    // The ship-type and science caches count the planets that build or research each.
    m_Ctx.CountsChanged(race);
    out.normalized = normalized;
}

// Shared by setting and clearing: a null destinationWord clears the route. Ownership is tested
// after the destination lookup, so a line with a foreign planet and an unknown destination reports
// the destination.
void CPlanetOrders::Route(const std::u16string& planetWord, const std::u16string& cargoWord,
                          const std::u16string* destinationWord, S_ORDEROUTCOME& out) {
    static const char* const cargos[] = {"CAP", "MAT", "COL", "EMP"};
    const QString cargo = Upper(cargoWord);
    int route = -1;
    // The position in the cargo table is also the slot in the planet's routes, so COL writes slot
    // 2. Reordering the table would redirect orders to other slots.
    for (int i = 0; i < 4; ++i)
        if (cargo == QLatin1String(cargos[i])) route = i;
    if (route < 0) {
        out.Fail(OM_BAD_ROUTE_CARGO, {WStringToCString(cargoWord)}, 2);
        return;
    }
    const S_STORAGELINK race = m_Ctx.OwnRace();
    if (race.IsNone()) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const S_STORAGELINK planet = m_Ctx.FindPlanet(planetWord);
    if (planet.IsNone()) {
        out.Fail(OM_PLANET_NOT_FOUND, {WStringToCString(planetWord)}, 1);
        return;
    }
    S_STORAGELINK destination;
    if (destinationWord) {
        destination = m_Ctx.FindPlanet(*destinationWord);
        if (destination.IsNone()) {
            out.Fail(OM_PLANET_NOT_FOUND, {WStringToCString(*destinationWord)}, 3);
            return;
        }
    }
    const S_PLANETSTATE* p = m_Ctx.Newest<RK_PLANET>(planet);
    if (!p || p->owner != race) {
        out.Fail(OM_PLANET_NOT_OWN, {WStringToCString(planetWord)}, 1);
        return;
    }
    // The server sets no route beyond the drive's reach.
    if (float reach = 0; destinationWord && !m_Ctx.WithinDriveRange(race, destination, reach)) {
        out.Fail(OM_BEYOND_DRIVE_RANGE, {WStringToCString(*destinationWord), FormatFloat2(reach)}, 3);
        return;
    }
    // When clearing, destination is still the default link, and storing it empties the slot.
    if (!m_Ctx.Change<RK_PLANET>(planet, [&](S_PLANETSTATE& w) { w.routes[route] = destination; })) {
        out.Fail(OM_NO_RACE, {}, kNoWordAtFault);
        return;
    }
    const QString kind = QLatin1String(cargos[route]);
    const QString reportName = m_Ctx.ReportName(planet);
    const QString number = QStringLiteral("#") + QString::number(m_Ctx.PlanetNumber(planet));
    // The same naming rule as for a rename, but the renamed state can be asked for here because a
    // route order does not alter it.
    const bool byName =
        !reportName.isEmpty() && (m_Ctx.HasOption(GO_HASHNUMBERSARENAMES) ||
                                  (!m_Ctx.HasOption(OO_PLANETSBYNUMBER) && !m_Ctx.PlanetRenamed(planet)));
    QString text = QStringLiteral("R ") % (byName ? reportName : number) % QLatin1Char(' ') % kind;
    if (destinationWord) {
        const QString destName = m_Ctx.ReportName(destination);
        const QString destNumber = QStringLiteral("#") + QString::number(m_Ctx.PlanetNumber(destination));
        // The destination goes by number unless the "#" option is on, even where the source planet
        // goes by name, as in "R Mars CAP #7".
        text +=
            QLatin1Char(' ') + (m_Ctx.HasOption(GO_HASHNUMBERSARENAMES) && !destName.isEmpty() ? destName : destNumber);
    }
    out.normalized = text;
}

void CPlanetOrders::ClearRoute(const std::u16string& planetWord, const std::u16string& cargoWord, S_ORDEROUTCOME& out) {
    Route(planetWord, cargoWord, nullptr, out);
}

void CPlanetOrders::SetRoute(const std::u16string& planetWord, const std::u16string& cargoWord,
                             const std::u16string& destinationWord, S_ORDEROUTCOME& out) {
    Route(planetWord, cargoWord, &destinationWord, out);
}
