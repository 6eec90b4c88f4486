// The transport options panel and its pages as windows (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <atomic>

#include "platform/Profile.h"
#include "testsupport/Wait.h"
#include "transport/core/Transport.h"
#include "transport/options/OptionsPanel.h"
#include "transport/options/OptionsTexts.h"

namespace {

// Drives the options panel through its real widgets and checks three things in step: what the
// settings record holds, which page and fields are shown or enabled, and how many change notices
// went out. Each test fills a record first and then builds a Host over it, because the panel reads
// the record while opening and later writes edits back into it. Both must stay alive together. The
// web tests also swap in shared state, a page fetcher or a profile, and take it out again after
// the Host is gone.
QApplication* App() {
    static int argc = 1;
    static char name[] = "options_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// A host window with the panel over a record, counting change notices.
struct Host {
    // The record is handed on by address, so the test's own variable shows every edit, and it has
    // to outlive the Host.
    explicit Host(S_TRANSPORT_CONNECTION_MODE& mode, bool forGame) {
        window.resize(520, 420);
        panel = new CTRNOptions(&window);
        // Connected before Create, so a change made while the pages open is counted too; the mail
        // page's code page repair relies on this.
        QObject::connect(panel, &CTRNOptions::configModified, [this] { ++notices; });
        created = panel->Create(&window, forGame ? 1 : 0, &mode);
        panel->resize(520, 420);
        // A child widget reports isVisible() only when its window is shown, so VisiblePage would
        // find nothing without this.
        window.show();
    }
    // The page is needed as well as the id, because ids repeat between pages: 3029 exists on both
    // page 1 and page 4. The result is null when the page has no child with that name and type.
    template <class T>
    T* Find(int page, int id) const {
        return panel->Page(page)->findChild<T*>(QStringLiteral("ctl%1").arg(id));
    }
    void Grab(const char* name) {
        // Lets pending layout and paint events run first, so the picture shows the state just set.
        QApplication::processEvents();
        window.grab().save(QDir(QStringLiteral(ZELK_BINARY_DIR)).filePath(QString::fromLatin1(name)));
    }
    // Members are built in declaration order, so this one has to stay above window.
    QApplication* app = App();  // before any widget
    QWidget window;
    // Owned by window as its Qt parent, so it is not deleted here.
    CTRNOptions* panel = nullptr;
    bool created = false;
    int notices = 0;
};

// Gives the index of the page on show, or -1 when there is none. The loop runs on after a hit so
// that a second visible page fails the test.
int VisiblePage(const CTRNOptions* panel) {
    int shown = -1;
    for (int i = 0; i < 6; ++i)
        if (panel->Page(i)->isVisible()) {
            EXPECT_EQ(shown, -1) << "two pages shown";
            shown = i;
        }
    return shown;
}

TEST(Panel, DefaultSettings) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 2;
    mode.TransferMode = 2;
    Host host(mode, false);
    ASSERT_TRUE(host.created);
    EXPECT_EQ(host.notices, 0);  // opening announces nothing
    // The program's own settings offer five modes; the sixth entry, "By default", appears only for
    // a game's settings.
    EXPECT_EQ(host.panel->ModeList()->count(), 5);
    EXPECT_EQ(host.panel->ModeList()->currentText(), "SMTP/POP3");
    EXPECT_TRUE(host.panel->InternetModeList()->isEnabled());
    EXPECT_EQ(host.panel->InternetModeList()->currentIndex(), 2);
    EXPECT_EQ(VisiblePage(host.panel), 2);
    EXPECT_NE(dynamic_cast<COptPageWEB*>(host.panel->Page(4)), nullptr);
    EXPECT_FALSE(host.panel->Create(&host.window, 0, &mode));  // only once
    host.Grab("panel_mail.png");
}

// A game's record with TransferMode -1 follows the program. It is shown as the extra last row,
// index 5, with page 5, while the record keeps -1.
TEST(Panel, OneGamesSettings) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = -1;
    mode.InetMode = 1;
    Host host(mode, true);
    EXPECT_EQ(host.panel->ModeList()->count(), 6);
    EXPECT_EQ(host.panel->ModeList()->currentText(), "By default");
    EXPECT_FALSE(host.panel->InternetModeList()->isEnabled());
    // The program's connection type decides for the game: it is shown, not a blank box.
    EXPECT_EQ(host.panel->InternetModeList()->currentIndex(), CTransport::GetInstance()->DefaultInetMode());
    EXPECT_FALSE(host.panel->InternetModeList()->currentText().isEmpty());
    EXPECT_EQ(mode.TransferMode, -1);
    EXPECT_EQ(mode.InetMode, 1) << "the game's own record is left as it was";
    EXPECT_EQ(VisiblePage(host.panel), 5);
    EXPECT_NE(dynamic_cast<COptPageWEBLocal*>(host.panel->Page(4)), nullptr);
    EXPECT_EQ(host.notices, 0);
    host.Grab("panel_default.png");
    // Picking a real mode ends the default: the row number is written to the record and counts as
    // one change.
    host.panel->ModeList()->setCurrentIndex(4);
    EXPECT_EQ(mode.TransferMode, 4);
    EXPECT_EQ(host.notices, 1);
    host.Grab("panel_web_local.png");
}

