// Composing outgoing messages into a mail folder and turning them into the
// server's mail commands for the transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/mail/GameMailOut.h"
#include "client/mail/MailCompose.h"
#include "client/mail/MailSendCore.h"
#include "client/mail/tests/MailTestSupport.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {
QString Name(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }
}  // namespace

// ---- composing ------------------------------------------------------------------------------------------

class MailCompose : public CMailFolderFixture {
protected:
    // Game Gal and turn 12 are fixed for these tests; the turn shows up as "012" in the file
    // names, followed by a three-digit counter.
    CMailComposer Composer(const QString& race = QStringLiteral("Alpha")) {
        return CMailComposer(m_index, m_mail, QStringLiteral("Gal"), race, 12);
    }
};

TEST_F(MailCompose, NewMessagesGetFreshFilesAndNewEntriesInAFolderWithoutIndex) {
    CMailComposer composer = Composer();
    const QString wall1 = composer.NewWall(), wall2 = composer.NewWall();
    const QString prv = composer.NewPrivate("Gal", "Beta", false);
    const QString anon = composer.NewPrivate("Other", "Zed", true);
    // The counter belongs to the name before it: the second wall message gets 001, while each
    // private message, with another prefix, starts at 000. Walls are named after the sending race,
    // private messages after the game and race they go to.
    EXPECT_EQ(Name(wall1), "Alpha-out-012000.wal");
    EXPECT_EQ(Name(wall2), "Alpha-out-012001.wal");
    EXPECT_EQ(Name(prv), "Gal-out-Beta012000.prv");
    EXPECT_EQ(Name(anon), "Other-out-Zed012000.prv");
    EXPECT_THAT(Entries(),
                ElementsAre("file=Alpha-out-012000.wal,type=wall,turn=12,from_race=Alpha,from_game=Gal,status=new",
                            "file=Alpha-out-012001.wal,type=wall,turn=12,from_race=Alpha,from_game=Gal,status=new",
                            "file=Gal-out-Beta012000.prv,type=private,turn=12,from_race=Alpha,from_game=Gal,"
                            "to_race=Beta,to_game=Gal,status=new,mode=normal",
                            "file=Other-out-Zed012000.prv,type=private,turn=12,from_race=Alpha,from_game=Gal,"
                            "to_race=Zed,to_game=Other,status=new,mode=anonymously"));
    EXPECT_TRUE(QFile::exists(wall1));
}

TEST_F(MailCompose, NamesFromOtherPlayersNeverLeadOutOfTheFolder) {
    // "?" and "*" are dropped from the race name, which gives plain "Alpha".
    CMailComposer composer = Composer(QStringLiteral("Al?ph*a"));
    EXPECT_EQ(Name(composer.NewWall()), "Alpha-out-012000.wal");
    // Slashes become "_" and the leading dots go: "../../etc" turns into "_.._etc" and "a/b" into
    // "a_b". Without a slash the dots left in the middle lead to no other folder.
    const QString prv = composer.NewPrivate("../../etc", "a/b", false);
    EXPECT_EQ(Name(prv), "_.._etc-out-a_b012000.prv");
    EXPECT_TRUE(prv.startsWith(m_mail));
    EXPECT_TRUE(QFile::exists(prv));
}

TEST_F(MailCompose, ADamagedIndexIsKeptAndNoMessageIsMade) {
    WriteFile(m_mail + "index.xml", "<root><message file=");
    EXPECT_TRUE(Composer().NewWall().isEmpty());
    EXPECT_EQ(ReadFile(m_mail + "index.xml"), "<root><message file=");
    // A message file made without an entry in the index would show up in this listing.
    EXPECT_EQ(QDir(m_mail).entryList(QDir::Files), QStringList{"index.xml"});
}

