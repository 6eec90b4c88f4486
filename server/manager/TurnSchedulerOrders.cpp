// The orders the games manager answers itself: "O" (the race's settings,
// passwords, trust and treaties) and "Z" (an intermediate report).
#include <algorithm>
#include <cstdio>

#include "server/kernel/KernelRandom.h"
#include "server/kernel/ReportLayouts.h"
#include "server/manager/Clock.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"

namespace VORLAX_KERNEL {

namespace {

// The cut keeps a stored password bounded: 64 characters of text plus at most six digits and "_"
// give 71.
constexpr size_t kMaxPasswordLength = 64;
// Candidate passwords "<n>_<text>" draw n below this, a few times at most.
constexpr int kPasswordNumbers = 1000000;
// A limit on the draws, so that a game where every candidate collides ends in a refusal instead of
// an endless loop.
constexpr int kPasswordAttempts = 100;

// Changes the ASCII letters a to z only and leaves every other byte alone, so the result does not
// depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

std::string Invalid(const std::string& word) { return " - Invalid option " + word; }

// A password no race of the game answers to, made from the requested text; "" when none was found.
std::string NewPassword(const Game& game, const std::string& requested) {
    const std::string text = requested.substr(0, kMaxPasswordLength);
    // With one race there is no other to collide with, so the text is returned without a number.
    // An empty text then comes back as "", which the callers report as a failure.
    if (game.GetRaceCount() <= 1) return text;
    for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
        const std::string candidate = std::to_string(RandomInt(kPasswordNumbers)) + "_" + text;
        if (game.FindRaceIdByPassword(candidate) < 0) return candidate;
    }
    return "";
}

// Returns a pointer into the game's own treaties, so what the caller changes through it changes
// the game. The stored id is compared as unsigned, like the parsed one; null when no treaty
// matches.
STreaty* FindTreaty(Game& game, uint32_t id) {
    for (STreaty& t : game.Treaties)
        if (static_cast<uint32_t>(t.value1) == id) return &t;
    return nullptr;
}

bool IsMember(const STreaty& t, int32_t race) {
    return std::find(t.members.begin(), t.members.end(), race) != t.members.end();
}

}  // namespace

