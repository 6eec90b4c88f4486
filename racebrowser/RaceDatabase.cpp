/*
 * Parses one XML race list and answers searches over it with XPath expressions. Load replaces the
 * document and tallies races and winners per game and server, so that later queries look these
 * figures up instead of counting again. The finders select nodes and copy them into records; a
 * required attribute missing from a node they read ends the search with an exception. Searches
 * without case fold both the stored name and the typed text with the same pair of alphabets. Node
 * sets point into the document, so they must not be kept across another Load.
 */
#include "racebrowser/RaceDatabase.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <pugixml.hpp>
#include <unordered_map>

#include "racebrowser/XmlText.h"

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }
QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// The value of a required attribute; its absence ends the query.
QString Required(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) throw CRaceDatabaseError(std::string("missing attribute \"") + name + "\" of <" + node.name() + ">");
    return FromUtf8(a.value());
}

// Selects with the expression, whose variables are $v (the value), $lower and $upper (the alphabets).
pugi::xpath_node_set Select(const pugi::xml_node& from, const char* expression, const QString& value = QString()) {
    // The compiled query refers to these variables, so the set has to live until the evaluation is
    // over. An expression that does not use all three is still valid.
    pugi::xpath_variable_set vars;
    vars.set("v", Utf8(value).c_str());
    vars.set("lower", Utf8(CRaceDatabase::LowerAlphabet()).c_str());
    vars.set("upper", Utf8(CRaceDatabase::UpperAlphabet()).c_str());
    try {
        const pugi::xpath_query query(expression, &vars);
        return query.evaluate_node_set(from);
    } catch (const pugi::xpath_exception& e) {
        throw CRaceDatabaseError(e.what(), 0x80004005u);
    }
}

}  // namespace

// Returns 0 for a date that cannot be used, which callers take as "no date". The ranges are tested
// first because mktime would quietly turn month 13 into January of the next year. A two-digit year
// is refused: 3/5/24 gives year 24, which is below 1900.
int64_t LocalMidnight(int month, int day, int year) {
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // A negative value lets the C library work out whether summer time applies on that day; a
    // fixed 0 would put midnight an hour off in summer where the clocks change.
    t.tm_isdst = -1;
    const std::time_t at = std::mktime(&t);
    if (at == std::time_t(-1) || t.tm_mday != day) return 0;  // 31 April rolls over: no such day
    return int64_t(at);
}

namespace {

bool EndsWithNoCase(const QString& text, const QString& end) { return text.endsWith(end, Qt::CaseInsensitive); }

// An empty field of the filter sets no condition. Server and type must be equal, while the game
// number needs only to match the end: "77" accepts game "5077" but not "7750".
bool GameMatches(const S_RACE_STATE& g, const S_SEARCH_CRITERIA& filter) {
    if (!filter.server.isEmpty() && g.server != filter.server) return false;
    if (!filter.type.isEmpty() && g.type != filter.type) return false;
    if (!filter.gameNumber.isEmpty() && !EndsWithNoCase(g.game, filter.gameNumber)) return false;
    return true;
}

// A negative wanted count means no condition. With wanted 3, a count of 4 passes as a minimum but
// fails when exact is set.
bool CountPasses(int count, int wanted, bool exact) {
    return wanted < 0 || (exact ? count == wanted : count >= wanted);
}

}  // namespace

// Maps the one-character mark of the file to a code; the text must be that character alone, so "+
// " with a blank becomes RS_OTHER. RaceStateSuffix goes the other way and gives RS_OTHER no mark.
int RaceStateCode(const QString& text) {
    if (text == QLatin1String("-")) return RS_LOST;
    if (text == QLatin1String("*")) return RS_SURVIVED;
    if (text == QLatin1String("+")) return RS_WON;
    if (text == QLatin1String("#")) return RS_SPECIAL;
    return RS_OTHER;
}

QString RaceStateSuffix(int code) {
    switch (code) {
        case RS_LOST:
            return QStringLiteral(" -");
        case RS_SURVIVED:
            return QStringLiteral(" *");
        case RS_WON:
            return QStringLiteral(" +");
        case RS_SPECIAL:
            return QStringLiteral(" #");
        default:
            return QString();
    }
}

// The position of a letter here must be the position of its capital in UpperAlphabet, since both
// translate() and FoldUpper pair them by index. A letter added to one string only would shift the
// pairs after it, or make translate() drop characters.
const QString& CRaceDatabase::LowerAlphabet() {
    static const QString lower = QString::fromUtf8("qwertyuiopasdfghjklzxcvbnmйцукенгшщзхъфывапролджэячсмитьбюё");
    return lower;
}

