// The options dialog's transport pages with the transport library's own
// panel in them, as the program hosts it: the panel shows the record's
// settings, an edit on it reaches the dialog's record (the defaults and a
// game's settings alike) and Cancel hands nothing back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "client/foundation/StringTable.h"
#include "client/program/OptionsTransportPanel.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/options/OptionsPages.h"
#include "client/widgets/tests/TestApp.h"
#include "e2e/options/TransportRecordsForTests.h"

using namespace TESTRECORDS;

namespace {

// The panel's own control names: the transfer-mode list and the SMTP page's server and password.
const QString kModeList = QStringLiteral("ctl3003");
// These controls are looked up by object name inside the panel, so a renamed control makes Control
// return null and the test stops at its assertion.
const QString kSmtpServer = QStringLiteral("ctl3024");
const QString kSmtpPassword = QStringLiteral("ctl3027");
// Rows of the transfer-mode list.
constexpr int kRowSmtp = 2;
// On the defaults page and on a game's page alike the row is not the stored value by rule: rows 1
// and 2 go with transferMode 1 and 2, but the last row of a game's list goes with -1.
constexpr int kRowDirect = 1;
// Present only in a game's list, which has six rows (0 to 5); the defaults page has five, so this
// index is out of range there.
constexpr int kRowByDefault = 5;

// Each test gets a record with mail defaults and one game, "galaxy", that follows those defaults
// while holding servers of its own. The dialog is built inside the test, after SetUp has
// registered the panel factory.
class TransportPanelPageTest : public ::testing::Test, public WithTestApp {
protected:
    void SetUp() override {
        ASSERT_TRUE(CStringTable::Load(QStringLiteral(ZELK_SOURCE_DIR "/loc/ZELK_eng.xml")));
        SetOptionsTransportPanelFactory(&factory);
        SDefaults mail;
        mail.transferMode = 2;
        mail.smtpServer = QStringLiteral("smtp.example.org");
        mail.smtpPassword = QStringLiteral("old secret");
        // A mail page takes edits only while both of its servers are valid.
        mail.pop3Server = QStringLiteral("pop.example.org");
        // The defaults sit in the record as archive bytes, so tests go through Defaults and
        // ReadDefaults for them, while a game's settings are plain fields.
        record.TransportDefaults = Defaults(mail);
        DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& game = record.Games[u"galaxy"].Connection;
        // With -1 the game uses the defaults although its own servers are filled in below. The
        // game's test relies on that: choosing SMTP later must bring up these servers, not the
        // ones from the defaults.
        game.transferMode = -1;
        game.directServer = u"host.example.org";
        game.smtpServer = u"game-mail.example.org";
        game.pop3Server = u"pop.example.org";
    }
    // The registered pointer refers to a member of this fixture, so it has to be withdrawn before
    // the fixture is destroyed.
    void TearDown() override { SetOptionsTransportPanelFactory(nullptr); }

    // Selects the tile before asking for its page, and gives null when the page there is of
    // another type; Control accepts that null.
    COptPageTransport* Page(COptions& dialog, const char* path) {
        const int tile = FindOptionsTile(dialog.Tiles(), QString::fromLatin1(path));
        dialog.SelectTile(tile);
        return qobject_cast<COptPageTransport*>(dialog.Page(tile));
    }
    // Null stands for a missing page, a page without a panel, or a panel without such a control,
    // so callers assert on the result before using it.
    template <class T>
    static T* Control(COptPageTransport* page, const QString& name) {
        return page && page->Panel() ? page->Panel()->findChild<T*>(name) : nullptr;
    }

    CTransportPanelFactory factory;
    S_CONFIGURATION record;
    std::vector<S_CONFIGURATION> applied;
    // The callback captures this fixture, so the dialog holding it must not outlive the test body.
    // Each call adds one entry to applied, which lets a test count how often the record was handed
    // over.
    COptions::ApplyFn Recorder() {
        return [this](S_CONFIGURATION& r) { applied.push_back(r); };
    }
};

}  // namespace

