// The options joined as the program joins them at start: the table views take
// their display options from the settings, the transport takes the default
// connection settings from the profile, and the options dialog reaches the
// transport's records until the transport stops; what Apply changed is in the
// profile and the accounts file at the next start.
#include <gtest/gtest.h>

#include <QMdiArea>

#include "client/program/ProgramOptions.h"
#include "client/program/TableDisplayLink.h"
#include "client/program/TransportLink.h"
#include "client/shell/app/AppCommands.h"
#include "client/shell/app/Application.h"
#include "client/shell/options/OptionsBridge.h"
#include "client/shell/tests/AppTestFolders.h"
#include "client/tables/TableViews.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/options/TransportRecordsForTests.h"
#include "platform/Profile.h"

using namespace TESTRECORDS;

namespace {

// The known connection defaults that WriteProfile stores. The tests compare what the transport
// runs on with a fresh copy of them, or with a copy in which just the password differs.
SDefaults Mail() {
    SDefaults d;
    d.transferMode = 2;
    d.smtpServer = QStringLiteral("smtp.example.org");
    d.smtpPassword = QStringLiteral("old secret");
    return d;
}

// Runs the application with its options and transport over test folders. A test may write a
// profile, call Start, change options, call Stop and Start again; the folders remain, so the
// second run finds what the first one stored. The table views outlive both runs, which is why the
// tests reset their display options before a start.
struct ProgramOptionsTest : ::testing::Test, WithTestApp, CAppTestFolders {
    // The program's open table views, which take the display options.
    CTableViews tableViews;
    std::unique_ptr<CZELKApp> app;
    std::unique_ptr<CProgramOptions> options;
    std::unique_ptr<CTransportLink> transport;

    void SetUp() override { ASSERT_TRUE(Make(QStringLiteral("zelk-options"))); }
    void TearDown() override { Stop(); }

    // A profile as a user's earlier run left it.
    void WriteProfile(uint8_t tableFlags) {
        QDir().mkpath(QFileInfo(paths.profilePath).absolutePath());
        auto profile = CProfile::FromFile(paths.profilePath);
        CProgramTransportSettings defaults;
        // Stored through the transport's own settings class, so the profile has the form that the
        // start reads back.
        defaults.SetDefaults(Defaults(Mail()));
        defaults.SaveDefaults(*profile);
        // The table switches are kept in the third byte of MapFlags, so tableFlags is appended to
        // two fixed bytes.
        profile->WriteBinary(QStringLiteral("Settings"), QStringLiteral("MapFlags"),
                             QByteArray("\x0F\x62", 2) + char(tableFlags));
        profile->Sync();
    }
    // The program's own wiring (main.cpp), over test folders.
    void Start() {
        app = std::make_unique<CZELKApp>(paths, Quiet());
        options = std::make_unique<CProgramOptions>(*app, tableViews);
        app->SetFrameHooks([this](CZELKMainFrame::S_HOOKS& hooks) {
            hooks.transportShutdown = [this] {
                // The options are told first, while the transport is still attached, so that they
                // let go of it before it is detached. The check covers a shutdown in which the
                // frame setup never made a transport.
                options->TransportStopping();
                if (transport) transport->Detach();
            };
        });
        app->SetFrameSetup([this](CZELKMainFrame& frame) {
            // The transport needs the frame, so it is made in this callback. It is attached to its
            // folder before the options are told that it has started, because from then on they
            // may use its records.
            transport = std::make_unique<CTransportLink>(&frame, FrameWorkersReceiver(*app->Workers()));
            transport->Attach(app->Settings().folders.transport.Get());
            options->TransportStarted();
        });
        ASSERT_EQ(app->InitInstance({}), CZELKApp::EStart::Started) << app->LastMessage().toStdString();
    }
    void Stop() {
        // Tests call Stop themselves and TearDown calls it again; the second call finds no
        // application and does nothing.
        if (!app) return;
        // The exit comes first, while the options and the transport still exist for the shutdown
        // hook. The options refer to the application and therefore go before it.
        app->ExitInstance();
        transport.reset();
        options.reset();
        app.reset();
    }
    // The pointers belong to the current run: after Stop they are no longer valid, so the set is
    // built anew when needed.
    S_OPTIONSTARGETS Targets() {
        S_OPTIONSTARGETS t;
        t.settings = &app->Settings();
        t.transport = GetOptionsTransport();
        t.mainWindow = app->MainFrame();
        return t;
    }
};

}  // namespace