TEST_F(MailCompose, RepliesGoToTheAuthorAndQuoteTheTextWithoutServerHeaders) {
    WriteIndex("", Msg("Zorg012001.prv", "normal", "type=\"private\" from_race=\"Zorg\" from_game=\"Far\"") +
                       Msg("Zorg012002.wal", "normal", "type=\"wall\" from_race=\"Zorg\" from_game=\"Gal\"") +
                       Msg("Kri012003.hyp", "normal", "type=\"hypercast\" from_race=\"Kri\""));
    // Holds two lines starting with ">#mail", one at the top and one inside the text, and the
    // server's title line. All three have to vanish from the quoted text.
    WriteFile(m_mail + "Zorg012001.prv",
              ">#mail Far Zorg Gal \r\n\tGal turn 12 Private message for Alpha from Zorg (Far) \r\n\r\nHi\r\n"
              ">#mail inner\r\nBye");
    WriteFile(m_mail + "Zorg012002.wal", "Zorg has written message on vorlax wall.\r\n\r\nWar!\r\n");
    CMailComposer composer = Composer();

    S_REPLYSOURCE prv;
    const QString reply = composer.Reply(m_mail + "Zorg012001.prv", 2, prv);
    EXPECT_EQ(Name(reply), "Far-out-Zorg012000.prv");
    EXPECT_EQ(prv.toRace, "Zorg");
    EXPECT_EQ(prv.toGame, "Far");
    // The blank line after the title stays, and the last line gains the line end it lacked. Both
    // quotes are made from this text, one with ">" before each line and one with the first three
    // letters of the race as well.
    EXPECT_EQ(prv.source, "\r\nHi\r\nBye\r\n");
    EXPECT_EQ(prv.quote, ">\r\n>Hi\r\n>Bye\r\n");
    EXPECT_EQ(prv.iquote, "Zor>\r\nZor>Hi\r\nZor>Bye\r\n");

    // The wall reply goes back to the wall, so its name carries the game and no recipient race.
    // The title line "Zorg has written message" is left out of the quote.
    S_REPLYSOURCE wall;
    EXPECT_EQ(Name(composer.Reply(m_mail + "Zorg012002.wal", 3, wall)), "Gal-out-012000.wal");
    EXPECT_EQ(wall.quote, ">\r\n>War!\r\n");
    S_REPLYSOURCE none;
    // A hypercast and a file without an index entry give no reply; the entry count of five below,
    // three received and two replies, shows that neither added one.
    EXPECT_TRUE(composer.Reply(m_mail + "Kri012003.hyp", 2, none).isEmpty());
    EXPECT_TRUE(composer.Reply(m_mail + "missing.prv", 2, none).isEmpty());

    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3],
              "file=Far-out-Zorg012000.prv,type=private,to_race=Zorg,to_game=Far,turn=12,from_race=Alpha,"
              "from_game=Gal,status=new,mode=normal");
    EXPECT_EQ(entries[4],
              "file=Gal-out-012000.wal,type=wall,turn=12,from_race=Alpha,from_game=Gal,status=new,mode=normal");
}

TEST_F(MailCompose, AHypercastToSeveralPlanetsIsAMulticastWithOneRecipientElementEach) {
    S_HYPERCASTMAIL one{"Home", 4, {{"Far", 9}}};
    S_HYPERCASTMAIL three{"Home", 4, {{"A", 7}, {"B", 8}, {"#9", 9}}};
    CMailComposer composer = Composer();
    EXPECT_EQ(Name(composer.NewHypercast(one)), "Gal-out-Alpha012000.hyp");
    EXPECT_EQ(Name(composer.NewHypercast(three)), "Gal-out-Alpha012001.hyp");
    EXPECT_TRUE(composer.NewHypercast(S_HYPERCASTMAIL{"Home", 4, {}}).isEmpty());
    // With three recipients the type changes to multicast, the joined lists "A,B,#9" and "7,8,9"
    // go into the attributes, and each planet also gets its own "to" element.
    EXPECT_THAT(Entries(),
                ElementsAre("file=Gal-out-Alpha012000.hyp,type=hypercast,turn=12,from_race=Alpha,from_game=Gal,"
                            "from_planet=Home,from_planet_num=4,to_game=Gal,to_planet=Far,to_planet_num=9,status=new,"
                            "mode=normal;to:Far",
                            "file=Gal-out-Alpha012001.hyp,type=multicast,turn=12,from_race=Alpha,from_game=Gal,"
                            "from_planet=Home,from_planet_num=4,to_game=Gal,to_planet=A,B,#9,to_planet_num=7,8,9,"
                            "status=new,mode=normal;to:A;to:B;to:#9"));
}

