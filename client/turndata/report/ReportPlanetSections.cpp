// Planet sections of the report parser: planet tables, production progress,
// routes, hyperchannels, fields, unreachable planets, bombings and damages.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/foundation/Text.h"
#include "client/foundation/TextScan.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/report/ChainAppender.h"
#include "client/turndata/report/ReportScan.h"
#include "client/turndata/report/ReportSectionParser.h"
#include "platform/report/ReportVocabulary.h"

namespace {

namespace V = ReportVocabulary;
// The row formats below read the writer's columns in its order: every column
// of a planets table, of bombings all but the planet's name, of damages all but
// the planet's name, of production the columns up to the progress.
static_assert(V::PlanetColumn::Count == 13 && V::UninhabitedColumn::Count == 8 && V::UnidentifiedColumn::Count == 3);
static_assert(V::ProductionColumn::Progress == 4 && V::RouteColumn::Count == 5);
static_assert(V::HyperchannelColumn::Count == 3 && V::FieldColumn::Count == 3 && V::UnreachableColumn::Count == 2);
static_assert(V::BombingColumn::Count == 12 && V::BombingColumn::Name == 3);
static_assert(V::DamageColumn::Count == 14 && V::DamageColumn::Name == 4);

constexpr char16_t kResearchSuffix[] = u"_research";

// The planet rows, read many times: formats fixed when the program is built.
constexpr CFixedRowFormat kOwnedPlanetRow("%d %f %f %s %f %f %f %f %s %f %f %f %f");
constexpr CFixedRowFormat kFreePlanetRow("%d %f %f %s %f %f %f %f");
constexpr CFixedRowFormat kUnknownPlanetRow("%d %f %f");
// The other tables' rows, each read as one pass straight into its fields.
constexpr CFixedRowFormat kRouteRow("%s %s %s %s %s");
constexpr CFixedRowFormat kHyperchannelRow("%s %s %f");
constexpr CFixedRowFormat kFieldRow("%d %f %s");
constexpr CFixedRowFormat kUnreachableRow("%s %s");
// Rows with a column the table skips ("%*s"): the skipped word is read into
// a field of its own, the same reading for any line no longer than the
// longest word a field takes (no word in it can be longer, and only a longer
// word is read otherwise when it is skipped); a longer line is read by the
// format with the skip.
constexpr CFixedRowFormat kProductionRow("%d %s %s %f %f");
constexpr CFixedRowFormat kBombingRow("%s %s %d %s %f %f %s %f %f %f %f %s");
constexpr CFixedRowFormat kDamageRow("%s %f %f %d %s %f %f %f %f %f %f %f %f %s");
bool ReadsSkippedWordAsAField(std::string_view line) { return line.size() <= CTextScan::kMaxWord; }

bool EndsWithNoCase(const std::u16string& text, std::u16string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char16_t a = text[text.size() - suffix.size() + i];
        if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

bool EqualNoCase(const std::u16string& a, std::u16string_view b) {
    return a.size() == b.size() && EndsWithNoCase(a, b);
}

// The kind of planets table its title gives when it names no race (a race's
// name comes first): 1 uninhabited, 0 unidentified, 2 a race's.
int KindOfTitle(std::string_view word) {
    if (ReportEqualNoCase(word, V::kUninhabited)) return 1;
    if (ReportEqualNoCase(word, V::kUnidentified)) return 0;
    return 2;
}

}  // namespace

void CReportSectionParser::ReadPlanetRow(int kind, std::string_view line, S_PLANETROW& r) {
    if (kind == 2)
        r.got = ScanReportRow<kOwnedPlanetRow>(line, &r.number, &r.x, &r.y, &r.name, &r.size, &r.population,
                                               &r.industry, &r.resources, &r.production, &r.capital, &r.materials,
                                               &r.colonists, &r.free);
    else if (kind == 1)
        r.got = ScanReportRow<kFreePlanetRow>(line, &r.number, &r.x, &r.y, &r.name, &r.size, &r.resources, &r.capital,
                                              &r.materials);
    else
        r.got = ScanReportRow<kUnknownPlanetRow>(line, &r.number, &r.x, &r.y);
}

void CReportSectionParser::Planets() {
    const std::string word = TitleWord();
    const std::u16string title = Text1251(word);
    const S_STORAGELINK owner = FindRace(title, false);
    int kind = 2;
    if (owner.IsNone()) {
        kind = KindOfTitle(word);
        if (kind == 2) return Reject(m_Text.substr(0, m_Text.find('\n')), "unknown race");
    }
    const std::u16string ownerName = kind == 2 ? RaceName(owner) : std::u16string();
    // The race's planets produce a few things many times: each word of the
    // production column is looked up once (nothing in the table changes the
    // race's ship types or sciences). A race names a handful of products, so
    // they are kept in a short list.
    struct S_KNOWNPRODUCT {
        std::string_view word;
        S_PRODUCT product;
    };
    std::vector<S_KNOWNPRODUCT> products;
    std::unordered_map<std::string_view, S_PRODUCT> moreProducts;  // past the list's length
    constexpr size_t kListedProducts = 16;
    auto productOf = [&](std::string_view word) -> const S_PRODUCT& {
        for (const S_KNOWNPRODUCT& known : products)
            if (known.word == word) return known.product;
        if (products.size() < kListedProducts) {
            products.push_back({word, Product(ownerName, word)});
            return products.back().product;
        }
        auto [known, fresh] = moreProducts.try_emplace(word);
        if (fresh) known->second = Product(ownerName, word);
        return known->second;
    };
    CChainAppender planets(m_View, RK_PLANET, KindChain(RK_PLANET));
    // The planet lookups are kept up to date planet by planet: the tables after
    // this one look thousands of planets up, and finding them all anew after
    // every table would walk the chain each time. The map's planet count,
    // known from the header, gives them room for every table at the first.
    m_View.PreparePlanetLookups(PlanetsToCome());
    SkipLines(3);
    const int fields = kind == 2 ? 13 : kind == 1 ? 8 : 3;
    const char* const fieldsExpected = kind == 2   ? "13 fields expected"
                                       : kind == 1 ? "8 fields expected"
                                                   : "3 fields expected";
    std::u16string name16;
    // Each row is read and stored as its line is found.
    ForRows(m_LineCount, [&](std::string_view line) {
        S_PLANETROW row;
        ReadPlanetRow(kind, line, row);
        if (row.got != fields) return Reject(line, fieldsExpected);
        S_PLANETSTATE planet;
        planet.production = 5;
        planet.olderTurn = -1;
        planet.state = kind;
        planet.number = row.number;
        planet.x = row.x;
        planet.y = row.y;
        planet.size = row.size;
        planet.population = row.population;
        planet.industry = row.industry;
        planet.resources = row.resources;
        planet.capital = row.capital;
        planet.materials = row.materials;
        planet.colonists = row.colonists;
        planet.freeProduction = row.free;
        if (kind == 2) {
            planet.owner = owner;
            const S_PRODUCT& product = productOf(row.production);
            planet.production = product.production;
            planet.productionTarget = product.target;
            planet.productionTech = product.tech;
        }
        if (kind != 0) {
            // Mostly plain ASCII, widened into the same text row after row.
            if (PlainAscii(row.name)) {
                name16.resize(row.name.size());
                for (size_t k = 0; k < row.name.size(); ++k) name16[k] = char16_t(row.name[k]);
            } else {
                name16 = Text1251(row.name);
            }
            planet.name = m_View.WriteString(name16, kKeyReport);
        }
        const S_STORAGELINK stored = planets.Append(planet);
        if (!stored.IsNone()) m_View.NotePlanetAppended(stored, planet.name.IsNone() ? std::u16string_view() : name16);
    });
}

size_t CReportSectionParser::PlanetsToCome() {
    const size_t rows = size_t(std::max(m_LineCount, 0));
    const S_STORAGELINK entry = m_View.FindDirEntry(kKeyReport, RK_HEADER);
    const S_GAMEDBHEADER* header =
        entry.IsNone() ? nullptr : m_View.RecordAt<RK_HEADER>(S_STORAGELINK(m_View.EntryPage(entry), 0));
    if (!header || header->planets <= 0) return rows;
    // A header may claim any count: room is made for at most this many
    // planets before their rows are seen.
    constexpr size_t kMostAhead = size_t(1) << 16;
    const size_t stored = m_DB.m_PlanetNumbersStale ? 0 : m_DB.m_PlanetNumbers.size();
    const size_t left = size_t(header->planets) > stored ? size_t(header->planets) - stored : 0;
    return std::max(rows, std::min(left, kMostAhead));
}

CReportSectionParser::S_PRODUCT CReportSectionParser::Product(const std::u16string& ownerName, std::string_view word) {
    S_PRODUCT product;
    const std::u16string what = Text1251(word);
    const S_STORAGELINK type = FindShipType(ownerName, what);
    if (!type.IsNone()) {
        product.production = 4;
        product.target = type;
    } else if (what.size() >= 10 && EndsWithNoCase(what, kResearchSuffix)) {
        const std::u16string subject = what.substr(0, what.size() - 9);
        const S_STORAGELINK science = FindScience(ownerName, subject);
        if (!science.IsNone()) {
            product.production = 2;
            product.target = science;
        } else {
            static const char16_t* const kTechs[] = {u"drive", u"weapons", u"shields", u"cargo"};
            for (int t = 0; t < 4; ++t) {
                if (EqualNoCase(subject, kTechs[t])) {
                    product.production = 3;
                    product.tech = t;
                }
            }
        }
    } else if (EqualNoCase(what, u"capital")) {
        product.production = 0;
    } else if (EqualNoCase(what, u"materials")) {
        product.production = 1;
    }
    return product;
}

void CReportSectionParser::Production() {
    KindChain(RK_PLANET);
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        int32_t number = 0;
        std::string_view skipped, type;
        float cost = 0, progress = 0;
        const bool read = ReadsSkippedWordAsAField(line)
                              ? ScanReportRow<kProductionRow>(line, &number, &skipped, &type, &cost, &progress) == 5
                              : ScanReportLine(line, "%d %*s %s %f %f", {&number, &type, &cost, &progress}) == 4;
        if (!read) return Reject(line, "4 fields expected");
        S_PLANETSTATE* planet = m_View.RecordAt<RK_PLANET>(FindPlanetByNumber(number));
        if (!planet) return Reject(line, "unknown planet");
        planet->productionCost = cost;
        planet->productionProgress = progress;
    });
}

