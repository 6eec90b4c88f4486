// Game files of any content: the database stream and the masked older form.
#include "fuzz/FuzzSupport.h"
#include "server/kernel/Game.h"
#include "server/kernel/GameDatabase.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"

using namespace VORLAX_KERNEL;

// Gives the same bytes to two game readers, each with a fresh game and schedule. The first reads
// from memory and writes an accepted game out again, so the writer meets whatever the reader let
// through. The second reads through a scratch file. A std::exception counts as a refusal; anything
// else thrown escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Game game;
        SGameScheduleRecord schedule;
        GameDbReader in(data, size);
        try {
            if (GameDatabase::ReadGameStream(in, game, schedule)) {
                GameDbWriter out;
                GameDatabase::WriteGameStream(out, game, schedule);
            }
        } catch (const std::exception&) {
        }
    }
    {
        const std::string path = fuzzsupport::InputFile("game.dat", data, size);
        CSecureFile file;
        if (!file.OpenNarrow(path, "rb")) return 0;
        Game game;
        SGameScheduleRecord schedule;
        try {
            MaskedGameFile::ReadGameFile(file, game, schedule);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