// A mode outside the list, here 9, is replaced by 0 in the record itself, yet without a notice.
TEST(Panel, UnknownTransferModeFallsBackToFolderSilently) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.TransferMode = 9;
    Host host(mode, false);
    EXPECT_EQ(mode.TransferMode, 0);
    EXPECT_EQ(VisiblePage(host.panel), 0);
    EXPECT_EQ(host.notices, 0);
}

TEST(Panel, SwitchingModesShowsTheMatchingPageAndWritesTheRecord) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 1;
    Host host(mode, false);
    // No row follows itself, since setCurrentIndex on the current row emits nothing and the notice
    // count would not move.
    const int expected[] = {1, 3, 4, 0, 2};
    for (int row : expected) {
        // Taken anew on each pass, so every switch has to add exactly one notice.
        const int before = host.notices;
        host.panel->ModeList()->setCurrentIndex(row);
        EXPECT_EQ(VisiblePage(host.panel), row);
        EXPECT_EQ(mode.TransferMode, row);
        EXPECT_EQ(host.notices, before + 1);
    }
    // In row order, so that names[row] fits the page being drawn.
    static const char* names[] = {"page_file.png", "page_direct.png", "page_mail.png", "page_mapi.png", "page_web.png"};
    for (int row = 0; row < 5; ++row) {
        host.panel->ModeList()->setCurrentIndex(row);
        host.Grab(names[row]);
    }
}

// Connection type 0 leaves only the folder page (0) and the default page (5) usable; type 1
// enables all six again.
TEST(Panel, OfflineDisablesPagesNotUsableOffline) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 2;
    Host host(mode, false);
    host.panel->InternetModeList()->setCurrentIndex(0);
    EXPECT_EQ(mode.InetMode, 0);
    EXPECT_EQ(host.notices, 1);
    // Page 5 exists here too, although the program's mode list has no row for it.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(host.panel->Page(row)->isEnabled(), row == 0 || row == 5) << row;
    host.panel->InternetModeList()->setCurrentIndex(1);
    EXPECT_EQ(host.notices, 2);
    for (int row = 0; row < 6; ++row) EXPECT_TRUE(host.panel->Page(row)->isEnabled()) << row;
}

TEST(DirectPageWindow, PortRulesAndProxyFields) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 1;
    mode.TransferMode = 1;
    mode.Direct.Server = "game.local";
    // Mode 1 belongs to radio button 3027 and mode 0 to 3026. Field 3029 is enabled in mode 1
    // only, while 3017 stays disabled in it.
    mode.Direct.ProxyMode = 1;
    mode.Direct.ProxyServer = "proxy.local";
    Host host(mode, false);
    // The stored proxy mode is kept and its fields enabled.
    EXPECT_TRUE(host.Find<QRadioButton>(1, 3027)->isChecked());
    EXPECT_TRUE(host.Find<QLineEdit>(1, 3029)->isEnabled());
    EXPECT_FALSE(host.Find<QLineEdit>(1, 3017)->isEnabled());
    EXPECT_EQ(host.Find<QLineEdit>(1, 3018)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(host.notices, 0);

    QLineEdit* port = host.Find<QLineEdit>(1, 3012);
    // One below the lowest port allowed, 1024. The record keeps its initial 3666, the balloon
    // points at the field, and no notice is sent.
    port->setText("1023");
    EXPECT_EQ(mode.Direct.Port, 3666);
    EXPECT_EQ(LastTrnBalloon().Text, QString::fromLatin1(TrnTexts::DirectPort));
    EXPECT_EQ(LastTrnBalloon().At, port);
    EXPECT_EQ(host.notices, 0);
    port->setText("32767");
    EXPECT_EQ(mode.Direct.Port, 32767);
    EXPECT_EQ(host.notices, 1);
    // A port typed digit by digit is stored whole, also above 32767.
    port->clear();
    // The first three texts are below 1024 and are refused on the way, 4766 is already a valid
    // port, and 47666 has to replace it.
    for (const char* typed : {"4", "47", "476", "4766", "47666"}) port->setText(QString::fromLatin1(typed));
    // setText does not emit editingFinished, so leaving the field is imitated by hand.
    emit port->editingFinished();
    EXPECT_EQ(mode.Direct.Port, 47666);
    EXPECT_EQ(port->text(), "47666");
    // Beyond 16 bits it is refused with the range named; leaving the field
    // shows the port kept, never a number the settings do not hold.
    port->setText("476661");
    EXPECT_EQ(LastTrnBalloon().Text, QStringLiteral("Value of port should be between 1024 and 65535."));
    emit port->editingFinished();
    EXPECT_EQ(mode.Direct.Port, 47666);
    EXPECT_EQ(port->text(), "47666");
    // The digit-by-digit typing may have added notices of its own, so the checks below count from
    // here.
    const int noticesBefore = host.notices;

    host.Find<QRadioButton>(1, 3026)->click();
    EXPECT_EQ(mode.Direct.ProxyMode, 0);
    EXPECT_EQ(host.notices, noticesBefore + 1);
    EXPECT_FALSE(host.Find<QLineEdit>(1, 3029)->isEnabled());
    host.Find<QRadioButton>(1, 3026)->click();  // same mode: no notice
    EXPECT_EQ(host.notices, noticesBefore + 1);

    // setText works on a field whether or not it is enabled, so the proxy mode chosen above does
    // not matter here.
    host.Find<QLineEdit>(1, 3018)->setText("secret");
    EXPECT_EQ(mode.Direct.ProxyPassword, "secret");
    EXPECT_EQ(host.notices, noticesBefore + 2);
}