void CReportSectionParser::Routes() {
    KindChain(RK_PLANET);
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view name, to[4];
        if (ScanReportRow<kRouteRow>(line, &name, &to[0], &to[1], &to[2], &to[3]) != 5)
            return Reject(line, "5 fields expected");
        const S_STORAGELINK planet = FindPlanet(name);
        if (planet.IsNone()) return Reject(line, "unknown planet");
        S_STORAGELINK routes[4];
        for (int r = 0; r < 4; ++r) {
            if (to[r] == "-") continue;
            routes[r] = FindPlanet(to[r]);  // an unknown destination leaves the route none
        }
        if (S_PLANETSTATE* p = m_View.RecordAt<RK_PLANET>(planet))
            for (int r = 0; r < 4; ++r) p->routes[r] = routes[r];
    });
}

void CReportSectionParser::Hyperchannels() {
    CChainAppender channels(m_View, RK_HYPERCHANNEL, KindChain(RK_HYPERCHANNEL));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view a, b;
        float value = 0;
        if (ScanReportRow<kHyperchannelRow>(line, &a, &b, &value) != 3) return Reject(line, "3 fields expected");
        S_HYPERCHANNELRECORD channel;
        channel.first = FindPlanet(a);
        channel.second = FindPlanet(b);
        if (channel.first.IsNone() || channel.second.IsNone()) return Reject(line, "unknown planet");
        channel.value = value;
        channels.Append(channel);
    });
}