const QString& CRaceDatabase::UpperAlphabet() {
    static const QString upper = QString::fromUtf8("QWERTYUIOPASDFGHJKLZXCVBNMЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ");
    return upper;
}

QString CRaceDatabase::FoldUpper(const QString& text) {
    // The same folding the expressions apply to the names: a letter outside
    // the two alphabets stays as it is on both sides, so it still matches itself.
    QString folded = text;
    const QString& lower = LowerAlphabet();
    const QString& upper = UpperAlphabet();
    for (QChar& c : folded) {
        const qsizetype at = lower.indexOf(c);
        if (at >= 0) c = upper[at];
    }
    return folded;
}

// Text without a leading number gives 0 and no error. For example " -42x" skips the blank, notes
// the sign, reads 42, stops at the x and returns -42.
long CRaceDatabase::ReadInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Held at the largest long instead of wrapping round.
    constexpr long kMax = std::numeric_limits<long>::max();
    long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const long digit = long(text[i].unicode() - u'0');
        // Tests before multiplying, so the product cannot overflow. Once the value is at the
        // maximum, the test holds for each further digit and it stays there; a negative number
        // therefore stops at minus the maximum.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return long(negative ? -value : value);
}

// The constructor and destructor are defined here because the header only declares
// pugi::xml_document, and unique_ptr needs the complete type to delete it.
CRaceDatabase::CRaceDatabase() : m_document(std::make_unique<pugi::xml_document>()) {}
CRaceDatabase::~CRaceDatabase() = default;

bool CRaceDatabase::Load(const QString& path) {
    // The old counts and document go before the file is opened, so a failed load leaves no earlier
    // data to search.
    m_gameCounts.clear();
    m_document->reset();
    m_loaded = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const std::string text = XmlTextAsUtf8(file.readAll());
    // No document type processing: nothing from outside the file is read.
    m_loaded = bool(m_document->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto));
    if (!m_loaded) return false;
    const pugi::xml_node list = m_document->child("list");
    if (!list) throw CRaceDatabaseError("no <list> element");
    const QString date = Required(list, "date");
    int month = 0, day = 0, year = 0;
    // All three numbers must be read: "3/5" yields two and is refused. Text after the year is
    // ignored.
    if (std::sscanf(Utf8(date).c_str(), "%d/%d/%d", &month, &day, &year) != 3) {
        m_loaded = false;
        return false;
    }
    m_date = LocalMidnight(month, day, year);
    if (m_date == 0) {
        m_loaded = false;
        return false;
    }
    for (const pugi::xpath_node& n : Select(*m_document, "list/races/race/game")) {
        const pugi::xml_node g = n.node();
        const pugi::xml_attribute state = g.attribute("state"), game = g.attribute("game"),
                                  server = g.attribute("server");
        // An incomplete game is passed over here, whereas the queries throw when they meet one.
        // One bad entry thus does not stop the whole file from loading.
        if (!state || !game || !server) continue;
        // The key is the game number together with the server, so game 100 on two servers gets two
        // separate tallies. The first race met creates the entry with its initial counts.
        S_GAMES_NUM& counts = m_gameCounts[S_GAMES_TYPE{FromUtf8(game.value()), FromUtf8(server.value())}];
        ++counts.races;
        if (std::strcmp(state.value(), "+") == 0) ++counts.winners;
    }
    return m_loaded;
}

int CRaceDatabase::CountRaces() const {
    if (!m_loaded) return 0;
    return int(Select(*m_document, "list/races/race").size());
}

// XPath 1.0 has no upper-case function, so translate() folds the stored name letter by letter
// while FoldUpper does the same to the typed text. The name returned keeps the spelling of the
// file. An empty text is a prefix of any name and so yields the first race.
QString CRaceDatabase::CompleteName(const QString& text) const {
    const QString upper = FoldUpper(text);
    const pugi::xpath_node_set found =
        Select(*m_document, "list/races/race[starts-with(translate(@name,$lower,$upper),$v)]", upper);
    if (found.empty()) return upper;
    return Required(found.first().node(), "name");
}

// A pair that Load did not tally gives a default record rather than an error.
S_GAMES_NUM CRaceDatabase::CountsOf(const QString& game, const QString& server) const {
    const auto it = m_gameCounts.find(S_GAMES_TYPE{game, server});
    return it == m_gameCounts.end() ? S_GAMES_NUM() : it->second;
}