TEST(TableDisplayOptions, TheTwoSwitchesAreBitsOneAndTwoOfTheThirdMapFlagByte) {
    struct Case {
        uint8_t third;
        bool autoWidths, keepRowColors;
    };
    // Counted from 0, bit 1 (0x02) is the automatic widths and bit 2 (0x04) the row colours; 0x06
    // sets both. 0xF9 sets all the other bits and must turn on neither.
    for (const Case& c : {Case{0x00, false, false}, Case{0x02, true, false}, Case{0x04, false, true},
                          Case{0x06, true, true}, Case{0xF9, false, false}}) {
        CAppSettings settings;
        // The first two bytes are full of ones to show that they have no influence on the result.
        settings.drawMapMode.SetFlags(0xFF, 0xFF, c.third);
        const S_TABLEDISPLAYOPTIONS o = TableDisplayOptionsOf(settings);
        EXPECT_EQ(o.autoWidths, c.autoWidths) << int(c.third);
        EXPECT_EQ(o.keepRowColors, c.keepRowColors) << int(c.third);
    }
}

TEST_F(ProgramOptionsTest, AtStartTheTablesAndTheTransportTakeTheStoredSettings) {
    // Clears the options of the table views, so that what is seen after Start comes from the
    // profile.
    tableViews.SetDisplayOptions({});
    WriteProfile(0x06);
    Start();
    EXPECT_TRUE(tableViews.DisplayOptions().autoWidths);
    EXPECT_TRUE(tableViews.DisplayOptions().keepRowColors);
    EXPECT_EQ(TransportDefaults(), Mail()) << "the transport runs on the stored defaults";
    ASSERT_NE(GetOptionsTransport(), nullptr);
    EXPECT_EQ(ReadDefaults(GetOptionsTransport()->GetDefaults()), Mail());
    Stop();
    EXPECT_EQ(GetOptionsTransport(), nullptr) << "nothing reaches the stopped transport";
}

TEST_F(ProgramOptionsTest, AppliedOptionsReachTheTablesTheTransportAndTheNextStart) {
    tableViews.SetDisplayOptions({});
    WriteProfile(0x02);
    Start();
    ASSERT_TRUE(tableViews.DisplayOptions().autoWidths);

    S_CONFIGURATION config;
    CollectOptions(config, Targets());
    // The record holds separate switches, whose indexes are not the bit numbers of the stored
    // byte: widths are entry 2 here but bit 1 there, row colours entry 3 but bit 2.
    EXPECT_TRUE(config.MapFlags[2]) << "automatic widths";
    EXPECT_FALSE(config.MapFlags[3]) << "marked rows keep their colours";
    config.MapFlags[2] = false;
    config.MapFlags[3] = true;
    // The password is the single difference from the stored defaults, so the change is lost if the
    // comparison leaves passwords out.
    SDefaults edited = Mail();
    edited.smtpPassword = QStringLiteral("new secret");
    config.TransportDefaults = Defaults(edited);
    config.ChatSuperusers = Superusers({{"chat.example.org", {"Zorg"}}});
    EXPECT_TRUE(ApplyOptions(*app, config));
    EXPECT_FALSE(tableViews.DisplayOptions().autoWidths);
    EXPECT_TRUE(tableViews.DisplayOptions().keepRowColors);
    EXPECT_EQ(TransportDefaults().smtpPassword, QStringLiteral("new secret")) << "a new password counts as a change";
    Stop();

    // No profile is written this time: with the table views cleared and the objects of the first
    // run gone, the values checked below can only come from what Apply and the exit left on disk.
    tableViews.SetDisplayOptions({});
    Start();
    EXPECT_FALSE(tableViews.DisplayOptions().autoWidths);
    EXPECT_TRUE(tableViews.DisplayOptions().keepRowColors);
    EXPECT_EQ(TransportDefaults().smtpPassword, QStringLiteral("new secret"));
    ASSERT_NE(GetOptionsTransport(), nullptr);
    EXPECT_EQ(ReadSuperusers(GetOptionsTransport()->GetChatSuperusers()),
              (SSuperusers{{"chat.example.org", {"Zorg"}}}));
}