// Each option is a block that returns its reply. An option whose own conditions fail, such as
// TREATY in a format below 16, drops through the blocks to the "Invalid option" reply at the end.
// The words are upper-cased in place, so the caller's vector changes. A non-empty temporary
// password marks the sender as a helper.
std::string TurnScheduler::OptionsOrder(Game& game, Race& race, std::vector<std::string>& words,
                                        const std::string& sender, const std::string& temporaryPassword) {
    if (words.size() < 2) return " - Invalid arguments list";
    words[1] = Upper(words[1]);
    const std::string& option = words[1];
    const bool trust = option == "TRUSTON" || option == "TRUSTOFF";
    // TRUSTON and TRUSTOFF have a meaning without arguments; for every other option this check is
    // what makes reading words[2] below valid.
    if (!trust && words.size() < 3) return " - Invalid arguments list";
    const bool helper = !temporaryPassword.empty();
    auto log = [this](const std::string& line) {
        // Only the text before the first line break is logged, because the line holds words from
        // the order and the sender, which could otherwise start a log line of their own.
        m_manager.GetZombiesLog().Write(line.substr(0, line.find_first_of("\r\n")));
    };
    const std::string when = CTimeText(ServerNow());
    const std::string head = game.Name + " (turn " + std::to_string(game.Turn) + "), ";

    // A helper's password gives orders; the race's mail, settings, trust and treaties stay its owner's.
    if (helper && option != "TEMPPASS" && option != "PASS" &&
        (option == "ADDR" || option == "PACK" || option == "CODE" || trust || option == "TREATY"))
        return " - Not allowed with a temporary password";

    if (option == "ADDR" && !game.AddrDisabled) {
        const std::string server = Upper(m_manager.GetServerMailAddress());
        std::string list;
        for (size_t i = 2; i < words.size(); ++i) {
            const std::string& address = words[i];
            const size_t at = address.find('@');
            // The domain is all that follows the first '@', so a second '@' ends up inside it and
            // is refused by the next check. An unusable address is skipped without failing the
            // order.
            if (at == std::string::npos || at == 0) continue;
            const std::string domain = address.substr(at + 1);
            if (domain.empty() || domain[0] == '.' || domain.find_first_of("@_") != std::string::npos) continue;
            bool banned = false;
            for (const std::string& line : m_manager.GetBanList())
                if (Upper(line) == Upper(domain)) banned = true;
            // The ban list is compared with the whole domain, ignoring case. The server's own
            // address is refused too, since the race's mail would come back to the server.
            if (banned || (!server.empty() && Upper(address) == server)) continue;
            list += (list.empty() ? "" : " ") + address;
            // An address shared with another race is only logged; it is still accepted.
            for (const Race& other : game.Races)
                if (other.number != race.number && other.address.find(address) != std::string::npos)
                    log(head + "Race \"" + race.name + "\" has set the same mailing address as race \"" + other.name +
                        "\" at " + when);
            log(head + "E-Mail for race \"" + race.name + "\" was changed from \"" + sender + "\" at " + when);
        }
        // The order fails only when no address passed, and then the old ones stay. Otherwise the
        // accepted addresses, joined by spaces, replace the whole setting.
        if (list.empty()) return " - Invalid address";
        race.SetAddress(list);
        return " - OK";
    }
    if (option == "PACK") {
        words[2] = Upper(words[2]);
        if (words[2] != "ZIP") return " - Packer type not supported";
        race.SetPack("ZIP");
        return " - OK";
    }
    if (option == "CODE") {
        const std::string code = AsciiLower(words[2]);
        if (code != "ansi" && code != "koi8" && code != "alt") return " - Invalid coding name";
        race.SetCodepage(words[2]);
        return " - OK";
    }
    // A helper changes its own temporary password, never the race's.
    auto changeTemporary = [&]() -> std::string {
        auto it = game.TempPasswords.find(temporaryPassword);
        if (it == game.TempPasswords.end()) return Invalid(option);
        // The new password is made before the old entry is touched, so a failure here leaves the
        // helper's present password working.
        const std::string fresh = NewPassword(game, words[2]);
        if (fresh.empty()) return " - Can't make a new password";
        // The entry is copied before the erase invalidates the iterator, then stored under its new
        // key. Its race and its first and last turn go with it, so a change does not extend the
        // password's life.
        STempPassword entry = it->second;
        entry.text = fresh;
        game.TempPasswords.erase(it);
        game.TempPasswords[fresh] = entry;
        return "New password: " + fresh;
    };
    if (option == "TEMPPASS" && game.FormatVersion >= 19) {
        if (helper) return changeTemporary();
        if (Upper(words[2]) == "REMOVEALL") {
            for (auto it = game.TempPasswords.begin(); it != game.TempPasswords.end();)
                it = it->second.raceName == race.name ? game.TempPasswords.erase(it) : std::next(it);
            return " - Ok";
        }
        // The default term is five turns: given on turn 12, the password lasts until 17. A fourth
        // word "3" makes that 15, and "0" makes it 12. A negative parse result keeps the default.
        int32_t last = game.Turn + 5;
        if (words.size() >= 4) {
            words[3] = Upper(words[3]);
            if (words[3] == "REMOVE") {
                for (auto it = game.TempPasswords.begin(); it != game.TempPasswords.end(); ++it)
                    if (it->second.text == words[2]) {
                        // The map holds the passwords of all races, so ownership is checked before
                        // erasing. The reply is the same whether or not anything was removed. The
                        // break must follow, as the iterator is invalid after the erase.
                        if (it->second.raceName == race.name) game.TempPasswords.erase(it);
                        break;
                    }
                return " - Ok";
            }
            const int32_t n = ParseUnsigned(words[3]);
            if (n >= 0) last = game.Turn + n;
        }
        // Every entry of this race still in the map counts towards the limit, whatever its last
        // turn.
        size_t held = 0;
        for (const auto& [key, entry] : game.TempPasswords)
            if (entry.raceName == race.name) ++held;
        if (held >= kMaxTemporaryPasswords) return " - Too many temporary passwords";
        const std::string fresh = NewPassword(game, words[2]);
        if (fresh.empty()) return " - Can't make a new password";
        STempPassword entry;
        entry.raceName = race.name;
        entry.text = fresh;
        entry.firstTurn = game.Turn;
        entry.lastTurn = last;
        game.TempPasswords[fresh] = entry;
        return "New temporary password: " + fresh + " enable until " + std::to_string(last) + " turn";
    }
    if (option == "PASS") {
        if (helper && game.FormatVersion >= 19) return changeTemporary();
        if (helper) return " - Not allowed with a temporary password";
        const std::string fresh = NewPassword(game, words[2]);
        if (fresh.empty()) return " - Can't make a new password";
        race.SetPassword(fresh);
        log(head + "Password for race \"" + race.name + "\" was changed from \"" + sender + "\" at " + when);
        return "New password: " + race.password;
    }
    if (trust && game.FormatVersion >= 15 && !game.IsBlind() && !game.IsSuperBlind() && !game.IsTrusteeDisabled()) {
        if (option == "TRUSTON") {
            if (words.size() == 2) {
                std::string names;
                for (int32_t n : race.trust)
                    if (const Race* r = game.RaceAt(n); r && !r->isOut) names += (names.empty() ? "" : ",") + r->name;
                return race.trust.empty() ? "Currently you trust no one."
                                          : "You trust the following races: " + names + ".";
            }
            // Names are applied one by one: if the second is refused, the first stays trusted
            // although the reply is an error. The race's own name is passed over, and a race in
            // the hatred set cannot be trusted.
            for (size_t i = 2; i < words.size(); ++i) {
                const int32_t n = game.FindRaceId(words[i]);
                if (n == race.number) continue;
                if (n < 0 || race.hatred.count(n)) return "Incorrect trustee race name: " + words[i];
                if (race.trust.insert(n).second)
                    log(head + "Race \"" + race.name + "\" started trusting race \"" + words[i] + "\" at " + when);
            }
            return " - OK";
        }
        if (words.size() == 2) {
            race.trust.clear();
            return " - Currently you trust no one.";
        }
        for (size_t i = 2; i < words.size(); ++i) {
            const int32_t n = game.FindRaceId(words[i]);
            // Naming one's own race withdraws all trust, just like TRUSTOFF without names.
            if (n == race.number) {
                race.trust.clear();
                return " - Currently you trust no one.";
            }
            if (n < 0) return "Incorrect race name: " + words[i];
            if (!race.trust.erase(n)) return "You were not trusting the " + words[i] + " race anyway.";
        }
        return " - OK";
    }
    if (option == "TREATY" && game.FormatVersion >= 16) {
        if (words.size() < 4) return " - Invalid arguments list";
        words[2] = Upper(words[2]);
        const std::string& action = words[2];
        const uint32_t id = static_cast<uint32_t>(std::strtoul(words[3].c_str(), nullptr, 10));
        const std::string idText = std::to_string(id);
        STreaty* treaty = FindTreaty(game, id);
        // A treaty that does not exist and one the race is no member of get the same reply, so
        // outsiders cannot tell them apart.
        if (!treaty || !IsMember(*treaty, race.number)) return " - Invalid treaty ID " + idText;
        const int64_t now = ServerNow();
        // As used below, 0 is open for signing, 1 signed by all members, 2 refused and 3 broken
        // off. The last value of each signature entry tells the act: 1 sign, 2 refuse, 3 publish,
        // 4 break.
        int32_t& status = treaty->value2;
        if (action == "PUBLISH") {
            if (status != 1 && status != 3) return " - Only signed treaties may be published";
            treaty->signatures.push_back({now, game.Turn, race.number, 3});
            m_manager.Messages().PublishTreaty(game, *treaty);
            return " - OK";
        }
        if (action == "BREAK") {
            if (status != 1 && status != 3) return " - Only signed treaties can be broken off";
            // Status and entry are updated before the notice, which is given the treaty itself. A
            // broken treaty may be broken again by another member and can still be published.
            status = 3;
            treaty->signatures.push_back({now, game.Turn, race.number, 4});
            m_manager.Messages().NotifyTreatyStatus(game, *treaty);
            return " - OK";
        }
        if (action == "SIGN") {
            if (status == 1) return " - the " + idText + " treaty has been signed already";
            if (status != 0) return " - Invalid treaty ID " + idText;
            size_t signatures = 0;
            for (const STreatySignature& e : treaty->signatures) {
                if (e.c != 1) continue;
                if (e.b == race.number) return " - you have signed this treaty already";
                ++signatures;
            }
            treaty->signatures.push_back({now, game.Turn, race.number, 1});
            // The entry just added is not in the count, hence the + 1. With three members, the
            // third signer finds 2 earlier signatures, 2 + 1 equals 3, and the treaty takes
            // effect.
            if (signatures + 1 == treaty->members.size()) {
                status = 1;
                m_manager.Messages().NotifyTreatyStatus(game, *treaty);
            }
            return " - OK";
        }
        if (action == "REFUSE") {
            if (status != 0) return "- the " + idText + " treaty has been signed already";
            // One member's refusal is final: SIGN and REFUSE both need status 0, which no action
            // here restores.
            status = 2;
            treaty->signatures.push_back({now, game.Turn, race.number, 2});
            m_manager.Messages().NotifyTreatyStatus(game, *treaty);
            return " - OK";
        }
        return " - Invalid command " + action;
    }
    return Invalid(option);
}