// Appends to the list, so alias races follow directly after the race that names them. The return
// value speaks of the nodes passed in, not of the records added: one match with two aliases adds
// three records and still returns true.
bool CRaceDatabase::FillRaces(std::vector<S_RACE>& list, const pugi::xpath_node_set& nodes, bool withAliases) const {
    for (const pugi::xpath_node& n : nodes) {
        const pugi::xml_node node = n.node();
        S_RACE race;
        race.name = Required(node, "name");
        race.id = ReadInteger(Required(node, "id"));
        race.isAlias = !withAliases;
        for (const pugi::xml_node g : node.children("game")) {
            S_RACE_STATE state;
            state.game = Required(g, "game");
            state.server = Required(g, "server");
            state.type = Required(g, "type");
            state.state = RaceStateCode(Required(g, "state"));
            state.counts = CountsOf(state.game, state.server);
            race.games.push_back(std::move(state));
        }
        list.push_back(std::move(race));
        if (withAliases) {
            for (const pugi::xml_node a : node.children("alias")) {
                const long id = ReadInteger(Required(a, "id"));
                // Passing false marks the added races as aliases and keeps their own aliases from
                // being followed. Without this, two races naming each other would recurse without
                // end.
                FillRaces(list, Select(*m_document, "list/races/race[@id=$v]", QString::number(ulong(id))), false);
            }
        }
    }
    return nodes.size() == 1;
}

bool CRaceDatabase::FindByName(std::vector<S_RACE>& list, const QString& text, bool strict, bool caseSensitive) const {
    list.clear();
    // Four expressions cover the two choices. With neither strict nor caseSensitive, "orm" is
    // folded to "ORM" and finds "Storm"; the folded text must go only with the translate() forms,
    // as the others compare with the name as stored.
    const char* expression = nullptr;
    if (caseSensitive)
        expression = strict ? "list/races/race[@name=$v]" : "list/races/race[contains(@name,$v)]";
    else
        expression = strict ? "list/races/race[translate(@name,$lower,$upper)=$v]"
                            : "list/races/race[contains(translate(@name,$lower,$upper),$v)]";
    const pugi::xpath_node_set nodes = Select(*m_document, expression, caseSensitive ? text : FoldUpper(text));
    // Filled apart from the caller's list, so that an exception halfway leaves that list empty and
    // not partly filled.
    std::vector<S_RACE> found;
    const bool single = FillRaces(found, nodes, true);
    list = std::move(found);
    return single;
}

bool CRaceDatabase::FindById(std::vector<S_RACE>& list, unsigned long id) const {
    list.clear();
    std::vector<S_RACE> found;
    // The id is compared as text, in plain decimal form without leading zeros.
    const bool single = FillRaces(found, Select(*m_document, "list/races/race[@id=$v]", QString::number(id)), true);
    list = std::move(found);
    return single;
}

bool CRaceDatabase::FindByIdFiltered(std::vector<S_RACE>& list, unsigned long id,
                                     const S_SEARCH_CRITERIA& filter) const {
    const bool single = FindById(list, id);
    // Only games are removed, from the alias races too. A race that loses all its games stays in
    // the list, and the result still tells whether the id itself matched one race.
    for (S_RACE& race : list) std::erase_if(race.games, [&](const S_RACE_STATE& g) { return !GameMatches(g, filter); });
    return single;
}

void CRaceDatabase::FindGameRaces(std::vector<S_RACE_INGAME>& list, const QString& game) const {
    list.clear();
    std::vector<S_RACE_INGAME> found;
    // Compares the number alone, so races from different servers appear together when they share
    // it.
    for (const pugi::xpath_node& n : Select(*m_document, "list/races/race/game[@game=$v]", game)) {
        const pugi::xml_node g = n.node();
        const pugi::xml_node race = g.parent();
        S_RACE_INGAME entry;
        entry.type = Required(g, "type");
        entry.state = RaceStateCode(Required(g, "state"));
        entry.name = Required(race, "name");
        entry.id = ReadInteger(Required(race, "id"));
        found.push_back(std::move(entry));
    }
    list = std::move(found);
}

void CRaceDatabase::GetServers(std::vector<S_SERVER>& list) const {
    list.clear();
    std::vector<S_SERVER> found;
    for (const pugi::xpath_node& n : Select(*m_document, "list/servers/server")) {
        const pugi::xml_node s = n.node();
        S_SERVER server;
        server.name = Required(s, "name");
        server.id = Required(s, "id");
        server.homepage = Required(s, "homepage");
        // Each type carries the id of its server, which ties it back to that server once it is
        // used apart from this record.
        for (const pugi::xml_node t : s.children("type")) server.types.push_back({Required(t, "name"), server.id});
        found.push_back(std::move(server));
    }
    list = std::move(found);
}