TEST(MailTemplateExpansion, FieldsPercentSignsAndUnclosedFields) {
    // A double percent sign is read by position: outside a field it is a plain "%", but in
    // "%a%%b%" the first of the two closes a and the second opens b. A field that is not closed
    // takes the rest of the text with it, so "keep %tail" becomes "keep ".
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"plain", "plain"},   {"100%% sure", "100% sure"}, {"Dear %to%,", "Dear [to],"},
        {"%a%%b%", "[a][b]"}, {"keep %tail", "keep "},     {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMailComposer::ExpandTemplate(c.text, [](const QString& e) { return "[" + e + "]"; }), c.expanded)
            << c.text;
}

TEST(MailTemplateExpansion, TheGamesScriptSeesTheMessagesVariables) {
    QTemporaryDir temp;
    CFakeHost host(temp.path());
    CZELKDoc doc(host);
    MailVariables vars = CMailComposer::BaseVariables("Alpha", "Gal");
    vars["to"] = "Beta";
    // Fields are expressions, not just names: %2+3% gives 5. The one that does not parse gives
    // nothing, which is why the result ends in a blank.
    EXPECT_EQ(GAMEMAIL::Expand(doc, "From %from% (%from_game%) to %to%: %2+3% %no such(%", vars),
              "From Alpha (Gal) to Beta: 5 ");
    EXPECT_EQ(vars["line"].size(), 79);
}

TEST(MailText, WrittenInTheMailsCodePageAndReadBack) {
    QTemporaryDir temp;
    const QString path = temp.path() + "/m.prv";
    ASSERT_TRUE(CMailComposer::WriteMessageText(path, QString::fromUtf8("Привет\r\n")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are compared because a round trip alone would pass with any encoding that
    // reads what it wrote. The six Cyrillic letters take one byte each, where UTF-8 would need
    // two.
    EXPECT_EQ(f.readAll(), QByteArray("\x8f\xe0\xa8\xa2\xa5\xe2\r\n"));
    EXPECT_EQ(CMailComposer::ReadMessageText(path), QString::fromUtf8("Привет\r\n"));
}

// ---- sending --------------------------------------------------------------------------------------------

class MailSend : public CMailFolderFixture {
protected:
    struct Queued {
        QString race, password, text, file;
        int flag;
    };
    // options is copied when Game() runs, so a test has to set it before building the sender.
    // refuse is read inside the queue call through the captured this, so it can change afterwards.
    S_MAILGAME Game() {
        S_MAILGAME g;
        g.game = "Gal";
        g.mailRoot = m_mail;
        g.races = {"Alpha", "Beta", "Old_RIP"};
        g.options = options;
        // Alpha alone has a password; the empty one has to stop a message from Beta.
        g.password = [](const QString& race) { return race == "Alpha" ? QString("Alpha_pw") : QString(); };
        g.queue = [this](const QString& race, const QString& pw, const QString& text, const QString& file, int flag) {
            if (refuse) return false;
            queued.push_back({race, pw, text, file, flag});
            return true;
        };
        return g;
    }
    void Message(const QString& file, const std::string& status, const std::string& attrs, const QByteArray& text,
                 const QString& folder = {}) {
        // Entries are collected per folder and the index is rewritten whole with each message. A
        // message added after sending would therefore put the earlier ones back to the status they
        // were made with.
        m_entries[folder] += Msg(file.toStdString(), status, attrs);
        WriteIndex(folder, m_entries[folder]);
        WriteFile(m_mail + folder + file, text);
    }
    std::map<QString, std::string> m_entries;
    std::vector<Queued> queued;
    uint32_t options = 0;
    bool refuse = false;
};

TEST_F(MailSend, EachKindBecomesItsServerCommand) {
    const std::string from = "from_race=\"Alpha\" from_game=\"Gal\" ";
    Message("p.prv", "new", from + "type=\"private\" to_race=\"Beta\" to_game=\"Gal\" mode=\"normal\"", "Hi\nthere");
    Message("a.prv", "new", from + "type=\"private\" to_race=\"Zed\" to_game=\"Far\" mode=\"anonymously\"", "Psst");
    Message("w.wal", "new", from + "type=\"wall\"", "To all\r\n");
    Message("h.hyp", "new", from + "type=\"hypercast\" from_planet_num=\"4\" to_planet_num=\"9\"", "Ping");
    CMailSender sender(m_index, Game(), m_mail);
    QString why;
    struct Case {
        const char* file;
        uint32_t options;
        const char* text;
    } cases[] = {
        // Copied as text the race's password stays behind: the player writes it in.
        {"p.prv", 0, "#mail Gal Beta Gal <password>\r\nHi\r\nthere\r\n#end\r\n"},
        {"a.prv", 0, "#mail Far Zed Gal\r\nPsst\r\n#end\r\n"},
        {"a.prv", 2, "#anonymously Far Zed Gal <password>\r\nPsst\r\n#end\r\n"},
        {"w.wal", 0, "#wall Gal <password>\r\nTo all\r\n\r\n#end\r\n"},
        {"h.hyp", 0, "#hypercast Gal <password> #4 #9\r\nPing\r\n#end\r\n"},
    };
    // A new sender for each case takes up the changed options. The anonymous message shows both
    // forms: with options 0 it goes as "#mail" without a password, with 2 as "#anonymously" with
    // one. Bare LF becomes CRLF, and a text that already ends in CRLF still gets another before
    // "#end".
    for (const Case& c : cases) {
        options = c.options;
        EXPECT_EQ(CMailSender(m_index, Game(), m_mail).CommandText(m_mail + c.file, why), c.text) << c.file;
    }

    const CMailSender::S_RESULT sent = sender.Send({m_mail + "p.prv", m_mail + "w.wal"}, false);
    EXPECT_EQ(sent.queued, 2);
    EXPECT_TRUE(sent.refused.isEmpty()) << sent.refused.join('\n').toStdString();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].race, "Alpha");
    EXPECT_EQ(queued[0].password, "Alpha_pw");
    EXPECT_EQ(queued[0].file, "p.prv");
    EXPECT_EQ(queued[0].flag, 0);
    // The transport gets the command with the password the server checks.
    EXPECT_EQ(queued[0].text, "#mail Gal Beta Gal Alpha_pw\r\nHi\r\nthere\r\n#end\r\n");
    EXPECT_EQ(queued[1].text, "#wall Gal Alpha_pw\r\nTo all\r\n\r\n#end\r\n");
    EXPECT_THAT(Entries()[0], HasSubstr("status=to send"));
    EXPECT_THAT(Entries()[1], HasSubstr("status=new"));  // not marked
    EXPECT_THAT(Entries()[2], HasSubstr("status=to send"));
    // A queued message is not queued again.
    EXPECT_EQ(sender.Send({m_mail + "p.prv"}, false).queued, 0);
}