TEST(MailPageWindow, CodePageRepairAndBrokenPort) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 1;
    mode.TransferMode = 2;
    // A code page the list does not offer. Opening the page turns it into 0, shown as "Windows",
    // and writes that back.
    mode.SMTPPOP3.CodePage = 1;
    mode.SMTPPOP3.SMTPServer = "smtp.local";
    mode.SMTPPOP3.POP3Server = "pop.local";
    Host host(mode, false);
    EXPECT_EQ(host.Find<QComboBox>(2, 3023)->currentText(), "Windows");
    EXPECT_EQ(mode.SMTPPOP3.CodePage, 0);
    EXPECT_EQ(host.notices, 1);  // the repair is a change of its own
    EXPECT_FALSE(host.Find<QLineEdit>(2, 3026)->isEnabled());

    // One above the 16-bit limit of 65535, so the record keeps port 25 while the field still shows
    // the bad text.
    host.Find<QLineEdit>(2, 3025)->setText("65536");
    EXPECT_EQ(mode.SMTPPOP3.SMTPPort, 25);
    // Text fields are committed together with the port check: while the port is bad, the new
    // sender is held back and the balloon names the port instead.
    host.Find<QLineEdit>(2, 3020)->setText("me@example.org");
    EXPECT_EQ(LastTrnBalloon().Text, QString::fromLatin1(TrnTexts::MailSmtpPort));
    EXPECT_TRUE(mode.SMTPPOP3.From.isEmpty());

    // The record holds a code page value, not the row number: row 2 stores 7. This goes through
    // even though the port is still bad.
    host.Find<QComboBox>(2, 3023)->setCurrentIndex(2);
    EXPECT_EQ(mode.SMTPPOP3.CodePage, 7);
    // With a valid port the commit succeeds and also takes in the sender typed earlier.
    host.Find<QLineEdit>(2, 3025)->setText("587");
    EXPECT_EQ(mode.SMTPPOP3.SMTPPort, 587);
    EXPECT_EQ(mode.SMTPPOP3.From, "me@example.org");  // stored again by the next plain commit
    host.Find<QCheckBox>(2, 3034)->click();
    EXPECT_EQ(mode.SMTPPOP3.SMTPAuth, 1);
    EXPECT_TRUE(host.Find<QLineEdit>(2, 3026)->isEnabled());
    // Above 32767, so it shows that the port is not cut to a signed 16-bit range.
    host.Find<QLineEdit>(2, 3015)->setText("40110");
    EXPECT_EQ(mode.SMTPPOP3.POP3Port, 40110);
    EXPECT_EQ(host.Find<QLineEdit>(2, 3027)->echoMode(), QLineEdit::Password);
}

