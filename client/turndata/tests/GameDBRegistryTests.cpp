// The registry of a game folder: keys, file names, scanning, creation,
// idle closing and the game options.
#include <QDir>
#include <atomic>
#include <thread>

#include "TestGame.h"
#include "client/foundation/Log.h"
#include "client/turndata/GameDBClock.h"

namespace {

TEST(GameKey, ValidityAndOrder) {
    EXPECT_FALSE(S_GAMEKEY(0xFFFF, 0, u"A").IsValid());
    EXPECT_FALSE(S_GAMEKEY(1, 0xFFFF, u"A").IsValid());
    EXPECT_FALSE(S_GAMEKEY(1, 0, u"").IsValid());
    EXPECT_TRUE(S_GAMEKEY(0, 0, u"A").IsValid());
    EXPECT_EQ(S_GAMEKEY(5, 0, u"ALPHA"), S_GAMEKEY(5, 0, u"alpha"));
    EXPECT_NE(S_GAMEKEY(5, 0, u"Alpha"), S_GAMEKEY(5, 1, u"Alpha"));
    // The turn decides first, then the revision, then the name: turn 4 revision 9 "Z" comes before
    // turn 5 revision 0 "A".
    EXPECT_LT(S_GAMEKEY(4, 9, u"Z"), S_GAMEKEY(5, 0, u"A"));
    EXPECT_LT(S_GAMEKEY(5, 0, u"Z"), S_GAMEKEY(5, 1, u"A"));
    // This holds only if case is ignored in ordering too: by code unit, "B" (0x42) would come
    // before "a" (0x61).
    EXPECT_LT(S_GAMEKEY(5, 0, u"alpha"), S_GAMEKEY(5, 0, u"Beta"));
}

TEST(GameKey, FileNamesRoundTripAndBadNamesAreRefused) {
    // Turn and revision take four digits each, directly followed by the race name: 5 and 1 give
    // 0005 0001.
    EXPECT_EQ(FormatGameDBFileName(S_GAMEKEY(5, 1, u"Alpha")), QStringLiteral("00050001Alpha.gdd"));
    EXPECT_EQ(FormatGameDBFileName(S_GAMEKEY(12, 0, u"Орки")), QStringLiteral("00120000Орки.gdd"));
    // The last name is built with an explicit length of 3, because a plain literal would end at
    // its zero character and become the acceptable name "a".
    for (const std::u16string& bad :
         std::vector<std::u16string>{u"../x", u"a/b", u"a\\b", u"a.b", u"..", u"a\nb", std::u16string(u"a\0b", 3)})
        EXPECT_TRUE(FormatGameDBFileName(S_GAMEKEY(5, 0, bad)).isEmpty());
    // Turn 10000 needs five digits and would shift the fields, so no name is made for it.
    EXPECT_TRUE(FormatGameDBFileName(S_GAMEKEY(10000, 0, u"A")).isEmpty());

    // The race name ends at the first dot, so "x.y" gives "x". A name with no race part or no
    // extension gives an invalid key with both numbers 0xFFFF. Bad digits do not refuse a name:
    // "00a5" is read as turn 0 and the key stays valid.
    const struct {
        const char* name;
        uint16_t turn, revision;
        const char16_t* race;
        bool valid;
    } cases[] = {
        {"00050000Alpha.gdd", 5, 0, u"Alpha", true}, {"12340007x.y.gdd", 1234, 7, u"x", true},
        {"1234.gdd", 0xFFFF, 0xFFFF, u"", false},    {"00050000.gdd", 0xFFFF, 0xFFFF, u"", false},
        {"00a50000Beta.gdd", 0, 0, u"Beta", true},   {"noextension", 0xFFFF, 0xFFFF, u"", false},
    };
    for (const auto& c : cases) {
        const S_GAMEKEY key = ParseGameDBFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(key.IsValid(), c.valid) << c.name;
        EXPECT_EQ(key.turn, c.turn) << c.name;
        EXPECT_EQ(key.revision, c.revision) << c.name;
        EXPECT_EQ(key.raceName, c.race) << c.name;
    }
}

// A folder with two revisions of Alpha's turn 5 and some files that are not turn databases.
struct CFolderFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // This registry only builds the folder and ends with SetUp, so each test scans the files
        // with a registry of its own.
        CGameDBRegistry maker(dir.path());
        ASSERT_EQ(maker.Create(u"Alpha", 5, 0), 0);
        ASSERT_EQ(maker.Create(u"Alpha", 5, 1), 1);
        for (uint16_t revision : {0, 1}) {
            auto db = maker.Find(S_GAMEKEY(5, revision, u"Alpha"));
            CObjectLock lock(db.Get());
            CGameDBView view(*db, CGameDBView::AllAccess);
            S_GAMEDBHEADER h;
            h.turn = 5;
            // A formatted file without a header record is refused by a scan, so both databases
            // need one before the tests can find them.
            view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &h);
        }
        // The copies hold a good database; their names alone, which carry no race, must keep them
        // out of the scan.
        for (const char* junk : {"1234.gdd", "00050000.gdd"})
            QFile::copy(dir.filePath("00050000Alpha.gdd"), dir.filePath(junk));
    }
    // Returns an empty array when the file cannot be opened, so two reads of an absent file
    // compare equal.
    QByteArray Read(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(CFolderFixture, ScanFindsTheDatabasesByKey) {
    CGameDBRegistry registry(dir.path());
    std::vector<S_GAMEKEY> keys;
    registry.GetKeys(keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], S_GAMEKEY(5, 0, u"Alpha"));
    EXPECT_EQ(keys[1], S_GAMEKEY(5, 1, u"Alpha"));
    EXPECT_EQ(registry.GetLastRevision(5), 1);
    // 0xFFFF is the answer for a turn that has no database.
    EXPECT_EQ(registry.GetLastRevision(4), 0xFFFF);
    EXPECT_EQ(registry.GetLastTurn(), 5);
    EXPECT_TRUE(registry.IsLastTurn(5));
    EXPECT_FALSE(registry.IsLastTurn(4));
    // The key matches in any case, while the database reports the race as its file name spells it,
    // "Alpha".
    auto db = registry.Find(S_GAMEKEY(5, 0, u"ALPHA"));
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->IsOpen()) << "accepted databases are left closed";
    EXPECT_EQ(db->GetRaceName(), u"Alpha");
    {
        // A database's lock is never held while the registry's is taken.
        CObjectLock lock(db.Get());
        S_GAMEDBHEADER h;
        // The database was closed after the scan; reading the header opens it on demand.
        ASSERT_TRUE(db->GetHeader(h));
        EXPECT_EQ(h.turn, 5);
    }
    EXPECT_FALSE(registry.Find(S_GAMEKEY(5, 2, u"Alpha")));
    EXPECT_FALSE(registry.Find(S_GAMEKEY(0xFFFF, 0, u"Alpha")));
}

