// The rules of the transport options panel and its pages, without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "transport/options/OptionsCore.h"
#include "transport/options/OptionsTexts.h"

namespace {

// Both limits belong to the range. Leading blanks, one plus sign and leading zeros are accepted,
// so "  +2000" reads as 2000 and "007" as 7, while a trailing blank, a fraction or a letter spoils
// the text. The row of twenty nines makes sure that a number too large for an int is refused and
// does not wrap into the range.
TEST(RangedNumber, AcceptsDigitsInRangeOnly) {
    struct Case {
        const char* text;
        int lo, hi;
        bool ok;
        int value;
    } cases[] = {
        {"1024", 1024, 32767, true, 1024},
        {"1023", 1024, 32767, false, 0},
        {"32767", 1024, 32767, true, 32767},
        {"32768", 1, 32767, false, 0},
        {"1", 1, 32767, true, 1},
        {"", 1, 32767, false, 0},
        {"   ", 1, 32767, false, 0},
        {"  +2000", 1024, 32767, true, 2000},
        {"20.5", 1, 30, false, 0},
        {"-5", 1, 30, false, 0},
        {"2000 ", 1024, 32767, false, 0},
        {"12a", 1, 32767, false, 0},
        {"+", 1, 30, false, 0},
        {"0", 1, 30, false, 0},
        {"99999999999999999999", 1, 32767, false, 0},
        {"007", 1, 30, true, 7},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(ParseRangedNumber(QString::fromLatin1(c.text), c.lo, c.hi, &value), c.ok) << c.text;
        // The value is compared for accepted texts only; the 0 in the refused rows is a filler and
        // promises nothing about what the parser leaves behind.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Blanks, tabs, line breaks, colons and semicolons count as separators. A name needs at least one
// other character, so ": x ;" passes because of its x while ";:" does not.
TEST(ServerName, BlankSeparatorsAloneAreEmpty) {
    const std::pair<const char*, bool> cases[] = {
        {"mail.example.org", true}, {"", false}, {" \t\r\n", false}, {";:", false}, {"  a ", true}, {": x ;", true},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(IsValidServerName(QString::fromLatin1(text)), ok) << text;
}

// The fields open up step by step: mode 0 enables none, mode 1 the host and port, and mode 2 the
// user and password as well.
TEST(ProxyFields, ModeEnablesFields) {
    const S_PROXY_ENABLE none = ProxyFieldsEnabled(0), proxy = ProxyFieldsEnabled(1), auth = ProxyFieldsEnabled(2);
    EXPECT_FALSE(none.Host || none.Port || none.User || none.Password);
    EXPECT_TRUE(proxy.Host && proxy.Port);
    EXPECT_FALSE(proxy.User || proxy.Password);
    EXPECT_TRUE(auth.Host && auth.Port && auth.User && auth.Password);
}

// --- the panel's lists ------------------------------------------------------

TEST(PanelModel, DefaultSettingsListFiveModesGameSix) {
    // One record can serve both models because the flag alone makes the difference here. Row 4
    // reads "WEB" in both lists but leads to PageWEB for the defaults and to PageWEBLocal for a
    // game.
    S_TRANSPORT_CONNECTION_MODE mode;
    CTRNOptionsModel defaults(mode, false), game(mode, true);
    EXPECT_EQ(defaults.TransferModeItems(), (QStringList{"Offline/File", "Direct", "SMTP/POP3", "MAPI", "WEB"}));
    EXPECT_EQ(game.TransferModeItems(),
              (QStringList{"Offline/File", "Direct", "SMTP/POP3", "MAPI", "WEB", "By default"}));
    EXPECT_EQ(CTRNOptionsModel::InternetModeItems(), (QStringList{"Offline", "Dialup", "Permanent"}));
    EXPECT_EQ(defaults.PageIdOf(4), PageWEB);
    EXPECT_EQ(game.PageIdOf(4), PageWEBLocal);
    EXPECT_TRUE(defaults.InetListEnabled());
    EXPECT_FALSE(game.InetListEnabled());
}

TEST(PanelModel, InitialSelections) {
    // The first three members are the input, the last two the expected rows. An unknown transfer
    // mode such as 9 falls back to row 0, whereas an unknown connection type such as 7 selects
    // nothing, which is -1. For a game, -1 is a real transfer mode and opens row 5.
    struct Case {
        bool forGame;
        int transfer, inet;
        int modeRow, inetSel;
    } cases[] = {
        {false, 2, 1, 2, 1},  {false, -1, 0, 0, 0},  // "By default" is not offered for the defaults
        {true, -1, 2, 5, -1}, {false, 9, 7, 0, -1}, {true, 4, 0, 4, -1}, {false, 4, -1, 4, -1},
    };
    for (const Case& c : cases) {
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.TransferMode = c.transfer;
        mode.InetMode = c.inet;
        CTRNOptionsModel model(mode, c.forGame);
        EXPECT_EQ(model.InitialModeRow(), c.modeRow) << c.transfer;
        // Called without the program's connection type, which the panel does pass. A game then
        // shows no selection even if its record holds a valid type, as the cases with 2 and 0
        // show.
        EXPECT_EQ(model.InitialInetSelection(), c.inetSel) << c.inet;
    }
}

TEST(PanelModel, OfflineDisablesOnlineOnlyPagesOfDefaults) {
    S_TRANSPORT_CONNECTION_MODE mode;
    CTRNOptionsModel defaults(mode, false), game(mode, true);
    for (int row = 0; row < 6; ++row) {
        // Row 0 works on files and row 5 only refers to the defaults, so neither needs a
        // connection. The same offline choice leaves a game's pages enabled.
        const bool offlineUsable = row == 0 || row == 5;
        EXPECT_EQ(defaults.PageEnabled(row, 0), offlineUsable) << row;
        EXPECT_TRUE(defaults.PageEnabled(row, 1)) << row;
        EXPECT_TRUE(defaults.PageEnabled(row, 2)) << row;
        EXPECT_TRUE(game.PageEnabled(row, 0)) << row;
    }
}

TEST(PanelModel, SelectionsWriteIntoTheRecord) {
    S_TRANSPORT_CONNECTION_MODE mode;
    CTRNOptionsModel model(mode, true);
    // Row 5, "By default", is stored as -1 and not as its row number; row 4 below is stored
    // unchanged as 4.
    model.SelectMode(5);
    EXPECT_EQ(mode.TransferMode, -1);
    model.SelectMode(4);
    EXPECT_EQ(mode.TransferMode, 4);
    // The model stores the connection type even for a game. Keeping a game's own value is the
    // panel's task, which skips this call when it edits one game.
    model.SelectInetMode(2);
    EXPECT_EQ(mode.InetMode, 2);
    model.SelectInetMode(-1);  // no selection stores nothing
    EXPECT_EQ(mode.InetMode, 2);
}

// --- direct page --------------------------------------------------------------

S_DIRECT_FORM GoodDirect() {
    // Passes every rule, so that a case fails only through what it changes. ProxyMode keeps its
    // initial value, which has to mean no proxy for the case that ignores broken proxy fields.
    S_DIRECT_FORM f;
    f.Server = "game.example.org";
    f.Port = "3666";
    f.Timeout = "3";
    f.ProxyServer = "proxy.local";
    f.ProxyPort = "1080";
    return f;
}

// Check reports just the first broken rule, so the order of the rules is part of what is tested: a
// bad port or proxy port is reported ahead of a missing server. Each failure must also name the
// control that holds the bad value.
TEST(DirectPage, RulesInOrderWithMessages) {
    // A null text marks a form that must pass; the control number is then not looked at.
    struct Case {
        const char* name;
        std::function<void(S_DIRECT_FORM&)> change;
        int control;
        const char* text;
    } cases[] = {
        {"good", [](S_DIRECT_FORM&) {}, 0, nullptr},
        {"low port", [](S_DIRECT_FORM& f) { f.Port = "1023"; }, 3012, TrnTexts::DirectPort},
        {"decimal port", [](S_DIRECT_FORM& f) { f.Port = "2000.0"; }, 3012, TrnTexts::DirectPort},
        {"empty port wins over server",
         [](S_DIRECT_FORM& f) {
             // Two rules are broken at once here, and only the port may be reported.
             f.Port = "";
             f.Server = "";
         },
         3012, TrnTexts::DirectPort},
        {"empty server", [](S_DIRECT_FORM& f) { f.Server = " ; "; }, 3011, TrnTexts::DirectServer},
        {"timeout 31", [](S_DIRECT_FORM& f) { f.Timeout = "31"; }, 3035, TrnTexts::DirectTimeout},
        {"timeout 0", [](S_DIRECT_FORM& f) { f.Timeout = "0"; }, 3035, TrnTexts::DirectTimeout},
        {"no proxy ignores proxy fields",
         [](S_DIRECT_FORM& f) {
             // Both values would fail with a proxy switched on, since 1 lies below 1024 and the
             // host is empty.
             f.ProxyPort = "1";
             f.ProxyServer = "";
         },
         0, nullptr},
        {"port above the signed 16-bit range", [](S_DIRECT_FORM& f) { f.Port = "47666"; }, 0, nullptr},
        {"highest port", [](S_DIRECT_FORM& f) { f.Port = "65535"; }, 0, nullptr},
        {"port beyond 16 bits", [](S_DIRECT_FORM& f) { f.Port = "65536"; }, 3012, TrnTexts::DirectPort},
        {"proxy port",
         [](S_DIRECT_FORM& f) {
             // The proxy rules apply only from mode 1 on, so the mode has to be set along with the
             // bad port; 80 lies below the lower limit of 1024.
             f.ProxyMode = 1;
             f.ProxyPort = "80";
         },
         3030, TrnTexts::DirectProxyPort},
        {"proxy port beyond 16 bits",
         [](S_DIRECT_FORM& f) {
             f.ProxyMode = 1;
             f.ProxyPort = "65536";
         },
         3030, TrnTexts::DirectProxyPort},
        {"proxy host",
         [](S_DIRECT_FORM& f) {
             f.ProxyMode = 2;
             f.ProxyServer = "";
         },
         3029, TrnTexts::DirectProxyServer},
        {"proxy port before server",
         [](S_DIRECT_FORM& f) {
             f.ProxyMode = 1;
             f.ProxyPort = "";
             f.Server = "";
         },
         3030, TrnTexts::DirectProxyPort},
    };
    for (const Case& c : cases) {
        // A fresh form for each case keeps one change from leaking into the next.
        S_DIRECT_FORM f = GoodDirect();
        c.change(f);
        const auto failure = CDirectPageCore::Check(f);
        if (!c.text) {
            EXPECT_FALSE(failure) << c.name;
            continue;
        }
        // ASSERT leaves the test at once, which keeps the lines below from reading a failure that
        // is not there.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->ControlId, c.control) << c.name;
        EXPECT_EQ(failure->Text, QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(failure->Title, QString::fromLatin1(TrnTexts::DirectTitle));
    }
}

// Commit returns the broken rule, or nothing when the form was accepted, so EXPECT_FALSE stands
// for success here. The modified flag tells separately whether anything has to be announced.
TEST(DirectPage, CommitStoresWhatChangedOnceEveryRuleHolds) {
    S_TRANSPORT_DIRECT rec;
    rec.Server = "old";
    CDirectPageCore core(rec);
    S_DIRECT_FORM f = core.Form();
    EXPECT_EQ(f.Port, "3666");
    f.Server = "new.example.org";
    f.Port = "4000";
    bool modified = false;
    // Port is named as the edited control, yet the new server name is stored as well: an accepted
    // commit takes over the other changed fields too.
    EXPECT_FALSE(core.Commit(f, CDirectPageCore::Port, &modified));
    EXPECT_TRUE(modified);
    EXPECT_EQ(rec.Port, 4000);
    EXPECT_EQ(rec.Server, "new.example.org");
    // The flag is still true from the commit above, so Commit itself has to clear it when the form
    // matches the record.
    EXPECT_FALSE(core.Commit(f, CDirectPageCore::Server, &modified));
    EXPECT_FALSE(modified);  // unchanged: no second notice

    // A user name typed while the port is broken is kept once the port is mended.
    f.Port = "80";
    // The user name has no fault of its own. It is held back because the port in the same form,
    // 80, breaks its rule, and it stays in the form until a later commit passes.
    f.ProxyUser = "joe";
    EXPECT_TRUE(core.Commit(f, CDirectPageCore::ProxyUser, &modified));
    EXPECT_TRUE(rec.ProxyUser.isEmpty());
    f.Port = "4001";
    EXPECT_FALSE(core.Commit(f, CDirectPageCore::Port, &modified));
    EXPECT_EQ(rec.ProxyUser, "joe");
    EXPECT_EQ(rec.Port, 4001);

    f.Port = "99";
    EXPECT_TRUE(core.Commit(f, CDirectPageCore::Port, &modified));
    EXPECT_FALSE(modified);
    EXPECT_EQ(rec.Port, 4001);  // a broken rule never reaches the record
}

// The proxy mode bypasses Commit and its rules: SetProxyMode writes the record directly and
// returns true only if the stored value changed.
TEST(DirectPage, ProxyModeNotifiesOnlyOnChange) {
    S_TRANSPORT_DIRECT rec;
    rec.ProxyMode = 2;
    CDirectPageCore core(rec);
    EXPECT_EQ(core.Form().ProxyMode, 2);
    EXPECT_FALSE(core.SetProxyMode(2));
    EXPECT_TRUE(core.SetProxyMode(0));
    EXPECT_EQ(rec.ProxyMode, 0);
}

// --- mail page ----------------------------------------------------------------

S_MAIL_FORM GoodMail() {
    // Only the two server names need filling in; the initial values of the other fields already
    // satisfy the mail rules.
    S_TRANSPORT_STMPPOP3 rec;
    rec.SMTPServer = "smtp.local";
    rec.POP3Server = "pop.local";
    return CMailPageCore(rec).Form();
}

// Mail ports may start at 1, unlike those of the direct page, so 1 and 65535 both pass while 0 and
// 65536 fail. With both servers missing, the SMTP one is reported first.
TEST(MailPage, RulesInOrderWithMessages) {
    struct Case {
        std::function<void(S_MAIL_FORM&)> change;
        int control;
        const char* text;
    } cases[] = {
        {[](S_MAIL_FORM& f) {
             f.SMTPPort = "1";
             f.POP3Port = "65535";
         },
         0, nullptr},
        {[](S_MAIL_FORM& f) { f.SMTPPort = "40025"; }, 0, nullptr},
        {[](S_MAIL_FORM& f) { f.SMTPPort = "65536"; }, 3025, TrnTexts::MailSmtpPort},
        {[](S_MAIL_FORM& f) { f.POP3Port = "65536"; }, 3015, TrnTexts::MailPop3Port},
        {[](S_MAIL_FORM& f) { f.POP3Port = "0"; }, 3015, TrnTexts::MailPop3Port},
        {[](S_MAIL_FORM& f) {
             f.SMTPServer = "";
             f.POP3Server = "";
         },
         3024, TrnTexts::MailSmtpServer},
        {[](S_MAIL_FORM& f) { f.POP3Server = "\t"; }, 3014, TrnTexts::MailPop3Server},
    };
    for (const Case& c : cases) {
        S_MAIL_FORM f = GoodMail();
        c.change(f);
        const auto failure = CMailPageCore::Check(f);
        // As in the direct page's table, a null text means that the form must pass.
        if (!c.text) {
            EXPECT_FALSE(failure);
            continue;
        }
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->ControlId, c.control);
        EXPECT_EQ(failure->Text, QString::fromLatin1(c.text));
        EXPECT_EQ(failure->Title, QString::fromLatin1(TrnTexts::MailTitle));
    }
}

// Follows one form through several commits. A broken port blocks the whole form, and the next
// commit that passes stores everything typed in the meantime, whichever control it names.
TEST(MailPage, PlainFieldKeepsLastGoodValueWhileAPortIsBroken) {
    S_TRANSPORT_STMPPOP3 rec;
    rec.SMTPServer = "smtp.local";
    rec.POP3Server = "pop.local";
    rec.From = "me@old";
    CMailPageCore core(rec);
    S_MAIL_FORM f = core.Form();
    f.SMTPPort = "70000";
    f.From = "me@new";
    bool modified = false;
    // From is the edited field, but the failure below names the SMTP port, because 70000 is what
    // breaks a rule. The flag comes back true although the record stays as it was.
    const auto failure = core.Commit(f, CMailPageCore::From, &modified);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ControlId, CMailPageCore::SMTPPort);
    EXPECT_TRUE(modified);  // the plain commit announces itself regardless
    EXPECT_EQ(rec.From, "me@old");
    EXPECT_EQ(rec.SMTPPort, 25);

    f.SMTPPort = "587";
    // Again only From is named, yet the mended port 587 is stored along with it.
    EXPECT_FALSE(core.Commit(f, CMailPageCore::From, &modified));
    EXPECT_EQ(rec.From, "me@new");
    EXPECT_EQ(rec.SMTPPort, 587);
    EXPECT_FALSE(core.Commit(f, CMailPageCore::SMTPPort, &modified));
    EXPECT_FALSE(modified);  // nothing new

    // What was typed while a rule was broken reaches the record with the mend.
    f.SMTPPort = "0";
    EXPECT_TRUE(core.Commit(f, CMailPageCore::SMTPPort, &modified));
    f.To = "game@server";
    // The port is still "0" in the same form, so this commit is refused too and the address waits
    // in the form.
    EXPECT_TRUE(core.Commit(f, CMailPageCore::To, &modified));
    EXPECT_TRUE(rec.To.isEmpty());
    f.SMTPPort = "25";
    // Naming the port is enough to bring the waiting address into the record, and the flag reports
    // that change.
    EXPECT_FALSE(core.Commit(f, CMailPageCore::SMTPPort, &modified));
    EXPECT_TRUE(modified);
    EXPECT_EQ(rec.To, "game@server");
    EXPECT_EQ(rec.CodePage, 0);
}

// The record stores a row of a longer code page table, while the list offers just five of those
// rows. Rows 0, 2, 7, 9 and 10 become items 0 to 4, and a row that is not offered gives -1.
TEST(MailPage, CodePageList) {
    EXPECT_EQ(CMailPageCore::CodePageItems(), (QStringList{"Windows", "Unix", "DOS", "MacOS", "ISO"}));
    const std::pair<int, int> rowItem[] = {{0, 0},  {1, -1},  {2, 1},   {7, 2},  {9, 3},
                                           {10, 4}, {13, -1}, {15, -1}, {-1, -1}};
    for (const auto& [row, item] : rowItem) EXPECT_EQ(CMailPageCore::ItemOfRow(row), item) << row;
    EXPECT_EQ(CMailPageCore::RowOfItem(2), 7);
    // The items end at 4, so 5 has no row.
    EXPECT_EQ(CMailPageCore::RowOfItem(5), -1);

    // A stored row that the list does not offer, such as 1, 14 or 99, is reset to 0 in the record
    // and reported as a change. Offered rows stay untouched: 10 selects item 4 and remains 10.
    // This is the kind of repair the panel announces even while it is opening.
    struct Case {
        int stored, item, after;
        bool modified;
    } cases[] = {{1, 0, 0, true}, {2, 1, 2, false}, {14, 0, 0, true}, {99, 0, 0, true}, {10, 4, 10, false}};
    for (const Case& c : cases) {
        S_TRANSPORT_STMPPOP3 rec;
        rec.CodePage = c.stored;
        CMailPageCore core(rec);
        bool modified = false;
        EXPECT_EQ(core.InitialCodePageItem(&modified), c.item) << c.stored;
        EXPECT_EQ(modified, c.modified) << c.stored;
        EXPECT_EQ(rec.CodePage, c.after) << c.stored;
    }
    S_TRANSPORT_STMPPOP3 rec;
    CMailPageCore core(rec);
    // The item is translated back before it is stored, so item 3 arrives in the record as row 9.
    core.SelectCodePageItem(3);
    EXPECT_EQ(rec.CodePage, 9);
}

// --- folder page --------------------------------------------------------------

class FolderPage : public ::testing::Test {
protected:
    // Runs before each folder test and builds a small tree. The subfolder in "in" is deliberate:
    // that folder still has to pass as an empty input folder, so only "full", which holds a file,
    // breaks the rule.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        QDir root(tmp.path());
        root.mkpath("in/sub");
        root.mkpath("out");
        root.mkpath("full");
        QFile file(root.filePath("full/turn.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Only joins the names and checks nothing, so it can also give the path of a folder that does
    // not exist.
    QString Path(const char* name) const { return QDir(tmp.path()).filePath(QString::fromLatin1(name)); }
    // Deletes the whole tree when the fixture goes away, so each test starts with folders of its
    // own.
    QTemporaryDir tmp;
};

TEST_F(FolderPage, RulesWithMessages) {
    // Control 3006 is the input folder and 3007 the output folder. Two empty paths are accepted.
    // The upper-case copy of "in" must be reported as the same folder, so the comparison ignores
    // case and, where file names are case-sensitive, has to come before the test that the output
    // folder exists.
    struct Case {
        QString input, output;
        int control;
        QString text;
    } cases[] = {
        {Path("in"), Path("out"), 0, {}},
        {{}, {}, 0, {}},
        {Path("full"), Path("out"), 3006, QStringLiteral("The folder \"%1\" is not empty.").arg(Path("full"))},
        {Path("none"), Path("out"), 3006,
         QStringLiteral("The folder \"%1\" is not exist or you have no access rights to use it.").arg(Path("none"))},
        {Path("in"), Path("in").toUpper(), 3007, QString::fromLatin1(TrnTexts::FolderSame)},
        {Path("in"), Path("gone"), 3007,
         QStringLiteral("The folder \"%1\" is not exist or you have no access rights to use it.").arg(Path("gone"))},
        {{}, Path("full"), 0, {}},  // the output folder may hold files
    };
    for (const Case& c : cases) {
        const auto failure = CFolderPageCore::Check(c.input, c.output);
        // An empty text marks folders that must be accepted.
        if (c.text.isEmpty()) {
            EXPECT_FALSE(failure) << c.input.toStdString();
            continue;
        }
        ASSERT_TRUE(failure) << c.input.toStdString();
        EXPECT_EQ(failure->ControlId, c.control);
        EXPECT_EQ(failure->Text, c.text);
        EXPECT_EQ(failure->Title, QString::fromLatin1(TrnTexts::FolderTitle));
    }
}

// Unlike the direct and mail pages, an accepted commit here stores just the control it names,
// although both paths are passed in each time.
TEST_F(FolderPage, CommitStoresTheControlOnlyWhenRulesHold) {
    S_TRANSPORT_OFFLINE rec;
    CFolderPageCore core(rec);
    bool modified = false;
    // The input folder holds a file, so the commit is refused, the flag stays false and the record
    // stays empty.
    EXPECT_TRUE(core.Commit(Path("full"), {}, 1, CFolderPageCore::Input, &modified));
    EXPECT_FALSE(modified);
    EXPECT_TRUE(rec.Input.isEmpty());
    EXPECT_FALSE(core.Commit(Path("in"), Path("out"), 0, CFolderPageCore::Input, &modified));
    EXPECT_TRUE(modified);
    EXPECT_EQ(rec.Input, Path("in"));
    // The output path was valid and was passed in, but Input was the named control, so Output is
    // left alone.
    EXPECT_TRUE(rec.Output.isEmpty());
    EXPECT_FALSE(core.Commit(Path("in"), Path("out"), 0, CFolderPageCore::Tracking, &modified));
    EXPECT_EQ(rec.Tracking, 0);
}

// --- access points ------------------------------------------------------------

AccessPoints Points(std::initializer_list<const char*> names) {
    // Entries get their initial values only, with no URL set by this helper. The names are the
    // keys, so a name given twice would make one entry.
    AccessPoints p;
    for (const char* n : names) p[QString::fromLatin1(n)] = S_WEB_ACCESSPOINT{};
    return p;
}

TEST(AccessPointNames, NewAndCloneTakeTheFirstFreeName) {
    // Numbering starts at 1 and takes the first gap: with 1 and 3 in use, the next name is
    // "Server.2".
    EXPECT_EQ(AccessPointEdit::NewServerName(Points({})), "Server.1");
    EXPECT_EQ(AccessPointEdit::NewServerName(Points({"Server.1", "Server.3"})), "Server.2");
    // A clone counts up from the number at the end of its source name until a name is free:
    // "Server.3" tries 4, which is taken, and gets 5. The digits count as one number, so "Main9"
    // becomes "Main10", and a name without digits gets a 1.
    const struct {
        std::initializer_list<const char*> names;
        const char* source;
        const char* clone;
    } cases[] = {
        {{"Server.3", "Server.4"}, "Server.3", "Server.5"},
        {{"Alpha"}, "Alpha", "Alpha1"},
        {{"Main9"}, "Main9", "Main10"},
        {{"42"}, "42", "43"},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessPointEdit::CloneName(Points(c.names), c.source), c.clone) << c.source;
}

TEST(AccessPointEdits, CloneRemoveRenameDefault) {
    AccessPoints p = Points({"Alpha", "Server.3"});
    p["Server.3"].Server = "http://a/";
    p["Server.3"].Version = 1.5f;
    p["Server.3"].State = 0;
    p["Server.3"].Default = 1;
    // The new names come back in the order of the sources given. A clone copies the URL and the
    // version, but its state starts at 3 again and it is not the default, even though its source
    // was.
    EXPECT_EQ(AccessPointEdit::Clone(p, {"Server.3", "Alpha"}), (QStringList{"Server.4", "Alpha1"}));
    EXPECT_EQ(p["Server.4"].Server, "http://a/");
    EXPECT_EQ(p["Server.4"].Version, 1.5f);
    EXPECT_EQ(p["Server.4"].State, 3);
    EXPECT_EQ(p["Server.4"].Default, 0);

    // Renaming to the same name, to a name in use or to an empty name is refused, so no entry can
    // be overwritten or lose its name.
    EXPECT_FALSE(AccessPointEdit::Rename(p, "Alpha", "Alpha"));
    EXPECT_FALSE(AccessPointEdit::Rename(p, "Alpha", "Server.4"));
    EXPECT_FALSE(AccessPointEdit::Rename(p, "Alpha", ""));
    EXPECT_TRUE(AccessPointEdit::Rename(p, "Server.3", "Main"));
    // Asked with count because p["Server.3"] would create the missing entry.
    EXPECT_EQ(p.count("Server.3"), 0u);
    EXPECT_EQ(p["Main"].Default, 1);
    EXPECT_EQ(p["Main"].State, 0);

    // Moves the default mark to one entry and also sets the states back to 3: "Main" had state 0
    // until now.
    AccessPointEdit::SetDefault(p, "Alpha");
    for (const auto& [name, point] : p) {
        EXPECT_EQ(point.State, 3);
        EXPECT_EQ(point.Default, name == "Alpha" ? 1 : 0);
    }
    AccessPointEdit::Remove(p, {"Alpha", "Main"});
    EXPECT_EQ(p.size(), 2u);
    AccessPointEdit::SetUrl(p, "Alpha1", "http://b/");
    EXPECT_EQ(p["Alpha1"].Server, "http://b/");
}

// The smallest answer the probe can read: the version is in the interface attribute of the root
// element, and the signature tells servers apart.
std::string VersionXml(const char* version, const char* signature) {
    return std::string("<?xml version=\"1.0\"?><root interface=\"") + version + "\" signature=\"" + signature + "\"/>";
}

// One pass over nine entries, each standing for a different outcome. State 3 means not checked
// yet, 0 valid, 1 valid and default, and 2 invalid.
TEST(AccessPointProbe, StatesFromAnswers) {
    AccessPoints p;
    const auto add = [&](const char* name, const char* url, int state = 3, int def = 0) {
        S_WEB_ACCESSPOINT a;
        a.Server = url;
        a.State = state;
        a.Default = def;
        p[name] = a;
    };
    add("A", "http://a/");
    add("B", "http://b/", 3, 1);
    add("C", "http://c/");      // same signature as A: invalid
    add("D", "http://d/");      // version 0.9
    add("E", "http://e/", 0);   // valid already: not asked
    add("F", "");               // no URL: not asked
    add("G", "http://dead/");   // fails: marked invalid, others still checked
    add("H", "http://h/");      // not XML
    add("I", "http://i/?x=1");  // query kept
    // The keys are the exact addresses the probe must build: "?get=version" is appended, or
    // "&get=version" if the URL already has a query, as with I.
    std::map<std::string, std::string> answers = {
        {"http://a/?get=version", VersionXml("1.0", "s-a")},     {"http://b/?get=version", VersionXml("2.5", "s-b")},
        {"http://c/?get=version", VersionXml("1.2", "s-a")},     {"http://d/?get=version", VersionXml("0.9", "s-d")},
        {"http://e/?get=version", VersionXml("1.0", "s-i")},     {"http://h/?get=version", "hello"},
        {"http://i/?x=1&get=version", VersionXml("1.1", "s-i")},
    };
    QStringList asked, log;
    const AccessPoints probed = ProbeAccessPoints(
        p,
        [&](const QString& url) {
            asked << url;
            auto it = answers.find(url.toStdString());
            // An address without an answer acts as a failed connection. The probe has to catch
            // this, mark the entry and go on with the next.
            if (it == answers.end()) throw std::runtime_error("connection refused");
            return it->second;
        },
        [&](const QString& line) { log << line; });
    const std::map<QString, int> expected = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 2}, {"E", 0},
                                             {"F", 3}, {"G", 2}, {"H", 2}, {"I", 0}};
    for (const auto& [name, state] : expected) EXPECT_EQ(probed.at(name).State, state) << name.toStdString();
    EXPECT_FLOAT_EQ(probed.at("B").Version, 2.5f);
    // The version is recorded even though 0.9 is too low and D is marked invalid.
    EXPECT_FLOAT_EQ(probed.at("D").Version, 0.9f);
    // The table does hold an answer for E, so its state alone would not show a needless request.
    EXPECT_FALSE(asked.contains("http://e/?get=version"));
    // Four entries end as invalid but only two lines are logged, so not every refusal writes one.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("! "));
    EXPECT_TRUE(log[0].endsWith("\n"));
}

// A probe works on a copy while the record may be edited further. Its results are taken over only
// where both the name and the URL are still the same.
TEST(AccessPointProbe, ResultsReachOnlyUnchangedEntries) {
    AccessPoints record = Points({"Kept", "Moved", "Renamed"});
    for (auto& [n, a] : record) a.Server = "http://x/" + n;
    AccessPoints probed = record;
    for (auto& [n, a] : probed) {
        a.State = 0;
        a.Version = 1.0f;
    }
    // From here on the record differs from the copy that was probed: one entry has a new URL and
    // another a new name.
    record["Moved"].Server = "http://elsewhere/";
    AccessPointEdit::Rename(record, "Renamed", "New");
    ApplyProbeResults(record, probed);
    EXPECT_EQ(record["Kept"].State, 0);
    EXPECT_EQ(record["Moved"].State, 3);
    EXPECT_EQ(record["New"].State, 3);
    // The old name is still in the probed copy, but applying the results must not bring it back
    // into the record.
    EXPECT_EQ(record.count("Renamed"), 0u);
}

}  // namespace