void CReportSectionParser::Fields() {
    CChainAppender fields(m_View, RK_FIELD, KindChain(RK_FIELD));
    CChainAppender items(m_View, RK_FIELDITEM, KindChain(RK_FIELDITEM));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        int32_t flag = 0;
        float value = 0;
        std::string_view list;
        if (ScanReportRow<kFieldRow>(line, &flag, &value, &list) != 3) return Reject(line, "3 fields expected");
        S_FIELDRECORD field;
        field.flag = flag != 0 ? 1 : 0;
        field.value = value;
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string_view::npos) comma = list.size();
            const std::string_view name(list.data() + start, comma - start);
            if (!name.empty()) {
                S_FIELDITEMRECORD item;
                item.planet = FindPlanet(name);
                const S_STORAGELINK link = items.Append(item);
                if (field.items == 0) field.firstItem = link;
                ++field.items;
            }
            start = comma + 1;
        }
        fields.Append(field);
    });
}

void CReportSectionParser::Unreachable() {
    CChainAppender marks(m_View, RK_PLANETMARK, KindChain(RK_PLANETMARK));
    SkipLines(3);
    ForRows(m_LineCount - 1, [&](std::string_view line) {
        std::string_view word, number;
        if (ScanReportRow<kUnreachableRow>(line, &word, &number) != 2) return Reject(line, "2 fields expected");
        S_PLANETMARKRECORD mark;
        mark.mark = ReportEqualNoCase(word, "s") ? 1 : ReportEqualNoCase(word, "r") ? 2 : 0;
        mark.planet = FindPlanetByNumber(ReportAtoi(number));
        if (mark.planet.IsNone()) return Reject(line, "unknown planet");
        marks.Append(mark);
    });
}