TEST_F(CFolderFixture, NextFreeRevisionCountsEveryRaceOfTheTurn) {
    // Revision 0xFFFF asks for the next free one. Alpha holds 0 and 1 of turn 5, so Beta gets 2 as
    // well, while the unused turn 6 starts at 0. The files are removed after each pass so that
    // both races start from the same folder.
    for (const char16_t* race : {u"Alpha", u"Beta"}) {
        CGameDBRegistry registry(dir.path());
        EXPECT_EQ(registry.Create(race, 5, 0xFFFF), 2) << QString::fromUtf16(race).toStdString();
        EXPECT_EQ(registry.Create(race, 6, 0xFFFF), 0);
        QFile::remove(dir.filePath(FormatGameDBFileName(S_GAMEKEY(5, 2, race))));
        QFile::remove(dir.filePath(FormatGameDBFileName(S_GAMEKEY(6, 0, race))));
    }
}

TEST_F(CFolderFixture, CreatingARegisteredKeyChangesNothing) {
    CGameDBRegistry registry(dir.path());
    const QByteArray before = Read("00050000Alpha.gdd");
    // The lower-case name finds the registered Alpha, and its revision comes back. Formatting the
    // file again would lose the header that SetUp wrote, which the byte comparison would show.
    EXPECT_EQ(registry.Create(u"alpha", 5, 0), 0);
    EXPECT_EQ(Read("00050000Alpha.gdd"), before);
}

TEST_F(CFolderFixture, RaceNamesThatAreNoFileNamesAreRefused) {
    CGameDBRegistry registry(dir.path());
    for (const std::u16string& bad :
         std::vector<std::u16string>{u"../Escaped", u"sub/Race", u"a\\b", u"R.x", u"", u"\t"})
        EXPECT_EQ(registry.Create(bad, 5, 0xFFFF), 0xFFFF);
    QDir parent(dir.path());
    parent.cdUp();
    EXPECT_FALSE(parent.exists(QStringLiteral("00050002Escaped.gdd")));
    // A refused name must not leave a key behind either: the two databases of the fixture are
    // still the only ones.
    std::vector<S_GAMEKEY> keys;
    registry.GetKeys(keys);
    EXPECT_EQ(keys.size(), 2u);
}