std::string TurnScheduler::ReportOrder(Game& game, Race& race, std::vector<std::string>& words) {
    if (race.queryReportsThisTurn >= kMaxReportRequestsPerTurn)
        return " - No more reports this turn (" + std::to_string(kMaxReportRequestsPerTurn) + " sent)";
    char name[64];
    // The request count keeps the names of one turn apart: the second request on turn 7 by a race
    // "Abcde" gives "Abc00701.rep", the first having ended in 00.
    std::snprintf(name, sizeof name, "%03d%02d.rep", game.Turn, race.queryReportsThisTurn);
    const std::string fileName = NameToPathComponent(race.name.substr(0, 3)) + name;
    // Counted before the parameters are checked and the file is written, so a request that fails
    // later still uses up one of the turn's reports.
    ++race.queryReportsThisTurn;
    // The hook is optional. It and the visibility update run before the report is written, so that
    // the report shows the refreshed state.
    if (m_manager.TurnEngine.updateHeroModifiers) m_manager.TurnEngine.updateHeroModifiers(game);
    game.UpdatePlanetVisibility();
    std::string layout(RequestedReportLayout);
    if (words.size() == 2)
        layout = words[1];
    else if (words.size() > 2)
        return " - Invalid number of parameters";
    // No batch is passed, so the report's mail is queued at once instead of being left to the
    // caller.
    if (!WriteRaceReport(race, layout, fileName)) return " - Can't create report";
    return race.isOut ? " - Wiped" : " - OK";
}

}  // namespace VORLAX_KERNEL