TEST_F(MailSend, AMulticastGoesOncePerPlanetAndOnlyWhileNew) {
    // Msg takes attributes, so this text closes the start tag itself, adds the three "to" elements
    // and opens a second message for the end that Msg writes.
    Message("m.hyp", "new",
            "type=\"multicast\" from_race=\"Alpha\" from_game=\"Gal\" from_planet_num=\"4\"><to to_planet_num=\"7\"/>"
            "<to to_planet_num=\"8\"/><to to_planet_num=\"9\"/></message><message file=\"x\" ",
            "Hello");
    CMailSender sender(m_index, Game(), m_mail);
    // The message counts as one although three commands reach the transport, one per planet.
    EXPECT_EQ(sender.Send({m_mail + "m.hyp"}, true).queued, 1);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[2].text, "#hypercast Gal Alpha_pw #4 #9\r\nHello\r\n#end\r\n");
    EXPECT_EQ(queued[2].flag, 1);
    EXPECT_EQ(sender.Send({m_mail + "m.hyp"}, true).queued, 0);
    EXPECT_EQ(queued.size(), 3u);
}

TEST_F(MailSend, MessagesThatCannotArriveAsWrittenStayNewWithTheReason) {
    const std::string from = "from_race=\"Alpha\" from_game=\"Gal\" type=\"private\" mode=\"normal\" ";
    Message("stranger.prv", "new", from + "to_race=\"Nobody\" to_game=\"Gal\"", "Hi");
    // The game lists this race as "Old_RIP", so "Old" does not match.
    Message("dead.prv", "new", from + "to_race=\"Old\" to_game=\"Gal\"", "Hi");
    // The second line would end the server command early and cut off "three"; upper case and
    // trailing blanks do not hide it.
    Message("cut.prv", "new", from + "to_race=\"Beta\" to_game=\"Gal\"", "one\r\n#END  \r\nthree");
    // A blank in the name would split it into two words of the command line.
    Message("blank.prv", "new", from + "to_race=\"Be ta\" to_game=\"Gal\"", "Hi");
    // Lines of 80 bytes keep big.prv within the line limit, so its size alone is at fault: 13107
    // lines make 1048560 bytes, and one more makes 1048640, past 1048576.
    QByteArray lines;
    while (lines.size() <= CMailSender::kMaxCommandBytes) lines += QByteArray(78, 'x') + "\r\n";
    Message("big.prv", "new", from + "to_race=\"Beta\" to_game=\"Gal\"", lines);
    // A mail server breaks or refuses longer lines; the game server's direct protocol ends the upload.
    Message("wide.prv", "new", from + "to_race=\"Beta\" to_game=\"Gal\"",
            "fits\r\n" + QByteArray(CMailSender::kMaxLineBytes, 'x') + "\r\n" +
                QByteArray(CMailSender::kMaxLineBytes + 1, 'x'));
    Message("empty.prv", "new", from + "to_race=\"Beta\" to_game=\"Gal\"", "");
    Message("nopw.wal", "new", "from_race=\"Beta\" from_game=\"Gal\" type=\"wall\"", "Hi");
    Message("gm.wal", "new", "from_race=\"Alpha\" from_game=\"Gal\" type=\"gmswall\"", "Hi");
    QStringList rows;
    for (const char* f :
         {"stranger.prv", "dead.prv", "cut.prv", "blank.prv", "big.prv", "wide.prv", "empty.prv", "nopw.wal", "gm.wal"})
        rows << m_mail + f;
    const CMailSender::S_RESULT result = CMailSender(m_index, Game(), m_mail).Send(rows, false);
    EXPECT_EQ(result.queued, 0);
    EXPECT_TRUE(queued.empty());
    EXPECT_THAT(result.refused.join('\n').toStdString(),
                ::testing::AllOf(HasSubstr("stranger.prv: \"Nobody\" is not a race of the game Gal"),
                                 HasSubstr("dead.prv: \"Old\" is not a race"), HasSubstr("cut.prv: its line 2"),
                                 HasSubstr("blank.prv: the recipient \"Be ta\""),
                                 HasSubstr("big.prv: it is longer than the 1048576 bytes"),
                                 HasSubstr("wide.prv: its line 3 is longer than the 998 characters"),
                                 HasSubstr("empty.prv: the message is empty"),
                                 HasSubstr("nopw.wal: the race \"Beta\" has no password"),
                                 HasSubstr("gm.wal: a message of this kind is not sent")));
    for (const std::string& e : Entries()) EXPECT_THAT(e, HasSubstr("status=new"));
}