// Works in two passes. The first walks the matching game nodes and gathers them by race name; the
// second adds up the results of each race and its aliases and keeps those that meet the wanted
// counts.
bool CRaceDatabase::SearchByCriteria(std::vector<S_RACE>& list, S_SEARCH_CRITERIA criteria,
                                     CSearchProgress& progress) const {
    list.clear();
    const char* expression = "list/races/race/game";
    QString value;
    // Both values are compared exactly; with both given they travel as one variable each.
    pugi::xpath_node_set nodes;
    // Two values need a variable set of their own because Select binds only one.
    if (!criteria.server.isEmpty() && !criteria.type.isEmpty()) {
        pugi::xpath_variable_set vars;
        vars.set("server", Utf8(criteria.server).c_str());
        vars.set("type", Utf8(criteria.type).c_str());
        try {
            nodes = pugi::xpath_query("list/races/race/game[@server=$server and @type=$type]", &vars)
                        .evaluate_node_set(*m_document);
        } catch (const pugi::xpath_exception& e) {
            throw CRaceDatabaseError(e.what(), 0x80004005u);
        }
    } else {
        if (!criteria.server.isEmpty()) {
            expression = "list/races/race/game[@server=$v]";
            value = criteria.server;
        } else if (!criteria.type.isEmpty()) {
            expression = "list/races/race/game[@type=$v]";
            value = criteria.type;
        }
        nodes = Select(*m_document, expression, value);
    }
    progress.SetTotal(int(nodes.size()));
    progress.SetCurrent(0);

    std::map<QString, S_RACE> byName;
    std::unordered_map<long, QString> namesById;
    for (const pugi::xpath_node& n : nodes) {
        progress.Advance();
        const pugi::xml_node g = n.node();
        const pugi::xml_node raceNode = g.parent();
        const QString name = Required(raceNode, "name");
        const long id = ReadInteger(Required(raceNode, "id"));
        const pugi::xml_attribute main = raceNode.attribute("main");
        S_RACE_STATE state;
        state.game = Required(g, "game");
        state.server = Required(g, "server");
        state.state = RaceStateCode(Required(g, "state"));
        state.type = Required(g, "type");
        // Each game node arrives on its own, so the games of a race are brought together here
        // under its name. Races sharing a name become one entry, which keeps the id of the first.
        auto [entry, fresh] = byName.try_emplace(name);
        S_RACE& race = entry->second;
        if (fresh) {
            race.name = name;
            race.id = id;
        }
        state.counts = CountsOf(state.game, state.server);
        // The number is tested here and not in the expression, so the progress total also includes
        // games dropped at this point.
        if (!criteria.gameNumber.isEmpty() && !EndsWithNoCase(state.game, criteria.gameNumber)) continue;
        race.main = main && QString::compare(FromUtf8(main.value()), QLatin1String("YES"), Qt::CaseInsensitive) == 0;
        race.games.push_back(std::move(state));
        namesById[race.id] = race.name;
        // The same race node comes back for each of its games; without the flag its aliases would
        // be added again and their results counted twice.
        if (!race.aliasesRead) {
            race.aliasesRead = true;
            for (const pugi::xml_node a : raceNode.children("alias"))
                race.aliases.push_back(ReadInteger(Required(a, "id")));
        }
    }

    struct S_COUNTS {
        int won = 0, survived = 0, lost = 0;
        void Add(const S_RACE& race) {
            // Games in the special or other state add to none of the three sums, though they do
            // count towards the number of games.
            for (const S_RACE_STATE& g : race.games) {
                if (g.state == RS_WON) ++won;
                if (g.state == RS_SURVIVED) ++survived;
                if (g.state == RS_LOST) ++lost;
            }
        }
    };
    for (const auto& [name, race] : byName) {
        S_COUNTS counts;
        counts.Add(race);
        // Results of aliases are added to those of the race: one win of its own and two under an
        // alias meet an exact demand for 3 winners. An alias with no game found in the first pass
        // adds nothing. The number of games is judged on the race's own games alone.
        for (const long alias : race.aliases) {
            const auto byId = namesById.find(alias);
            if (byId == namesById.end()) continue;
            const auto other = byName.find(byId->second);
            if (other != byName.end()) counts.Add(other->second);
        }
        if (CountPasses(counts.won, criteria.winners, criteria.exact) &&
            CountPasses(counts.survived, criteria.survived, criteria.exact) &&
            CountPasses(counts.lost, criteria.losers, criteria.exact) &&
            CountPasses(int(race.games.size()), criteria.games, criteria.exact))
            list.push_back(race);
    }
    // Set after the list is complete; an exception earlier leaves it unset.
    progress.done.Set();
    return true;
}
