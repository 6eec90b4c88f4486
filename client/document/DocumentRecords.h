#pragma once
// Records the game document keeps in its file and their archive forms. Each
// form begins with its own version byte; writers write the newest version,
// readers accept the older ones listed and refuse any other with
// CArchiveException::badSchema. Counts read from a file are checked (negative
// or absurd counts are refused) and containers grow element by element, so a
// damaged file ends in an archive exception, never in a huge allocation.
// Plain values: copy them freely; the document guards its own copies.
#include <QDateTime>
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/MailRule.h"
#include "client/foundation/PlayerSettings.h"
#include "client/foundation/TurnSchedule.h"
#include "client/records/SimulatorArchives.h"
#include "client/records/Treaties.h"
#include "client/turndata/DropRecords.h"
#include "platform/Archive.h"
#include "platform/Rand250.h"

namespace DOCFORMS {
// An i32 element count; negative or above maxCount is refused as badSchema.
int32_t ReadCount(CArchive& ar, int32_t maxCount = 1 << 22);
// A version byte that must lie in [lowest, highest].
uint8_t ReadVersion(CArchive& ar, uint8_t lowest, uint8_t highest);
void Text(CArchive& ar, std::u16string& text);
void Bool(CArchive& ar, bool& value);
}  // namespace DOCFORMS

namespace pugi {
class xml_node;
}