// One file for the scan to judge. The name gives both the file and, through ParseGameDBFileName,
// the race. Version and signature are used only when withHeader is set; without it a formatted
// file stays without a header record.
struct S_HEADERCASE {
    const char* name;
    QByteArray bytes;  // empty: keep the formatted file
    uint16_t version;
    const char* signature;
    bool withHeader;
    const char* message;  // null: refused silently or accepted
    bool accepted;
};

TEST(GameDBRegistryScan, HeaderCheckAcceptsOnlyVersionOne) {
    const S_HEADERCASE cases[] = {
        {"00010000Good.gdd", {}, 1, "BDKZ", true, nullptr, true},
        {"00010000Newer.gdd",
         {},
         2,
         "BDKZ",
         true,
         "has newer version number than required. You have to update ZELK.",
         false},
        {"00010000Older.gdd", {}, 0, "BDKZ", true, "has older version number than required.", false},
        {"00010000Other.gdd", {}, 1, "XDKZ", true, "is not valid DB-file.", false},
        {"00010000Bare.gdd", {}, 1, "BDKZ", false, "is not valid DB-file.", false},
        {"00010000Short.gdd", QByteArray(100, 'x'), 1, "BDKZ", false, nullptr, false},
        {"00010000Empty.gdd", QByteArray(), 1, "BDKZ", false, nullptr, false},
        {"00010000Noise.gdd", QByteArray(8192, char(0xAB)), 1, "BDKZ", false, "is not valid DB-file.", false},
    };
    // Each case gets its own folder: the file is made first, then a new registry scans it, and the
    // outcome is read from Find, from the log and from a later Create.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::u16string race = ParseGameDBFileName(QString::fromUtf8(c.name)).raceName;
        // The zero-length case has no bytes, just like the cases that keep a formatted file, so it
        // is told apart by "Empty" in its name. Another zero-length case would need that word too.
        if (!c.bytes.isEmpty() || QByteArray(c.name).contains("Empty")) {
            QFile f(dir.filePath(QString::fromUtf8(c.name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        } else {
            // The maker lives only in this branch, so it is gone before the scan under test
            // begins.
            CGameDBRegistry maker(dir.path());
            ASSERT_EQ(maker.Create(race, 1, 0), 0);
            if (c.withHeader) {
                auto db = maker.Find(S_GAMEKEY(1, 0, race));
                CObjectLock lock(db.Get());
                CGameDBView view(*db, CGameDBView::AllAccess);
                S_GAMEDBHEADER h;
                h.version = c.version;
                // The signature is four bytes without a terminating zero.
                std::memcpy(h.signature, c.signature, 4);
                view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &h);
            }
        }
        // Cleared after the file is made, so the count below covers only lines written by the
        // scan.
        ClearRecentLog();
        const QByteArray before = QFile(dir.filePath(QString::fromUtf8(c.name))).exists()
                                      ? [&] {
                                            QFile f(dir.filePath(QString::fromUtf8(c.name)));
                                            f.open(QIODevice::ReadOnly);
                                            return f.readAll();
                                        }()
                                      : QByteArray();
        CGameDBRegistry registry(dir.path());
        EXPECT_EQ(bool(registry.Find(S_GAMEKEY(1, 0, race))), c.accepted);
        const QStringList log = RecentLogLines();
        if (c.message) {
            // A message case must log exactly one line: the quoted file name, the reason and a CR
            // LF at the end.
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].startsWith(QStringLiteral("\"%1\" ").arg(QString::fromUtf8(c.name))))
                << log[0].toStdString();
            EXPECT_TRUE(log[0].contains(QString::fromUtf8(c.message))) << log[0].toStdString();
            EXPECT_TRUE(log[0].endsWith(QStringLiteral("\r\n")));
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join(u'|').toStdString();
        }
        if (!c.accepted) {
            // A refused file is never formatted over by a new import.
            EXPECT_EQ(registry.Create(race, 1, 0) == 0xFFFF, !before.isEmpty());
            if (!before.isEmpty()) {
                QFile f(dir.filePath(QString::fromUtf8(c.name)));
                f.open(QIODevice::ReadOnly);
                EXPECT_EQ(f.readAll(), before);
                // Revision 0 is not registered, but its file name is taken, so the search for a
                // free revision has to look beyond the registered keys.
                EXPECT_EQ(registry.Create(race, 1, 0xFFFF), 1) << "the next free name is taken instead";
            }
        }
    }
}