// The mail is looked for by itself every Timeout minutes under a permanent
// connection: the mail page sets that interval, and the panel says when new
// turns are looked for.
TEST(MailPageWindow, CheckIntervalIsTheRecordsTimeoutAndThePanelTellsIt) {
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 2;
    mode.TransferMode = 2;
    mode.SMTPPOP3.SMTPServer = "smtp.local";
    mode.SMTPPOP3.POP3Server = "pop.local";
    Host host(mode, false);
    QLineEdit* every = host.Find<QLineEdit>(2, COptPageSMTPPOP3::CheckEvery);
    ASSERT_NE(every, nullptr);
    EXPECT_EQ(every->text(), "3");
    EXPECT_TRUE(host.panel->ScheduleLabel()->text().contains("every 3 minute"))
        << host.panel->ScheduleLabel()->text().toStdString();
    every->setText("1");
    // The mail page writes the interval into the Direct part of the record; there is no separate
    // mail value. The panel's label follows at once.
    EXPECT_EQ(mode.Direct.Timeout, 1);
    EXPECT_TRUE(host.panel->ScheduleLabel()->text().contains("every 1 minute"));
    // Beyond the upper limit: the 1 stored before stays, and the message is the direct page's
    // timeout text.
    every->setText("31");
    EXPECT_EQ(mode.Direct.Timeout, 1);
    EXPECT_EQ(LastTrnBalloon().Text, QString::fromLatin1(TrnTexts::DirectTimeout));
    host.panel->InternetModeList()->setCurrentIndex(1);
    EXPECT_TRUE(host.panel->ScheduleLabel()->text().contains("only when Check now"))
        << "a dial-up line is not opened by itself";
}

