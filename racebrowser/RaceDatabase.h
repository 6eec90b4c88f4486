#pragma once
// CRaceDatabase: the race database the browser reads (one XML file of
// races, the games each took part in, their aliases and the game servers),
// held as a document and queried with XPath 1.0.
//
// Owned and used by the database worker alone: no call is synchronised.
// Result lists are emptied first. A query that meets an element without an
// attribute it reads throws CRaceDatabaseError and fills nothing. Typed
// texts reach the queries as XPath variables, never as expression text, so
// a quote in a name is searched for like any other character.
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "racebrowser/RaceRecords.h"

namespace pugi {
class xml_document;
class xpath_node_set;
}  // namespace pugi

// A query met an incomplete element (or the XML layer failed).
class CRaceDatabaseError : public std::runtime_error {
public:
    static constexpr uint32_t kMissing = 0x80004003u;  // the code the worker reports
    explicit CRaceDatabaseError(const std::string& what, uint32_t code = kMissing)
        : std::runtime_error(what), m_code(code) {}
    uint32_t Code() const { return m_code; }

private:
    uint32_t m_code;
};

class CRaceDatabase {
public:
    CRaceDatabase();
    ~CRaceDatabase();
    CRaceDatabase(const CRaceDatabase&) = delete;
    CRaceDatabase& operator=(const CRaceDatabase&) = delete;

    // Replaces the document with the file's and counts every game's races
    // and winners. False when the file cannot be read or parsed, or its date
    // is not a valid month/day/year (the previous document is gone then).
    // Throws when the file has no "list" element or it no date.
    bool Load(const QString& path);
    bool IsLoaded() const { return m_loaded; }
    // Local midnight of the database's date (seconds since the epoch), 0 before a load.
    int64_t Date() const { return m_date; }
    const std::map<S_GAMES_TYPE, S_GAMES_NUM>& GameCounts() const { return m_gameCounts; }

    int CountRaces() const;
    // The first race name (in file order) that starts with the text, without
    // case; the upper-cased text itself when none does.
    QString CompleteName(const QString& text) const;
    // Races by name (equal or containing, with or without case), each followed
    // by its alias races. True when exactly one race matched.
    bool FindByName(std::vector<S_RACE>& list, const QString& text, bool strict, bool caseSensitive) const;
    bool FindById(std::vector<S_RACE>& list, unsigned long id) const;
    // FindById, then every game that fails the filter's server, type and game number is dropped.
    bool FindByIdFiltered(std::vector<S_RACE>& list, unsigned long id, const S_SEARCH_CRITERIA& filter) const;
    void FindGameRaces(std::vector<S_RACE_INGAME>& list, const QString& game) const;
    void GetServers(std::vector<S_SERVER>& list) const;
    // The races whose found games meet the criteria (result order undefined);
    // counts and events of progress follow the walk.
    bool SearchByCriteria(std::vector<S_RACE>& list, S_SEARCH_CRITERIA criteria, CSearchProgress& progress) const;

    // The two alphabets searches without case fold with, letter for letter.
    static const QString& LowerAlphabet();
    static const QString& UpperAlphabet();
    // Folds a text to upper case over exactly those alphabets (other characters kept).
    static QString FoldUpper(const QString& text);
    // A decimal integer after optional blanks and sign; reading stops at the first other character.
    static long ReadInteger(const QString& text);

private:
    bool FillRaces(std::vector<S_RACE>& list, const pugi::xpath_node_set& nodes, bool withAliases) const;
    S_GAMES_NUM CountsOf(const QString& game, const QString& server) const;

    std::unique_ptr<pugi::xml_document> m_document;
    bool m_loaded = false;
    int64_t m_date = 0;
    std::map<S_GAMES_TYPE, S_GAMES_NUM> m_gameCounts;
};