TEST(GameDBRegistryScan, ADatabaseOutlivesItsRegistry) {
    AUTO::CSmartPtr<CGameDB> kept;
    {
        CTestGame game;
        // The database has no options of its own here: it answers with those of its owner, 0x10
        // now and 0 once the registry is gone.
        game.registry->SetOptions(0x10);
        kept = game.db;
        EXPECT_EQ(kept->GetOptions(), 0x10u);
        // The game's own reference is dropped before the registry goes, so that kept is the last
        // one and the use count below can be 1.
        game.db.Release();
        game.registry.reset();
        EXPECT_EQ(kept->GetOwner(), nullptr);
        CObjectLock lock(kept.Get());
        EXPECT_EQ(kept->GetOptions(), 0u);
        // Planet lookup depends on option 0x10 to decide what a "#" text means, so it has to cope
        // with a null owner.
        EXPECT_TRUE(kept->FindPlanet(u"#1").IsNone());
    }
    EXPECT_EQ(kept.UseCount(), 1);
}

TEST(GameDBRegistryScan, EmptyFolderAndNamesDifferingOnlyInCase) {
    QTemporaryDir dir;
    {
        CGameDBRegistry empty(dir.path());
        // Turn 0 is also the answer for an empty folder; only the 0xFFFF of GetLastRevision tells
        // that it has no databases.
        EXPECT_EQ(empty.GetLastTurn(), 0);
        EXPECT_TRUE(empty.IsLastTurn(0));
        EXPECT_EQ(empty.GetLastRevision(0), 0xFFFF);
        ASSERT_EQ(empty.Create(u"Alpha", 3, 0), 0);
        auto db = empty.Find(S_GAMEKEY(3, 0, u"Alpha"));
        CObjectLock lock(db.Get());
        CGameDBView view(*db, CGameDBView::AllAccess);
        S_GAMEDBHEADER h;
        view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &h);
    }
    // Where file names are case-sensitive this makes a second file; elsewhere the copy fails
    // because the name exists. Both ways the scan must end with one key.
    QFile::copy(dir.filePath("00030000Alpha.gdd"), dir.filePath("00030000ALPHA.gdd"));
    CGameDBRegistry registry(dir.path());
    std::vector<S_GAMEKEY> keys;
    registry.GetKeys(keys);
    ASSERT_EQ(keys.size(), 1u);
}

// A plain variable is enough because these tests use it from one thread; the threaded test below
// has an atomic counter.
uint32_t g_fakeTicks = 0;
uint32_t FakeTicks() { return g_fakeTicks; }

// The destructor takes the fake source away even when a failed ASSERT leaves the test early, so
// later tests do not run on a frozen clock.
struct CFakeClock {
    CFakeClock() {
        g_fakeTicks = 1000;
        SetGameDBTickSource(&FakeTicks);
    }
    ~CFakeClock() { SetGameDBTickSource(nullptr); }
};

TEST(GameDBRegistryIdle, DatabasesUnusedForAMinuteAreClosedAndReopenOnUse) {
    // Declared before the game, so the database is stamped with fake ticks from the start and the
    // clock outlives it.
    CFakeClock clock;
    CTestGame game;
    {
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        S_GAMEDBHEADER h;
        h.turn = 42;
        view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &h);
    }
    EXPECT_TRUE(game.db->IsOpen());
    // Ticks are milliseconds. After 59000 the database must stay open, and 2000 more pass the
    // minute.
    g_fakeTicks += 59000;
    game.registry->CloseIdle();
    EXPECT_TRUE(game.db->IsOpen());
    g_fakeTicks += 2000;  // 61 s since the last use
    game.registry->CloseIdle();
    EXPECT_FALSE(game.db->IsOpen());
    auto again = game.registry->Find(game.key);
    ASSERT_TRUE(again);
    {
        // A database's lock is never held while the registry's is taken.
        CObjectLock lock(again.Get());
        S_GAMEDBHEADER h;
        ASSERT_TRUE(again->GetHeader(h));
        EXPECT_EQ(h.turn, 42);
        EXPECT_TRUE(again->IsOpen());
        // Use of the database also stamps it, so the idle minute starts again from the reopening.
        EXPECT_EQ(again->GetLastUse(), g_fakeTicks);
        // The tick count wraps like a 32-bit counter.
        g_fakeTicks = 0xFFFFFF00u;
        again->StampLastUse();
    }
    // In unsigned 32-bit arithmetic 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, far below a minute. A
    // signed or wider difference would give a wrong idle time here.
    g_fakeTicks = 0x100;
    game.registry->CloseIdle();
    EXPECT_TRUE(again->IsOpen());
}

