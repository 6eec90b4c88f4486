/*
 * Runs a race's order file and records the outcome in a numbered listing. ProcessOrderFileAt
 * checks the header line, ProcessOrderFile finds the race by its password, and ParseOrders opens
 * the listing, has ReadOrders run the lines, then saves and mails the text. Each order acts on the
 * game as soon as its line is read, so later lines see the effects of earlier ones, and a failure
 * further on does not take them back. The race's listing count, sleep time and order time are
 * updated along the way; the listing count also names the file, and the sleep time decides who is
 * counted when a race finishes.
 */
#include "server/turn/OrderParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/Archive.h"
#include "server/kernel/Game.h"
#include "server/kernel/KernelText.h"
#include "server/kernel/SecureFile.h"
#include "server/turn/DiplomacyOrders.h"
#include "server/turn/OrderHandlers.h"
#include "server/turn/OrderHost.h"
#include "server/turn/ShipTypeNames.h"

namespace VORLAX_TURN {

using namespace VORLAX_KERNEL;

std::string IOrderHost::OptionsOrder(Game&, Race&, std::vector<std::string>&, const std::string&, const std::string&) {
    return " - Unrecognized command";
}

std::string IOrderHost::ReportOrder(Game&, Race&, std::vector<std::string>&) { return " - Unrecognized command"; }

namespace {

constexpr size_t kEchoColumns = 50;

// Keywords of order words after the first, in capitals, and how they are written once recognised ("MAX" becomes the
// number of the race's last group with ships).
constexpr std::pair<std::string_view, std::string_view> kKeywords[] = {
    {"COL", "COL"},   {"CAP", "CAP"},         {"MAT", "MAT"},     {"EMP", "EMP"},         {"ALL", "ALL"},
    {"CODE", "CODE"}, {"PACK", "PACK"},       {"ADDR", "ADDR"},   {"NEWS", "NEWS"},       {"SHIP", "ship"},
    {"MAX", "MAX"},   {"WEAPONS", "Weapons"}, {"DRIVE", "Drive"}, {"SHIELDS", "Shields"}, {"CARGO", "Cargo"},
};
// Measured in bytes after the CRs are added: a listing of 30720 bytes still goes out plain, one of
// 30721 is sent with the race's archiver.
constexpr long kPlainMailLimit = 30720;

std::string LastGroupWithShips(const Race& race) {
    // The test comes before the decrement, so four entries are visited as 3, 2, 1; entry 0 is not
    // considered, and an empty list falls through to "0".
    for (size_t i = race.groups.size(); i-- > 1;)
        if (race.groups[i].ships > 0) return IntToString(static_cast<int>(i));
    return "0";
}

std::filesystem::path FileNameFrom866(std::string_view text) {
    return std::filesystem::path(CodePageToWide(text, kOemCodePage));
}

// Server text files end their lines with CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR is added before every LF without looking at what precedes it, so the text must come
        // in with bare LFs.
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace

void NormalizeOrderWords(const Race& race, OrderWords& words) {
    for (std::string& w : words) {
        if (w.size() > kMaxOrderWordLength) w.resize(kMaxOrderWordLength);
        MakeSafeName(w);
    }
    if (words.empty()) return;
    words[0] = AsciiUpper(words[0]);
    // Word 0 is the order itself and is left out of the keyword search. Any later word that
    // matches is rewritten, whatever its position in the line.
    for (size_t i = 1; i < words.size(); ++i) {
        std::string& w = words[i];
        if (w.size() > 7) continue;  // no keyword is longer
        const std::string upper = AsciiUpper(w);
        // Compared as views: a keyword of another length is passed over without reading its letters.
        const std::string_view key = upper;
        for (const auto& [keyword, spelling] : kKeywords)
            if (key == keyword) {
                // MAX is resolved before the order runs, from the groups as the preceding lines
                // left them, and the echo then shows the number in its place.
                w = keyword == "MAX" ? LastGroupWithShips(race) : std::string(spelling);
                break;
            }
    }
}

std::string EchoLine(const OrderWords& words, const std::string& result) {
    std::string line;
    for (const std::string& w : words) {
        line += w;
        line += ' ';
    }
    // Padding counts bytes: "S 3 Earth " has 10 and gets 40 blanks. The test also keeps the
    // unsigned subtraction from wrapping; a longer line has its verdict right after the last
    // blank.
    if (line.size() < kEchoColumns) line.append(kEchoColumns - line.size(), ' ');
    line += result;
    return line;
}

std::string ExecuteOrder(Game& game, IOrderHost* host, Race& race, OrderWords& w, const std::string& sender,
                         const std::string& temporaryPassword, bool& reportRequested) {
    // Longer first words get an empty verdict, among them "#FINISH" in a game where ReadOrders
    // does not accept it.
    if (w.empty() || w[0].size() != 1) return {};
    const char letter = w[0][0];
    // In such a game the options order is the one order carried out; even a "#" line is answered
    // as unrecognized.
    if (game.Anonymizer) {
        if (letter == 'O' && host) return host->OptionsOrder(game, race, w, sender, temporaryPassword);
        return " - Unrecognized command";
    }
    switch (letter) {
        case '#':
            return " - OK ";
        case 'A':
            return PeaceOrder(race, w);
        case 'B':
            return SplitGroupOrder(race, w);
        case 'D':
            return ShipTypeOrder(race, w);
        case 'G':
            // Undoes a "Q" from an earlier line, even if the gift is then refused. Line order
            // matters: "Q" after "G" or "P" stands, "Q" before them is cancelled.
            race.sleepTime = 0;
            return GiftOrder(race, w, host);
        case 'H':
            return ScienceOrder(race, w);
        case 'J':
            return JoinFleetOrder(race, w);
        case 'K':
            return DismountOrder(race, w);
        case 'L':
            return LoadOrder(race, w);
        case 'N':
            return RenamePlanetOrder(race, w);
        case 'O':
            return host ? host->OptionsOrder(game, race, w, sender, temporaryPassword) : " - Unrecognized command";
        case 'P':
            race.sleepTime = 0;
            return ProductionOrder(race, w);
        case 'Q':
            // Above the limit of 2 in Finish, so the race drops out of the count of playing races
            // until its sleep time is reset.
            race.sleepTime = 7;
            return " - OK :-(";
        case 'R':
            return RouteOrder(race, w);
        case 'S':
            return SendOrder(race, w);
        case 'T':
            return RenameShipTypeOrder(race, w);
        case 'U':
            return UnloadOrder(race, w);
        case 'V':
            return VoteOrder(race, w);
        case 'W':
            return WarOrder(race, w);
        case 'X':
            return UpgradeOrder(race, w);
        case 'Z': {
            std::string result = host ? host->ReportOrder(game, race, w) : " - Unrecognized command";
            // Set whatever the verdict was, and left alone by the other orders, so the caller must
            // start it at false.
            reportRequested = true;
            return result;
        }
        default:
            return " - Unrecognized command";
    }
}

// The name is built from the current listing count, so it must be asked for before ParseOrders
// raises that count. A race "Terran" with two listings in turn 7 gets "Ter00702.irp".
std::filesystem::path COrderParser::ListingPath(const Race& race) const {
    const std::string name =
        StringPrintf("%s%03d%02d.irp", race.name.substr(0, 3).c_str(), m_game.Turn, race.ordersThisTurn);
    return m_host.RootFolder() / FileNameFrom866(m_game.Name) / FileNameFrom866(race.idText) / FileNameFrom866(name);
}

bool COrderParser::ProcessOrderFile(CSecureFile& file, const OrderWords& header, const std::string& sender,
                                    bool& reportRequested, bool pending) {
    if (header.size() < 3) return false;
    bool temporary = false;
    const int n = m_game.FindRaceIdByPassword(header[2], &temporary);
    Race* race = m_game.RaceAt(n);
    if (!race) return false;
    // The password is handed on only if the lookup marked it as temporary; the options order
    // receives it from there.
    return ParseOrders(*race, file, sender, reportRequested, pending, temporary ? header[2] : std::string());
}

void COrderParser::Finish(Race& race, const OrderWords& words, std::string& out) {
    race.ready = true;
    int playing = 0;
    int ready = 0;
    std::vector<std::string> waiting;
    for (const Race& r : m_game.Races) {
        // The finishing race is itself skipped if a "Q" stood earlier in its file, which can leave
        // playing at 0; the test before the division below covers that.
        if (r.isOut || r.sleepTime > 2) continue;
        ++playing;
        if (r.ready)
            ++ready;
        else
            waiting.push_back(r.name);
    }
    out += EchoLine(words, StringPrintf(" - OK (%d/%d)", ready, playing));
    out += '\n';
    // The percentage is cut to a whole number: 3 of 4 gives 75 and names the missing race, 2 of 3
    // gives 66 and shows just the counts. With everyone ready there is nobody to name.
    if (playing > 0 && ready * 100 / playing >= 75 && ready < playing) {
        std::sort(waiting.begin(), waiting.end());
        out += "-------\n";
        for (const std::string& name : waiting) out += name + "\n";
        out += "-------\n";
    }
}

void COrderParser::ReadOrders(Race& race, CSecureFile& file, std::string& out, const std::string& sender,
                              bool& reportRequested, const std::string& temporaryPassword) {
    const bool finishAllowed = m_host.IsInstantTurn(m_game) && !m_game.Anonymizer;
    // Fleets are refreshed through an index of the groups by fleet name while the orders are read.
    FleetNameIndex fleetIndex(race);
    // Ship types are found by name through an index while the orders are read.
    ShipTypeNames typeNames(race);
    std::string line;
    while (!file.IsEof()) {
        OrderWords words;
        line.clear();
        try {
            words = file.ReadWordsLine(line);
        } catch (const CArchiveException&) {
            // Orders from the lines before this one stay in force, and the caller still writes and
            // mails the listing.
            out += "> \n! The line is too long; the rest of the orders was not read\n";
            return;
        }
        // The empty read behind the last line end is not echoed; a blank line in the middle of the
        // file still is.
        if (line.empty() && words.empty() && file.IsEof()) return;
        out += "> ";
        out += line;
        out += '\n';
        NormalizeOrderWords(race, words);
        if (words.empty()) continue;
        // Tested after normalising, so "#end" in small letters works too. Whatever follows it is
        // not read.
        if (words[0] == "#END") return;
        if (words[0] == "#FINISH" && finishAllowed) {
            Finish(race, words, out);
            continue;
        }
        const std::string result =
            ExecuteOrder(m_game, &m_host, race, words, sender, temporaryPassword, reportRequested);
        // The host's orders may do anything to the groups: the index starts again.
        if (words[0] == "O" || words[0] == "Z") {
            fleetIndex.Reset();
            typeNames.Reset();
        }
        // Echoed after the order has run, because the handlers write the accepted arguments back
        // into the words. The listing thus shows the line as typed and, below it, as understood.
        out += EchoLine(words, result);
        out += '\n';
    }
}

bool COrderParser::ParseOrders(Race& race, CSecureFile& file, const std::string& sender, bool& reportRequested,
                               bool pending, const std::string& temporaryPassword) {
    if (race.ordersThisTurn >= kMaxListingsPerTurn) return false;
    race.sleepTime = 0;
    const std::filesystem::path path = ListingPath(race);
    // Raised before the file is opened, so a failed open uses up its number as well.
    ++race.ordersThisTurn;
    std::FILE* listing = std::fopen(path.c_str(), "wb");
    // The listing is opened before any order runs: if it can't be created, the orders in the file
    // are not carried out.
    if (!listing) return false;

    const std::time_t now = m_host.Now();
    std::string out =
        StringPrintf("%s Command translation listing for Vorlax ZANDO %s Turn %i %s\n\n", race.name.c_str(),
                     m_game.Name.c_str(), m_game.Turn, (AscTimeLine(now) + "\n").c_str());
    if (race.punishment > m_game.Turn)
        out += StringPrintf("Your race is disconnected from game action to %d turn.\n\n", race.punishment);
    else if (m_game.IsCompleted())
        out += "The game is over.\n\n";
    else {
        // The listing echoes every line with its outcome: room for it at once
        // instead of growing it by doubling through the orders.
        const size_t left = file.RemainingBytes();
        // Three bytes are set aside for each unread one, so 1000 bytes left reserve 3000 more;
        // from 8 MiB up the text grows by itself.
        if (left < (size_t(8) << 20)) out.reserve(out.size() + 3 * left);
        ReadOrders(race, file, out, sender, reportRequested, temporaryPassword);
    }

    const std::string bytes = WithCrLf(out);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), listing) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // data that failed to reach the disk from the buffer.
    written = std::fclose(listing) == 0 && written;
    race.ordersTime = now;
    if (!written) return false;

