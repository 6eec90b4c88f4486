// Operations on game files outside the server's own work: the wrapped copy
// of a masked game file and the final reports of a finished game.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <locale>

#include "platform/CodePage.h"
#include "server/kernel/MaskedGameFile.h"
#include "server/kernel/SecureFile.h"
#include "server/kernel/TextTrim.h"
#include "server/manager/GamesManager.h"
#include "server/manager/ManagerHelpers.h"
#include "server/manager/RandomMaps.h"
#include "server/manager/ScenarioConverter.h"
#include "server/turn/Elections.h"

namespace VORLAX_KERNEL {

namespace {

// Brings a coordinate into the half-open range from 0 up to size: with size 100, 250 becomes 50,
// and -30 stays -30 after fmod and becomes 70 once size is added. A size that is not positive or
// not finite, or a coordinate that is not finite, returns the coordinate unchanged, since no
// wrapped position exists for it.
double WrapCoordinate(double c, double size) {
    if (!(size > 0) || !std::isfinite(size) || !std::isfinite(c)) return c;
    c = std::fmod(c, size);
    if (c < 0) c += size;
    // A tiny negative remainder such as -1e-20 plus 100 rounds to exactly 100, which is outside
    // the range, so it becomes 0.
    return c >= size ? 0 : c;
}

void WrapPoint(PointT<double>& p, double size) {
    p.x = WrapCoordinate(p.x, size);
    p.y = WrapCoordinate(p.y, size);
}

// A name that can be one file name in a folder.
bool IsPlainFileName(const std::string& name) {
    // The explicit length 3 keeps the NUL character in the set; without it the literal would end
    // before the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

// Works on a game local to the call, so no game in the server's table is touched and the source
// file is only read.
bool GameLifecycle::ConvertGameFile(const std::string& path, const std::string& mode) {
    try {
        Game game;
        SGameScheduleRecord schedule;
        {
            CSecureFile in(path, "rb");
            if (!in.IsOpen() || !MaskedGameFile::ReadGameFile(in, game, schedule)) return false;
        }
        // With other modes the game is written back with its positions as read.
        if (AsciiLower(mode) == "coordinates") {
            for (Planet& p : game.Planets) WrapPoint(p, game.Size);
            for (Race& r : game.Races) {
                WrapPoint(r, game.Size);
                WrapPoint(r.origin, game.Size);
                for (Group& g : r.groups) WrapPoint(g, game.Size);
                for (Fleet& f : r.fleets) WrapPoint(f, game.Size);
            }
        }
        // The copy is complete under its name or not there at all.
        const std::string target = path + ".new";
        const std::string partial = target + ".part";
        {
            CSecureFile out(partial, "wb");
            if (!out.IsOpen()) return false;
            // Close is part of the test because buffered data may fail to reach the file only
            // then.
            if (!MaskedGameFile::WriteGameFile(out, game, schedule) || !out.Close()) {
                std::error_code ec;
                std::filesystem::remove(partial, ec);
                return false;
            }
        }
        std::error_code ec;
        std::filesystem::rename(partial, target, ec);
        if (ec) std::filesystem::remove(partial, ec);
        return !ec;
    } catch (const std::exception&) {
        // The name is built again here because the one made inside the try block is out of scope.
        std::error_code ec;
        std::filesystem::remove(path + ".new.part", ec);
        return false;
    }
}

// Reports written before an error stay in the folder, so a text other than "" can come with part
// of the export done.
std::string GameLifecycle::ExportFinalReports(const std::string& gameFile, const std::string& folder) {
    const std::string racesFile = (std::filesystem::path(folder) / "races.txt").string();
    try {
        std::ofstream races(racesFile, std::ios::trunc);
        if (!races) return "Can't open file \"" + racesFile + "\"";
        // The classic locale keeps digit grouping and a local decimal sign out of the numbers,
        // whatever the global locale is.
        races.imbue(std::locale::classic());
        CSecureFile in(gameFile, "rb");
        if (!in.IsOpen()) return "Can't open file \"" + gameFile + "\"";
        Game game;
        SGameScheduleRecord schedule;
        if (!MaskedGameFile::ReadGameFile(in, game, schedule)) return "Unhandled exception in \"" + gameFile + "\"";
        // The game comes from a file and not from the table, so its link to the manager is set by
        // hand before the election and report code gets it.
        game.Manager = &m_manager;
        if (!game.IsCompleted()) return "Game \"" + game.Name + "\" is not finished yet.";
        // The elections change only the game in memory; the game file is not written back.
        VORLAX_TURN::RunElections(game);
        for (int32_t i = 0; i < game.GetRaceCount(); ++i) {
            Race& race = game.GetRace(i);
            if (race.isOut) continue;
            const std::string reportFile = (std::filesystem::path(folder) / (race.name + ".rep")).string();
            std::ofstream report;
            // A race name that is not a plain file name is never opened, so it cannot lead the
            // report out of the folder.
            if (IsPlainFileName(race.name)) report.open(reportFile, std::ios::trunc);
            if (!report) return "Can't open file \"" + folder + "/" + race.name + ".rep\"";
            report.imbue(std::locale::classic());
            m_manager.Turns().WriteRaceReportByIndex(report, game, i);
            if (!report.flush()) return "Can't write file \"" + reportFile + "\"";
            races << race.name << '\t' << race.totalPopulation << '\t' << race.totalIndustry << '\t'
                  << race.ownedPlanets.size() << '\n';
        }
        if (!races.flush()) return "Can't write file \"" + racesFile + "\"";
        return "";
    } catch (const std::exception&) {
        return "Unhandled exception in \"" + gameFile + "\"";
    }
}

}  // namespace VORLAX_KERNEL
