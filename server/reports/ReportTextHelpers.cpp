/*
 * Writes the options list and the uptime line to a stream and copies order text between two open
 * files. The three functions are independent and keep no state between calls. The options come
 * from a fixed table of letters and wordings, checked one by one against the game.
 */
#include "server/reports/ReportTextHelpers.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "server/kernel/Game.h"

namespace VORLAX_KERNEL {

namespace {

// The wording of the options list; three texts differ from those of the game's
// description, and the client matches these.
struct OptionLine {
    // The letter is what HasOption is asked for; case matters, as 'T' and 't' are different
    // options.
    char letter;
    const char* text;
};
// The order of this table is the order of the printed lines.
constexpr OptionLine kOptionLines[] = {
    {'K', "Clustered map."},
    {'P', "Poor map."},
    {'U', "Hide changing of production."},
    {'M', "Planets movement."},
    {'H', "Blind."},
    {'S', "Super blind."},
    {'C', "Dismantlement to capital."},
    {'D', "Weakening the bombing."},
    {'F', "Terraforming version."},
    {'g', "GIFT command disabled."},
    {'V', "V command disabled."},
    {'A', "A command disabled."},
    {'L', "Drive limit enabled."},
    {'T', "Fleet transporting."},
    {'W', "Nonlinear technologies."},
    {'_', "Turbo-technologies."},
    {'B', "+1 of mass production."},
    {'N', "Novice mode."},
    {'t', "Team mode."},
    {'b', "Bombs."},
    {'R', "Researching disabled."},
    {'m', "Mass <= CargoTech."},
    {'d', "Disabled trustee relations."},
    {'e', "Collecting experience."},
    {'f', "Flames limitation."},
    {'u', "Turbo-production."},
    {'2', "Without drones."},
    {'v', "Unstable Universe."},
};

}  // namespace

bool WriteOptionsList(const Game& game, std::ostream& out) {
    out << "Options list:\n\n";
    out << (game.IsThreePlanetsVersion() ? "3 planets version.\n" : "1 planet version.\n");
    for (const OptionLine& line : kOptionLines)
        if (game.HasOption(line.letter)) out << line.text << '\n';
    // This line depends on a field of the game and not on an option letter, so it stands outside
    // the table.
    if (game.FinishByScenario) out << "This game will be finished according to the scenario rules.\n";
    return true;
}

bool WriteServerUptime(std::ostream& out, int64_t startTime, int64_t now) {
    // The comparison comes before the unsigned conversion, as a negative difference would wrap to
    // a huge number.
    const uint64_t seconds = now > startTime ? static_cast<uint64_t>(now - startTime) : 0;
    // For 3725 seconds: 3725 / 60 is 62, and 62 % 60 leaves 2 minutes; the rest is 5 and the hours
    // are 1, printed as 1:02:05. Hours are not cut at a day, so 90000 seconds read 25:00:00.
    const uint64_t minutes = seconds / 60 % 60;
    const uint64_t rest = seconds % 60;
    out << "Current server uptime: " << seconds / 3600 << ':' << (minutes < 10 ? "0" : "") << minutes << ':'
        << (rest < 10 ? "0" : "") << rest << '\n';
    return true;
}

bool CopyOrderText(std::FILE* source, std::FILE* target, bool stopAtEnd) {
    if (!source || !target) return false;
    std::string piece;
    piece.reserve(4096);
    for (;;) {
        // One line, or 4096 bytes of a longer one; NUL bytes are copied like any other.
        piece.clear();
        // An int, so that EOF stays distinct from a byte of value 255.
        int c = 0;
        // The size is tested before getc; the other way round, a byte read when the piece is full
        // would be lost.
        while (piece.size() < 4096 && (c = std::getc(source)) != EOF) {
            piece.push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
        if (piece.empty()) break;
        if (std::fwrite(piece.data(), 1, piece.size(), target) != piece.size()) return false;
        // The piece has been written by now, so the "#end" line itself is part of the copy. The
        // size test makes sure there are four bytes to compare.
        if (stopAtEnd && piece.size() > 3 && strncasecmp(piece.c_str(), "#end", 4) == 0) break;
    }
    // An empty piece can mean the end of the file or a read error; this tells them apart. Flushing
    // and closing the target is left to the caller.
    return !std::ferror(source);
}

}  // namespace VORLAX_KERNEL