void CReportSectionParser::Bombings() {
    CChainAppender bombings(m_View, RK_BOMBING, KindChain(RK_BOMBING));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view attacker, owner, skipped, production, result;
        int32_t number = 0;
        float population = 0, industry = 0, capital = 0, materials = 0, colonists = 0, attack = 0;
        const bool read =
            ReadsSkippedWordAsAField(line)
                ? ScanReportRow<kBombingRow>(line, &attacker, &owner, &number, &skipped, &population, &industry,
                                             &production, &capital, &materials, &colonists, &attack, &result) == 12
                : ScanReportLine(line, "%s %s %d %*s %f %f %s %f %f %f %f %s",
                                 {&attacker, &owner, &number, &population, &industry, &production, &capital, &materials,
                                  &colonists, &attack, &result}) == 11;
        if (!read) return Reject(line, "11 fields expected");
        S_BOMBINGRECORD bombing;
        bombing.attacker = FindRace(Text1251(attacker), true);
        bombing.owner = FindRace(Text1251(owner), true);
        bombing.planet = FindPlanetByNumber(number);
        if (bombing.attacker.IsNone() || bombing.owner.IsNone() || bombing.planet.IsNone())
            return Reject(line, "unknown race or planet");
        bombing.population = population;
        bombing.industry = industry;
        bombing.capital = capital;
        bombing.materials = materials;
        bombing.colonists = colonists;
        bombing.attack = attack;
        bombing.wiped = ReportEqualNoCase(result, "wiped") ? 1 : 0;
        bombing.production = m_View.WriteString(Text1251(production), kKeyReport);
        bombings.Append(bombing);
    });
}

void CReportSectionParser::Damages() {
    CChainAppender damages(m_View, RK_DAMAGE, KindChain(RK_DAMAGE));
    SkipLines(3);
    ForRows(m_LineCount, [&](std::string_view line) {
        std::string_view race, skipped, result;
        int32_t number = 0;
        float f[11] = {};
        const bool read = ReadsSkippedWordAsAField(line)
                              ? ScanReportRow<kDamageRow>(line, &race, &f[0], &f[1], &number, &skipped, &f[2], &f[3],
                                                          &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &result) == 14
                              : ScanReportLine(line, "%s %f %f %d %*s %f %f %f %f %f %f %f %f %s",
                                               {&race, &f[0], &f[1], &number, &f[2], &f[3], &f[4], &f[5], &f[6], &f[7],
                                                &f[8], &f[9], &result}) == 13;
        if (!read) return Reject(line, "13 fields expected");
        S_DAMAGERECORD damage;
        damage.planet = FindPlanetByNumber(number);
        damage.owner = FindRace(Text1251(race), false);
        if (damage.planet.IsNone() || damage.owner.IsNone()) return Reject(line, "unknown race or planet");
        if (ReportEqualNoCase(result, "wiped"))
            damage.result = 0;
        else if (ReportEqualNoCase(result, "damaged"))
            damage.result = 1;
        else
            return Reject(line, "unknown result");
        damage.r = f[0];
        damage.percent = f[1];
        damage.size = f[2];
        damage.resources = f[3];
        damage.population = f[4];
        damage.industry = f[5];
        damage.capital = f[6];
        damage.materials = f[7];
        damage.colonists = f[8];
        damage.attack = f[9];
        damages.Append(damage);
    });
}