TEST(GameDBRegistryOptions, OptionsListSetsItsBits) {
    QTemporaryDir dir;
    CGameDBRegistry registry(dir.path());
    // The file is opened without text mode, so line ends reach the disk as given. It is closed on
    // return, before the path is handed to the reader.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return dir.filePath(name);
    };
    // The blank line after the heading does not end the list, but the one after the first options
    // does, so the GIFT line is not read. The five options before it give the five added bits, and
    // the unknown line gives none. Heading and options match in any case.
    const QByteArray body =
        "Galaxy turn report\nOPTIONS LIST:\n\nFleet transporting.\nsuper blind.\nBlind.\n+1 of mass production.\n"
        "Something else.\nTerraforming version.\n\nGIFT command disabled.\n";
    const struct {
        const char* name;
        QByteArray text;
        uint32_t expected;
    } cases[] = {
        {"lf.txt", body, 0xFF000000u | 0x4A | 0x1 | 0x80000 | 0x100000 | 0x80 | 0x1000},
        {"crlf.txt", QByteArray(body).replace("\n", "\r\n"),
         0xFF000000u | 0x4A | 0x1 | 0x80000 | 0x100000 | 0x80 | 0x1000},
        {"none.txt", "A report without options\n", 0xFF000000u | 0x4A},
        {"all.txt",
         "Options list:\r\n\r\nFleet transporting.\r\nDismantlement to capital.\r\n+1 of mass production.\r\nPlanets "
         "movement.\r\nA command disabled.\r\nGIFT command disabled.\r\nV command disabled.\r\nTerraforming "
         "version.\r\nDrive limit enabled.\r\nNonlinear technologies.\r\nTurbo-technologies.\r\nSuper blind.\r\nBlind.",
         0xFF000000u | 0x4A | 0x1 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x40000 |
             0x80000 | 0x100000},
    };
    for (const auto& c : cases) {
        // Starting from all ones proves that the read also clears bits: without a list 0xFFFFFFFF
        // must become 0xFF00004A.
        registry.SetOptions(0xFFFFFFFFu);
        registry.ReadGameOptions(write(c.name, c.text));
        EXPECT_EQ(registry.GetOptions(), c.expected) << c.name;
    }
    registry.SetOptions(0x1234);
    registry.ReadGameOptions(dir.filePath("missing.txt"));
    // A file that cannot be opened leaves the options as they were, without even the bits that a
    // report with no list gives.
    EXPECT_EQ(registry.GetOptions(), 0x1234u);
}

}  // namespace

namespace {

// Atomic because the closer advances it while other threads read the time.
std::atomic<uint32_t> g_sharedTicks{0};
uint32_t SharedTicks() { return g_sharedTicks.load(); }

// Readers keep using a database while the idle closer closes it and a third
// thread creates new turns: every read sees the data, nothing deadlocks.
TEST(GameDBRegistryThreads, ReadersIdleClosingAndCreationTogether) {
    SetGameDBTickSource(&SharedTicks);
    CTestGame game;
    {
        CObjectLock lock(game.db.Get());
        CGameDBView view(*game.db, CGameDBView::AllAccess);
        S_GAMEDBHEADER h;
        h.turn = 9;
        view.AppendPlain(RK_HEADER, view.FirstPage(RK_HEADER, kKeyReport), &h);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, failures{0};
    std::thread reader([&] {
        while (!stop) {
            // Find has returned before the database is locked, which keeps the lock order. The
            // smart pointer keeps the object alive while the closer closes its file.
            auto db = game.registry->Find(game.key);
            CObjectLock lock(db.Get());
            S_GAMEDBHEADER h;
            if (!db->GetHeader(h) || h.turn != 9) ++failures;
            ++reads;
        }
    });
    std::thread closer([&] {
        while (!stop) {
            // Each pass moves the clock 61 s on, past the idle limit, so the reader keeps meeting
            // a database that has just been closed.
            g_sharedTicks += 61000;
            game.registry->CloseIdle();
        }
    });
    // EXPECT matters here: the early return of a failed ASSERT would destroy two running threads,
    // which ends the program. Each of the 40 turns is new, so each gets revision 0.
    for (uint16_t turn = 6; turn < 46; ++turn) EXPECT_EQ(game.registry->Create(u"Alpha", turn, 0xFFFF), 0);
    while (reads < 200) std::this_thread::yield();
    stop = true;
    // Both threads must end before the tick source is reset and the counters are compared.
    reader.join();
    closer.join();
    SetGameDBTickSource(nullptr);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(game.registry->GetLastTurn(), 45);
}

}  // namespace