TEST(FolderPageWindow, InputFolderWithFilesIsRefused) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath("in");
    // An empty file is enough, as the check is about the folder having files in it, not about
    // their content.
    QFile f(QDir(tmp.path()).filePath("in/x.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    S_TRANSPORT_CONNECTION_MODE mode;
    Host host(mode, false);
    QLineEdit* input = host.Find<QLineEdit>(0, 3006);
    input->setText(QDir(tmp.path()).filePath("in"));
    emit input->editingFinished();
    EXPECT_TRUE(mode.Offline.Input.isEmpty());
    EXPECT_EQ(LastTrnBalloon().Title, QString::fromLatin1(TrnTexts::FolderTitle));
    EXPECT_EQ(host.notices, 0);
    // The text is unchanged, so the second commit passes only because the folder is looked at
    // again each time the field is left.
    QFile::remove(QDir(tmp.path()).filePath("in/x.txt"));
    emit input->editingFinished();
    EXPECT_EQ(mode.Offline.Input, QDir(tmp.path()).filePath("in"));
    EXPECT_EQ(host.notices, 1);

    // Replaces the folder dialog, which would otherwise wait for a user. The path returned goes
    // straight into the record as the output folder.
    COptPageFile::BrowseForFolder = [&](QWidget*, const QString&) { return tmp.path(); };
    host.Find<QPushButton>(0, 3009)->click();
    EXPECT_EQ(mode.Offline.Output, tmp.path());
    EXPECT_EQ(host.notices, 2);
    // An empty path means cancelled, so neither record nor count changes. This also drops the
    // earlier lambda, which refers to tmp and must not outlive it.
    COptPageFile::BrowseForFolder = [](QWidget*, const QString&) { return QString(); };  // cancelled
    host.Find<QPushButton>(0, 3009)->click();
    EXPECT_EQ(mode.Offline.Output, tmp.path());
    EXPECT_EQ(host.notices, 2);
}

TEST(MapiPageWindow, ProfileSwitchesFields) {
    S_TRANSPORT_CONNECTION_MODE mode;
    // Type 0 would disable this page, and click() does nothing on a disabled button.
    mode.InetMode = 1;
    Host host(mode, false);
    EXPECT_FALSE(host.Find<QLineEdit>(3, 3032)->isEnabled());
    host.Find<QCheckBox>(3, 3031)->click();
    EXPECT_EQ(mode.MAPI.UseProfile, 1);
    EXPECT_TRUE(host.Find<QLineEdit>(3, 3032)->isEnabled());
    host.Find<QLineEdit>(3, 3011)->setText("game@example.org");
    EXPECT_EQ(mode.MAPI.Server, "game@example.org");
    EXPECT_EQ(host.notices, 2);
}

TEST(WebPageWindow, ListEditsAndProbe) {
    // Atomic because the fetcher runs on the prober's thread.
    std::atomic<int> asked{0};
    // Stands in for the network and picks the answer by address: version 0.9 leads to State 2,
    // version 1.0 to State 1 for the default point and 0 for another, and other addresses fail by
    // exception.
    COptPageWEB::SetFetcher([&](const QString& url) -> std::string {
        ++asked;
        if (url.startsWith("http://old/")) return "<root interface=\"0.9\" signature=\"o\"/>";
        if (url.startsWith("http://good/")) return "<root interface=\"1.0\" signature=\"g\"/>";
        throw std::runtime_error("connection refused");
    });
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.InetMode = 2;
    mode.TransferMode = 4;
    mode.WEB.Points["Server.1"].Server = "http://good/";
    mode.WEB.Points["Server.1"].Default = 1;
    mode.WEB.Points["Server.3"].Server = "http://old/";
    {
        // The inner scope ends the panel before the fetcher is cleared and before asked, which the
        // fetcher refers to, goes away.
        Host host(mode, false);
        auto* page = dynamic_cast<COptPageWEB*>(host.panel->Page(4));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->List()->rowCount(), 2);
        // The answer arrives from another thread, so the test waits for the version column instead
        // of reading it directly.
        ASSERT_TRUE(WaitUntil([&] { return page->List()->item(0, 2)->text() == "1.00"; }));
        EXPECT_EQ(mode.WEB.Points["Server.1"].State, 1);
        EXPECT_EQ(mode.WEB.Points["Server.3"].State, 2);
        EXPECT_EQ(host.notices, 0);  // probe results are not edits
        host.Grab("page_web_probed.png");

        // The new point takes the free number between Server.1 and Server.3. Rows are in name
        // order, so it becomes row 1 and Server.3 moves to row 2.
        page->NewServer();
        // count() is used because operator[] would create the missing entry and hide a failure.
        EXPECT_EQ(mode.WEB.Points.count("Server.2"), 1u);
        EXPECT_EQ(page->List()->rowCount(), 3);
        EXPECT_EQ(host.notices, 1);
        page->CloneRows({2});  // Server.3 -> Server.4
        EXPECT_EQ(mode.WEB.Points["Server.4"].Server, "http://old/");
        EXPECT_FALSE(page->EditCell(0, 0, "Server.2"));  // name in use
        EXPECT_TRUE(page->EditCell(1, 1, "http://good/"));
        // The new address is probed at once on the prober's thread; the row
        // shows its version when the answer is in.
        ASSERT_TRUE(WaitUntil([&] { return page->List()->item(1, 2)->text() == "1.00"; }));
        EXPECT_EQ(mode.WEB.Points["Server.2"].State, 0);  // good, not the default
        page->RemoveRows({2, 3});
        EXPECT_EQ(mode.WEB.Points.size(), 2u);
        // New, clone, address edit and removal make four: the refused rename adds none, and
        // removing two rows at once counts as one.
        EXPECT_EQ(host.notices, 4);

        QLineEdit* host3029 = host.Find<QLineEdit>(4, 3029);
        EXPECT_FALSE(host3029->isEnabled());
        host.Find<QRadioButton>(4, 3027)->click();
        EXPECT_EQ(mode.WEB.ProxyMode, 1);
        EXPECT_TRUE(host3029->isEnabled());
        EXPECT_FALSE(host.Find<QRadioButton>(4, 3028)->isEnabled());
        COptPageWEB::SetFetcher([&](const QString&) -> std::string {
            ++asked;
            return "<root interface=\"1.0\" signature=\"z\"/>";
        });
        page->RemoveAll();
        EXPECT_TRUE(mode.WEB.Points.empty());
        EXPECT_EQ(page->List()->rowCount(), 0);
    }
    // Clears the shared fetcher, whose lambda refers to the local counter.
    COptPageWEB::SetFetcher({});
}

}  // namespace

namespace {

// Widths are stored under the list's id, one key per column: "Name" for column 0 and "Point" for
// column 1. The profile must be set before the Host, as the page takes its widths from it when
// opened.
TEST(WebPageWindow, ColumnWidthsKeptInTheProfile) {
    QTemporaryDir tmp;
    auto profile = CProfile::FromFile(QDir(tmp.path()).filePath("zelk.ini"));
    profile->WriteInt("Dialog\\3005", "Point", 170);
    CProfile::SetApp(profile.get());
    {
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.InetMode = 2;
        mode.TransferMode = 4;
        Host host(mode, false);
        auto* page = dynamic_cast<COptPageWEB*>(host.panel->Page(4));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->List()->columnWidth(1), 170);
        // The width is saved as soon as it changes, while the page is still open, and the other
        // column's value is left alone.
        page->List()->setColumnWidth(0, 90);
        EXPECT_EQ(profile->GetInt("Dialog\\3005", "Name"), 90);
        EXPECT_EQ(profile->GetInt("Dialog\\3005", "Point"), 170);
    }
    // SetApp was given a bare pointer, so it is reset before profile goes out of scope.
    CProfile::SetApp(nullptr);
}

}  // namespace