TEST_F(TransportPanelPageTest, TheDefaultsPageShowsAndEditsTheDefaults) {
    COptions dialog(record, Recorder());
    dialog.resize(900, 560);
    dialog.show();
    COptPageTransport* page = Page(dialog, "Transport");
    auto* modes = Control<QComboBox>(page, kModeList);
    auto* server = Control<QLineEdit>(page, kSmtpServer);
    ASSERT_TRUE(modes && server);
    EXPECT_EQ(modes->currentIndex(), kRowSmtp);
    EXPECT_EQ(modes->count(), 5) << "the defaults cannot point at themselves";
    EXPECT_EQ(server->text(), QStringLiteral("smtp.example.org"));
    EXPECT_TRUE(server->isVisible());
    GrabToPng(dialog, QStringLiteral("options_transport_defaults"));

    // The edit must be in the dialog's record at once, before Apply is pressed, and the password
    // beside it must keep its old value. Only the Apply button's state is waited for.
    server->setText(QStringLiteral("relay.example.org"));
    EXPECT_EQ(ReadDefaults(dialog.Config().TransportDefaults).smtpServer, QStringLiteral("relay.example.org"));
    EXPECT_EQ(ReadDefaults(dialog.Config().TransportDefaults).smtpPassword, QStringLiteral("old secret"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.ApplyEnabled(); }));

    modes->setCurrentIndex(kRowDirect);
    EXPECT_EQ(ReadDefaults(dialog.Config().TransportDefaults).transferMode, 1);
    // One click must hand over one record carrying both edits: the mode changed from 2 to 1 and
    // the server name typed while SMTP was still selected.
    dialog.findChild<QPushButton*>(QStringLiteral("control3"))->click();
    ASSERT_EQ(applied.size(), 1u);
    const SDefaults sent = ReadDefaults(applied[0].TransportDefaults);
    EXPECT_EQ(sent.transferMode, 1);
    EXPECT_EQ(sent.smtpServer, QStringLiteral("relay.example.org"));
}

TEST_F(TransportPanelPageTest, AGamesPageEditsTheGamesOwnSettings) {
    COptions dialog(record, Recorder());
    dialog.resize(900, 560);
    dialog.show();
    COptPageTransport* page = Page(dialog, "Games\\galaxy\\Transport");
    auto* modes = Control<QComboBox>(page, kModeList);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->count(), 6);
    EXPECT_EQ(modes->currentIndex(), kRowByDefault);
    GrabToPng(dialog, QStringLiteral("options_transport_game_by_default"));

    // Leaving "by default" turns -1 into 2. The server shown next must be the game's own, which
    // proves that the values stored under the unused mode were kept.
    modes->setCurrentIndex(kRowSmtp);
    auto* server = Control<QLineEdit>(page, kSmtpServer);
    auto* password = Control<QLineEdit>(page, kSmtpPassword);
    ASSERT_TRUE(server && password);
    EXPECT_EQ(server->text(), QStringLiteral("game-mail.example.org"));
    password->setText(QStringLiteral("game secret"));
    GrabToPng(dialog, QStringLiteral("options_transport_game_smtp"));

    const DOCRECORDS::S_TRANSPORT_CONNECTION_MODE& game = dialog.Config().Games[u"galaxy"].Connection;
    EXPECT_EQ(game.transferMode, 2);
    EXPECT_EQ(game.smtpPassword, u"game secret");
    EXPECT_EQ(game.directServer, u"host.example.org") << "settings of other channels stay";
    EXPECT_EQ(dialog.Config().TransportDefaults, record.TransportDefaults) << "the defaults are not the game's";
}

TEST_F(TransportPanelPageTest, CancelHandsNothingBack) {
    COptions dialog(record, Recorder());
    dialog.show();
    auto* server = Control<QLineEdit>(Page(dialog, "Transport"), kSmtpServer);
    ASSERT_NE(server, nullptr);
    // The edit comes first so that the empty list below shows a real change being dropped, not
    // merely a dialog closed untouched.
    server->setText(QStringLiteral("relay.example.org"));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(applied.empty());
}
