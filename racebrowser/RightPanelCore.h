#pragma once
// CRightPanelCore: what the browser's right panel does, without its window:
// its criteria (mode, counts, exact, game number, server and game type) and
// their settings, the servers and game types offered after a load with the
// remembered choices, and the rows of a list of races. The profile is
// optional (no settings without it).
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "racebrowser/RaceDatabaseWorker.h"

class CProfile;

class CRightPanelCore {
public:
    enum EMode { kAll, kWinners, kSurvived, kLosers, kGames };
    struct S_ROW {
        QString text;
        long id = -1;
    };

    explicit CRightPanelCore(CProfile* profile);
    static QString Section();
    static QString AllEntry();  // "< all >"

    int Mode() const { return m_mode; }
    void SetMode(int mode);
    // Count edit k (0 wins, 1 survived, 2 lost, 3 games) is open in mode 0 and in its own mode.
    bool CountEnabled(int k) const { return m_mode == kAll || m_mode == k + 1; }
    int Count(int k) const { return m_counts[k]; }
    void SetCount(int k, int value);
    bool Exact() const { return m_exact; }
    void SetExact(bool on);
    bool AllGames() const { return m_allGames; }
    void SetAllGames(bool on);
    bool SortByName() const { return m_sort; }
    void SetSortByName(bool on);
    QString GameNumber() const { return m_gameNumber; }
    void SetGameNumber(const QString& text);

    // Servers: the entries of the server box ("< all >" first) and the one to
    // select (the remembered server, forgotten when it is no longer listed).
    QStringList SetServers(const std::vector<S_SERVER>& servers, int& selected);
    bool HasServers() const { return m_hasServers; }
    // The game types of the chosen server entry (every server's, once each,
    // for "< all >") with the remembered type selected or forgotten alike.
    QStringList Types(int serverEntry, int& selected);
    void ChooseServer(int entry);
    void ChooseType(int entry, const QString& text);

    // The criteria of a search with the boxes' current entries; caption: the
    // game-type text the panel shows.
    S_SEARCH_CRITERIA Criteria(int serverEntry, int typeEntry, const QString& typeText, QString& caption) const;

    // Rows of a name or criteria search (not for a single race: false);
    // criteria results list main entries only.
    bool RaceRows(const S_RACE_LIST_RESULT& result, std::vector<S_ROW>& rows);
    // Rows of a game's races that fit the mode.
    std::vector<S_ROW> GameRows(const S_GAME_RACES_RESULT& result);
    bool ListFromSearch() const { return m_listFromSearch; }
    // Orders rows by the names the last list gave their ids, without case.
    void Sort(std::vector<S_ROW>& rows) const;

private:
    void Write(const char* key, int value);
    void Write(const char* key, const QString& value);

    CProfile* m_profile;
    int m_mode = kAll;
    int m_counts[4] = {0, 0, 0, 0};
    bool m_exact = false, m_allGames = false, m_sort = false;
    QString m_gameNumber, m_lastServer, m_lastType;
    bool m_hasServers = false;
    QStringList m_serverEntries;
    std::map<QString, S_SERVER> m_servers;
    std::map<long, QString> m_names;
    bool m_listFromSearch = false;
};