    if (!pending)
        for (const Race& other : m_game.Races) {
            if (other.number == race.number || other.isOut) continue;
            // Whole minutes are compared: 179 seconds apart counts as 2 and is logged, 180 counts
            // as 3 and is not.
            if (std::llabs(race.ordersTime - other.ordersTime) / 60 < 3)
                m_host.WriteZombiesLog(StringPrintf(
                    "%s (turn %d), \"%s\" has sent an order simultaneously with \"%s\" at %s", m_game.Name.c_str(),
                    m_game.Turn, race.name.c_str(), other.name.c_str(), AscTimeLine(now).c_str()));
        }

    const std::string subject =
        StringPrintf("[%s] {%s} Turn %d order translation listing for %s", m_host.ServerTag().c_str(),
                     m_game.Name.c_str(), m_game.Turn, race.name.c_str());
    const bool packed = static_cast<long>(bytes.size()) > kPlainMailLimit;
    // Set only once the listing is completely written, so a failed run keeps the earlier path.
    m_lastListing = path;
    m_host.QueueOutgoingMail(subject, path, race.address, race.codepage, packed ? race.pack : std::string());
    return true;
}

bool ProcessOrderFileAt(Game& game, IOrderHost& host, const std::filesystem::path& orderFile, const std::string& sender,
                        std::string& error, std::filesystem::path* listing) {
    CSecureFile file;
    if (!file.OpenNarrow(orderFile.string(), "rb")) {
        error = "Can't open the order file " + orderFile.string();
        return false;
    }
    OrderWords header;
    try {
        while (header.empty() && !file.IsEof()) header = file.ReadWordsLine();
    } catch (const CArchiveException&) {
        // An overlong line before the header is found ends up in the same error as a wrong header.
        header.clear();
    }
    if (header.size() < 3 || !EqualsNoCase(header[0], "#order")) {
        error = "The order file does not begin with \"#order <game> <password>\"";
        return false;
    }
    if (!EqualsNoCase(header[1], game.Name)) {
        error = "The order file is for the game " + header[1] + ", not " + game.Name;
        return false;
    }
    // The turn is optional: a header without it is accepted in any turn. A word that is no number
    // reads as -1 and so does not match a turn of 0 or more.
    if (header.size() >= 5 && EqualsNoCase(header[3], "turn") && ParseSigned(header[4]) != game.Turn) {
        error = "The order file is for turn " + header[4] + "; the game is at turn " + IntToString(game.Turn);
        return false;
    }
    COrderParser parser(game, host);
    bool report = false;
    if (!parser.ProcessOrderFile(file, header, sender, report, false)) {
        // A false result does not tell its cause, so the password is looked up again; a used-up
        // listing count and a failed open or write share the second message.
        error = game.FindRaceIdByPassword(header[2]) < 0 ? "No race of the game has this password"
                                                         : "No translation listing could be written";
        return false;
    }
    if (listing) *listing = parser.LastListing();
    return true;
}

}  // namespace VORLAX_TURN
