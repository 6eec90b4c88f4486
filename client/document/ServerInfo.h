#pragma once
// The information message a game's server sends ("info%03d%03d.prv"): game,
// race, turn, uptime, options and the server's weekly turn schedule, which
// ApplyServerSchedule copies into a game document's schedule. The file is
// outside input: every field is read with a bound, names are kept only when
// they can be file names, and anything unreadable leaves `loaded` clear.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/document/DocumentRecords.h"

struct S_SERVERTURNTIME {
    int32_t minutes = 0;
    int32_t number = 0;
    friend bool operator==(const S_SERVERTURNTIME&, const S_SERVERTURNTIME&) = default;
};

struct S_SERVERINFO {
    int32_t section = 0;
    bool loaded = false;
    bool instant = false;
    bool optionsBlank = true;
    int32_t turn = 0;
    int32_t second = 0;
    int32_t uptime = 0;
    COleDateTime holdDate{COleDateTime::valid, 0.0};  // the zero date-time when the message has no hold line
    COleDateTime turnDate{COleDateTime::valid, 0.0};
    std::array<std::vector<S_SERVERTURNTIME>, 7> schedule;
    QStringList options;
    std::u16string game, race;
    QString error;  // why the message was not loaded
};

// True when the file name ends in "info%03d%03d.prv" (both numbers read).
bool IsServerInfoFileName(const QString& path, int* first = nullptr, int* second = nullptr);
S_SERVERINFO& ParseServerInfo(const QString& path, S_SERVERINFO& out);
void ApplyServerSchedule(S_SCHEDULE& schedule, const S_SERVERINFO& info);
