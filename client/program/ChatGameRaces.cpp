/*
 * Converts the races gathered for chat into a map from game name to race and password pairs, with
 * Qt keys and narrow strings.
 */
#include "client/program/ChatGameRaces.h"

#include "client/foundation/Text.h"
#include "client/shell/app/AppCommands.h"
#include "client/shell/options/OptionsRecord.h"

std::map<QString, std::vector<std::pair<std::string, std::string>>> ChatGameRaces(CZELKApp& app) {
    std::map<std::u16string, std::vector<S_OPTRACEENTRY>> races;
    CollectChatRaces(app, races);
    std::map<QString, std::vector<std::pair<std::string, std::string>>> games;
    for (const auto& [game, list] : races) {
        // Indexing creates the entry before the inner loop, so a game with no races still appears,
        // with an empty vector.
        auto& out = games[QString::fromStdU16String(game)];
        for (const S_OPTRACEENTRY& r : list)
            out.emplace_back(WStringToAnsi(r.info.race), WStringToAnsi(r.info.password));
    }
    return games;
}