// The document's own copies of records that other parts of the client also
// define (the simulator's, the transport's and settings): kept apart in their
// own namespace so one program can hold both until the document reads and
// writes the shared ones. The turn schedule is already the shared one.
namespace DOCRECORDS {

// The turn schedule and its date are the foundation's records; these names are
// kept for code that still spells them with this namespace.
using ::S_SCHEDULE;
using ::S_SCHEDULETIME;
using S_OLEDATETIME = ::COleDateTime;

// The six colours the player gave one race; the file keeps the first four.
struct S_RACECOLORS {
    uint32_t colors[6] = {0, 0, 0, 0, 0, 0};
    void Serialize(CArchive& ar);
    friend bool operator==(const S_RACECOLORS&, const S_RACECOLORS&) = default;
};

// A race as the transport knows it: name, password, turn and section.
struct S_TRANSPORT_RACE_INFORMATION {
    std::u16string race, password;
    int32_t turn = -1;
    int32_t section = -1;
    friend bool operator==(const S_TRANSPORT_RACE_INFORMATION& a, const S_TRANSPORT_RACE_INFORMATION& b) {
        return a.race == b.race && a.password == b.password;
    }
};

// One race of the game's race list.
struct S_RACEENTRY {
    S_TRANSPORT_RACE_INFORMATION info;
    uint8_t first = 1;
    uint8_t hidden = 0;  // kept out of the race list the transport gets
    void Serialize(CArchive& ar);
};

// An item the map view places on the map.
struct S_MAPITEM {
    uint8_t kind = 0;
    int32_t value = 0;
    std::u16string label;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    void Serialize(CArchive& ar);
    friend bool operator==(const S_MAPITEM&, const S_MAPITEM&) = default;
};

// A display rule of a map view's state.
struct S_MAPRULE {
    std::u16string texts[7];
    int32_t a = 0, b = 0;
    std::u16string text8;
    int32_t c = 0;
    std::u16string text9, text10;
    std::vector<uint8_t> bytes;
    void Serialize(CArchive& ar);
    friend bool operator==(const S_MAPRULE&, const S_MAPRULE&) = default;
};

struct S_VIEWMARKER {
    float a = 0, b = 0, c = 0;
    bool flag = true;
    friend bool operator==(const S_VIEWMARKER&, const S_VIEWMARKER&) = default;
};

struct S_VIEWKEYED {
    int32_t a = 0, b = 0;
    std::u16string text;
    friend bool operator==(const S_VIEWKEYED&, const S_VIEWKEYED&) = default;
};

struct S_VIEWSMALL {
    uint8_t a = 0, b = 0;
    int32_t value = 0;
    friend bool operator==(const S_VIEWSMALL&, const S_VIEWSMALL&) = default;
};

// The saved state of one view: kind 1 a map view's, kind 2 the simulator
// relations view's (and the document's own).
struct S_VIEWSTATE {
    int32_t first = 0;
    int32_t second = 1000;
    std::u16string text;
    bool flag = true;
    int32_t kind = 2;
    float scale[2] = {1.0f, 1.0f};
    float area[4] = {0, 0, 0, 0};
    bool areaFlag = true;
    S_VIEWMARKER markers[10];
    std::map<std::u16string, S_MAPRULE> rules;
    std::u16string ruleText;
    float zoom = 8.0f;
    uint8_t option = 0;
    std::map<uint8_t, S_VIEWKEYED> keyed;
    std::vector<S_VIEWSMALL> small;
    void Serialize(CArchive& ar);
    friend bool operator==(const S_VIEWSTATE&, const S_VIEWSTATE&) = default;
};

// How a game reaches its server: the transport's settings record in its
// archive form. The document only carries it and sets the transfer mode and
// the direct server; the transport interprets it.
struct S_PROXY_SETTINGS {
    int32_t mode = 0;
    std::u16string server;
    int32_t port = 1080;
    std::u16string user, password;
    void Serialize(CArchive& ar);
};

struct S_TRANSPORT_CONNECTION_MODE {
    // chat (form version 5)
    struct S_CHATACCOUNT {
        std::u16string game, signature, race, password;
        bool custom = false;
    };
    struct S_CHATSERVER {
        std::u16string server, signature;
        int32_t port = 3668;
    };
    std::map<std::u16string, std::vector<S_CHATACCOUNT>> chatAccounts;
    int32_t enableChat = 0, useHistoryLimit = 0, historyLimit = 120;
    std::vector<S_CHATSERVER> chatServers;
    // web (form version 2)
    struct S_ACCESSPOINT {
        int32_t isDefault = 0;
        float version = 0;
        std::u16string server;
        int32_t state = 3;
    };
    std::map<std::u16string, S_ACCESSPOINT> accessPoints;
    S_PROXY_SETTINGS webProxy;
    std::u16string webServer;
    int32_t inetMode = 0;
    // The values of transferMode, as stored (the transport's own record reads them).
    enum ETransferMode : int32_t {
        TRANSFER_BYDEFAULT = -1,  // the application's default settings
        TRANSFER_FOLDER = 0,
        TRANSFER_DIRECT = 1,
        TRANSFER_SMTPPOP3 = 2,
        TRANSFER_MAPI = 3,
        TRANSFER_WEB = 4,
    };
    int32_t transferMode = TRANSFER_FOLDER;
    // offline (2)
    int32_t showQuestionDialog = 1;
    std::u16string input, output;
    int32_t tracking = 1;
    // direct (3)
    int32_t timeout = 3;
    S_PROXY_SETTINGS directProxy;
    std::u16string directServer;
    int32_t directPort = 3666;
    // SMTP/POP3 (2)
    std::u16string smtpUser, smtpPassword;
    int32_t smtpAuth = 0;
    std::u16string smtpServer;
    int32_t smtpPort = 25;
    std::u16string from, to, subject;
    int32_t codePage = 0;
    std::u16string pop3Server;
    int32_t pop3Port = 110;
    std::u16string user, password;
    int32_t deleteMessages = 0;
    // MAPI (2)
    std::u16string mapiServer, mapiSubject, mapiUser, mapiPassword;
    int32_t useProfile = 0;

    void Serialize(CArchive& ar);
};

// A mark a script put on a planet of the map: a display block (text, three
// flags, two numbers, two ARGB colours, two numbers), the planet's name and
// number and two flags. Not saved with the game.
struct S_PLANETMARK {
    std::u16string text;
    uint8_t flags[3] = {0, 0, 1};
    int32_t a = -1, b = -1;
    uint32_t colors[2] = {0x20FFFFFFu, 0x20FFFFFFu};
    int32_t c = 0, d = 0;
    std::u16string planetName;
    int32_t planet = -1;
    uint8_t closing[2] = {1, 1};
    friend bool operator==(const S_PLANETMARK&, const S_PLANETMARK&) = default;
};

}  // namespace DOCRECORDS

using namespace DOCRECORDS;