TEST_F(MailSend, ABodyJustBelowTheLimitGoesWhole) {
    // 12659 lines of 79 bytes make 1000061 bytes, which leaves room for the command line and
    // "#end" below 1048576.
    QByteArray body;
    while (body.size() < 1000000) body += QByteArray(77, 'y') + "\r\n";
    Message("p.prv", "new", "from_race=\"Alpha\" from_game=\"Gal\" type=\"private\" to_race=\"Beta\" to_game=\"Gal\"",
            body);
    EXPECT_EQ(CMailSender(m_index, Game(), m_mail).Send({m_mail + "p.prv"}, false).queued, 1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(queued[0].text.contains(QString::fromLatin1(body)));
}

TEST_F(MailSend, ATransportThatRefusesLeavesTheMessageNewAndSubfoldersNameTheFileRelatively) {
    Message("w.wal", "new", "from_race=\"Alpha\" from_game=\"Gal\" type=\"wall\"", "Hi", "Archive/");
    // Read at each queue call, so the same sender meets first a refusal and then success; the
    // second try works because the refused message stayed new.
    refuse = true;
    CMailSender sender(m_index, Game(), m_mail + "Archive/");
    CMailSender::S_RESULT result = sender.Send({m_mail + "Archive/w.wal"}, false);
    EXPECT_EQ(result.queued, 0);
    EXPECT_THAT(result.refused.join('\n').toStdString(), HasSubstr("the transport did not take"));
    EXPECT_THAT(Entries("Archive/")[0], HasSubstr("status=new"));
    refuse = false;
    result = sender.Send({m_mail + "Archive/w.wal"}, false);
    EXPECT_EQ(result.queued, 1);
    ASSERT_EQ(queued.size(), 1u);
    // The file is named from the mail root down, with a backslash, even though the sender was
    // given the subfolder.
    EXPECT_EQ(queued[0].file, "Archive\\w.wal");
}
