/*
 * Turns a game's general settings into a text key/value record and back. Both directions use the
 * same five keys, so a record written here and read again restores them, except that a type number
 * outside 0 to 2 comes back as 0.
 */
#include "server/manager/GameOptionsRecord.h"

#include "server/kernel/KernelText.h"

namespace VORLAX_KERNEL {

namespace {

const char* const kTypeNames[] = {"regular", "charter", "english"};

std::string ValueOf(const OptionsRecord& record, const char* key) {
    auto it = record.find(key);
    return it == record.end() ? std::string() : it->second;
}

}  // namespace

void WriteOptionsRecord(const Game& game, OptionsRecord& record) {
    record["Options"] = game.Options;
    record["Local GM password"] = game.GMPassword;
    record["Local GM address"] = game.GMAddress;
    record["Disable ADDR"] = game.AddrDisabled ? "ON" : "OFF";
    // The range test keeps the index inside kTypeNames; for another type the record keeps whatever
    // it held under this key.
    if (game.GameType >= 0 && game.GameType <= 2) record["Game type"] = kTypeNames[game.GameType];
}

void ReadOptionsRecord(Game& game, const OptionsRecord& record) {
    game.Options = ValueOf(record, "Options");
    game.GMPassword = ValueOf(record, "Local GM password");
    game.GMAddress = ValueOf(record, "Local GM address");
    const std::string lock = AsciiLower(ValueOf(record, "Disable ADDR"));
    game.AddrDisabled = lock == "on" || lock == "true";
    // Negative means no limit was set, so a limit of 0 is kept.
    if (game.IsFlamesLimitation())
        for (Race& race : game.Races)
            if (race.flameLimit < 0) race.flameLimit = 2;
    const std::string type = ValueOf(record, "Game type");
    game.GameType = 0;
    for (int i = 0; i < 3; ++i)
        if (EqualsNoCase(type, kTypeNames[i])) game.GameType = i;
}

}  // namespace VORLAX_KERNEL
