#pragma once
// A games manager over a temporary root, with a recording mail queue, fixed
// host addresses, a fixed clock (Tuesday 5 March 2024, 10:00 UTC) and a test
// turn engine that only advances the turn (the real engine is the turn
// subsystem's). Games are created on disk as the game creators leave them.
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <sstream>

#include "server/kernel/CriticalSectionGuard.h"
#include "server/manager/GamesManager.h"
#include "server/manager/tests/ManagerTestSupport.h"

namespace managertest {

class ManagerFixture : public ::testing::Test {
protected:
    ManagerFixture()
        : m_clock(Utc(2024, 3, 5, 10, 0)),
          m_queue((m_tmp.Path() / "outbox").string(), [this](const std::string& line) { m_queueLog += line; }),
          m_settings("gm@example.org", "server@example.org", "stat@example.org") {
        std::filesystem::create_directories(Root());
        Start();
    }

    // A fresh manager with the current settings (the old one is closed first).
    void Start(bool desktop = false) {
        m_manager.reset();
        SManagerInit init;
        init.RootFolder = Root().string();
        init.DesktopMode = desktop;
        init.LogStream = &m_log;
        init.MailQueue = &m_queue;
        init.HostSettings = &m_settings;
        init.HistoryDepth = m_historyDepth;
        init.Statistics = "";
        init.TurnEngine.processTurn = [this](Game& game, GamesManager&) { return m_engine(game); };
        m_manager = std::make_unique<GamesManager>(init);
    }

    std::filesystem::path Root() const { return m_tmp.Path() / "root"; }
    std::filesystem::path GameFolder(const std::string& game) const { return Root() / game; }
    std::filesystem::path RaceFolder(const std::string& game, int race) const {
        return Root() / game / std::to_string(race);
    }
    std::filesystem::path Data(const std::string& game) const { return Root() / game / "data"; }
    std::filesystem::path Outbox() const { return m_tmp.Path() / "outbox"; }

    // Makes the game's folders and races and saves it; returns its handle.
    int32_t CreateGame(const std::string& name, int races = 3, int turn = 0, const std::string& options = "",
                       const std::function<void(Game&)>& shape = {}) {
        Game game;
        BuildGame(game, name, races, turn);
        game.Options = options;
        game.Manager = m_manager.get();
        for (Race& r : game.Races) {
            r.codepage = "KOI8";
            r.pack = "ZIP";
        }
        if (shape) shape(game);
        const std::string folder = m_manager->Table().GetGameRootFolder(name);
        EXPECT_TRUE(m_manager->Table().CreateGameFolder(game, folder));
        EXPECT_TRUE(m_manager->Table().CreateGameSubfolders(game, folder));
        SetUpRace setUp(*m_manager, game, races, game.IsFlamesLimitation(), game.IsTerraformingVersion());
        for (Race& r : game.Races) EXPECT_TRUE(setUp(r));
        GameSchedule schedule;
        schedule.gameName = name;
        schedule.turn = turn;
        EXPECT_TRUE(m_manager->Table().SaveGameDatabase(game, schedule));
        return m_manager->Table().OpenGame(name);
    }

    // Runs f on the game with its lock held.
    template <class F>
    auto WithGame(int32_t id, F f) {
        SmartPtr<GameSlot> slot = m_manager->Table().GetGameSlot(id);
        EXPECT_TRUE(slot.IsValid());
        CriticalSectionGuard<Game> game(&slot->game);
        return f(*game);
    }
    GameSchedule Schedule(int32_t id) { return m_manager->Table().GetGameSlot(id)->schedule.Get(); }

    std::vector<RecordingMailQueue::Entry> Mails() const { return m_queue.Entries(); }
    // Mails whose subject contains the text.
    std::vector<RecordingMailQueue::Entry> MailsAbout(const std::string& text) const {
        std::vector<RecordingMailQueue::Entry> found;
        for (const auto& e : m_queue.Entries())
            if (e.subject.find(text) != std::string::npos) found.push_back(e);
        return found;
    }
    // The text a recorded mail carries: its file, or the one file inside its zip archive.
    std::string MailText(const RecordingMailQueue::Entry& entry) const {
        const std::string path = (Outbox() / entry.file).string();
        if (entry.file.size() < 4 || entry.file.compare(entry.file.size() - 4, 4, ".zip") != 0) return ReadFile(path);
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!archive) return "<not a zip archive>";
        std::string text;
        zip_stat_t st;
        if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &st) == 0) {
            if (zip_file_t* file = zip_fopen_index(archive, 0, 0)) {
                text.resize(st.size);
                if (zip_fread(file, text.data(), st.size) != static_cast<zip_int64_t>(st.size)) text = "<short>";
                zip_fclose(file);
            }
        }
        zip_close(archive);
        return text;
    }
    // A received mail file through ProcessFile; true when it needed no reply.
    bool Mail(const std::string& text, const std::string& sender = "player@example.org") {
        const std::filesystem::path file = m_tmp.Path() / ("in" + std::to_string(m_mails++) + ".txt");
        WriteFile(file, text);
        bool delivered = false, report = false, anonymous = false;
        return m_manager->Messages().ProcessFile(file.string(), sender, delivered, report, anonymous);
    }
    // The subject of the last mail to an address, "" when none.
    std::string LastSubjectTo(const std::string& address) const {
        const auto mails = Mails();
        for (auto it = mails.rbegin(); it != mails.rend(); ++it)
            if (it->addresses == address) return it->subject;
        return "";
    }
    std::string Log() const { return m_log.str(); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    TempFolder m_tmp;
    ClockFixture m_clock;
    std::ostringstream m_log;
    std::string m_queueLog;
    RecordingMailQueue m_queue;
    FixedHostSettings m_settings;
    int32_t m_historyDepth = 10;
    // The test turn engine: advances the turn; tests replace it to end games or chain turns.
    std::function<bool(Game&)> m_engine = [](Game& game) {
        ++game.Turn;
        for (Race& r : game.Races) r.ready = false;
        return true;
    };
    std::unique_ptr<GamesManager> m_manager;
    int m_mails = 0;
};

}  // namespace managertest
