/*
 * Runs CDocumentMail on real game documents, mail folders and message files inside a temporary
 * folder. The tests put a transport's ".tmp" file on disk, hand its record to StoreIncomingMessage
 * or first to CUnfiledMail::Keep, and then look at the files, the rule lists, the registry options
 * and the order of the callbacks. A document gets its mail folder from its path, so tests that
 * expect one save or open the game first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/foundation/Log.h"
#include "client/mail/DocumentMail.h"
#include "client/mail/UnfiledMail.h"

using ::testing::ElementsAre;

class DocumentMailTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }
    QString Path(const QString& name) const { return m_temp.path() + u'/' + name; }
    // A record of the transport for a private message it wrote as a ".tmp" file.
    QByteArray Record(const QString& id) {
        // The ".tmp" name differs from the id, so a stored file named after the id shows that the
        // transport's name was not kept.
        const QString file = Path(id + QStringLiteral(".tmp"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
        f.close();
        return QStringLiteral(
                   "<root type=\"mail\" file=\"%1\" id=\"%2\" turn=\"4\"><from game=\"G\" race=\"Zorg\" "
                   "planet=\"\"/><to game=\"G\" race=\"Me\" planet=\"\"/></root>")
            .arg(file, id)
            .toUtf8();
    }

    QTemporaryDir m_temp;
    // Takes the path of m_temp, so m_temp has to stay declared above it.
    CFakeHost host{m_temp.path()};
    CLockedVector<S_MAILRULE> programRules;
};

TEST_F(DocumentMailTest, ReceivedMessageIsStoredThenSortedByTheGameRulesBeforeTheWindowsHear) {
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.SaveDocument(Path("Alpha.gds"))) << doc.Paths().LastError().toStdString();
    S_MAILRULE toBox;
    toBox.Local = true;
    toBox.Mode = 0;
    toBox.Expression = 2;
    toBox.From = "Zorg";
    toBox.Folder = "Zorg";
    S_MAILRULE markRead;
    markRead.Mode = 1;
    doc.Data().m_MailRules.Set({toBox});
    programRules.Set({markRead});
    std::vector<std::string> calls;
    S_DOCUMENTMAILLINKS links;
    links.reloadMailViews = [&](CGameParts&) { calls.push_back("reload"); };
    // Builds a fresh CDocumentMail inside the callback, so the recorded state belongs to the
    // moment of the call and not to the end of the test.
    links.mailChanged = [&](CGameParts& d) {
        calls.push_back("changed state " + std::to_string(CDocumentMail(d, programRules).GetMailState()));
    };
    CDocumentMail mail(doc, programRules, links);
    EXPECT_EQ(mail.GetMailFolder(), Path("Alpha.mail"));

    // The record names Zorg as the sender, so the game's rule moves the file from the root of the
    // mail folder into "Zorg".
    mail.StoreIncomingMessage(Record("m1.prv"));
    EXPECT_TRUE(QFile::exists(Path("Alpha.mail/Zorg/m1.prv")));
    EXPECT_FALSE(QFile::exists(Path("m1.prv.tmp")));
    // Stored, then the rules ran (the root is empty again), then the windows were told.
    EXPECT_THAT(calls, ElementsAre("reload", "reload", "changed state 0"));

    calls.clear();
    mail.StoreIncomingMessage("<root type=");  // not a record: dropped, nobody told
    EXPECT_TRUE(calls.empty());
}

TEST_F(DocumentMailTest, DialogListSplitsBetweenTheGameAndTheProgram) {
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.SaveDocument(Path("Alpha.gds")));
    std::vector<S_MAILRULE> given(3);
    given[0].Name = "game";
    given[0].Local = true;
    given[1].Name = "program";
    given[2].Name = "deleted";
    given[2].Deleted = true;
    // Cleared so that the check at the end can succeed only through SetMailRules.
    doc.SetModifiedFlag(false);
    // A local rule goes to the game, a rule without that flag to the program, and a deleted one to
    // neither: of three given, each side keeps one.
    CDocumentMail(doc, programRules).SetMailRules(given);
    ASSERT_EQ(doc.Data().m_MailRules.Get().size(), 1u);
    EXPECT_EQ(doc.Data().m_MailRules.Get()[0].Name, "game");
    ASSERT_EQ(programRules.Get().size(), 1u);
    EXPECT_EQ(programRules.Get()[0].Name, "program");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(DocumentMailTest, GameWithoutAPathHasNoMailFolder) {
    CZELKDoc doc(host);
    // The document was never saved, so it has no path; each call has to answer with an empty, zero
    // or false result.
    CDocumentMail mail(doc, programRules);
    EXPECT_TRUE(mail.GetMailFolder().isEmpty());
    EXPECT_EQ(mail.GetMailState(), 0);
    EXPECT_FALSE(mail.ApplyMailRules());
}

TEST_F(DocumentMailTest, InvitationSetsTheGameOptionsItLists) {
    {
        // The scope ends this document before the same file is opened again below.
        CZELKDoc saved(host);
        ASSERT_TRUE(saved.SaveDocument(Path("Alpha.gds")));
    }
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(Path("Alpha.gds"))) << doc.Paths().LastError().toStdString();
    AUTO::CSmartPtr<CGameDBRegistry> registry = doc.GameData().Registry();
    ASSERT_TRUE(bool(registry));
    const QString file = Path("invite.tmp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The options stand one to a line between two blank lines; the two listed here are the ones
    // expected in the registry.
    f.write("Welcome to new Ferund Vorlax game Alpha!\r\nOptions list:\r\n\r\nBlind.\r\nDrive limit enabled.\r\n\r\n");
    f.close();
    CDocumentMail(doc, programRules)
        .StoreIncomingMessage(QStringLiteral("<root type=\"invite\" file=\"%1\" id=\"alpha.inv\" turn=\"-1\"><from "
                                             "game=\"Alpha\" race=\"Server\" planet=\"\"/><to game=\"Alpha\" "
                                             "race=\"Me\" planet=\"\"/></root>")
                                  .arg(file)
                                  .toUtf8());
    EXPECT_TRUE(QFile::exists(Path("Alpha.mail/alpha.inv")));
    // The mask compares the low 24 bits; the bits of 0x4A are expected beside the two the
    // invitation lists.
    EXPECT_EQ(registry->GetOptions() & 0xFFFFFFu, 0x4Au | GO_BLIND | GO_DRIVELIMIT);
}

TEST_F(DocumentMailTest, MessagesKeptWhileTheirGameWasNotHereAreFiledWhenItIs) {
    // Empties the recent log so that the later search for "cannot be filed" finds lines of this
    // test alone.
    ClearRecentLog();
    CUnfiledMail unfiled(Path("Unfiled mail"));
    struct Kept {
        const char* game;
        const char* id;
        QByteArray text;
    };
    // Written by the transport as ".tmp" files, received while no game of theirs was here.
    const Kept kept[] = {
        {"ALPHA", "m1.prv", "first"},         // filed
        {"alpha", "m1.prv", "second"},        // same name, other text: cannot be filed over the first, stays kept
        {"Beta", "b.prv", "for beta"},        // another game's
        {"alpha", "../up.prv", "escape"},     // a name that is no plain file name: kept, never filed
        {"alpha", "again.prv", "delivered"},  // already in the game's mail with these bytes: forgotten
    };
    int n = 0;
    for (const Kept& k : kept) {
        const QString file = Path(QStringLiteral("t%1.tmp").arg(n++));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.text);
        f.close();
        QString why;
        const QString copy = unfiled.Keep(QStringLiteral("<root type=\"mail\" file=\"%1\" id=\"%2\" turn=\"4\"><from "
                                                         "game=\"%3\" race=\"Zorg\" planet=\"\"/><to game=\"%3\" "
                                                         "race=\"Me\" planet=\"\"/></root>")
                                              .arg(file, QString::fromUtf8(k.id), QString::fromUtf8(k.game))
                                              .toUtf8(),
                                          why);
        ASSERT_FALSE(copy.isEmpty()) << why.toStdString();
        EXPECT_TRUE(copy.startsWith(unfiled.Folder()));
        EXPECT_FALSE(QFile::exists(file));  // the transport's ".tmp" file went, as filing it would
    }
    QString why;
    // A record whose file does not exist and a record that does not parse both keep nothing. The
    // first one names alpha, so the count of four below also shows that it left no entry behind.
    EXPECT_TRUE(unfiled.Keep("<root type=\"mail\" file=\"/nowhere/x.tmp\" id=\"x\"><to game=\"alpha\"/></root>", why)
                    .isEmpty());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(unfiled.Keep("<root", why).isEmpty());
    // The "ALPHA" message and the three "alpha" ones match whatever the case; the one for Beta
    // does not.
    ASSERT_EQ(unfiled.Of("Alpha").size(), 4u);
    EXPECT_EQ(unfiled.Of("Alpha")[0].id, "m1.prv");  // oldest first
    EXPECT_FALSE(QFile::exists(unfiled.Folder() + "up.prv"));

    {
        CZELKDoc saved(host);
        ASSERT_TRUE(saved.SaveDocument(Path("Alpha.gds")));
    }
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(Path("Alpha.gds"))) << doc.Paths().LastError().toStdString();
    ASSERT_TRUE(QDir().mkpath(Path("Alpha.mail")));
    // Same name and bytes as the kept "again.prv", as if it had been delivered before; filing has
    // to forget the kept copy and not count it.
    QFile again(Path("Alpha.mail/again.prv"));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write("delivered");
    again.close();

    CDocumentMail mail(doc, programRules);
    // Of the four, the first "m1.prv" is filed and counted, "again.prv" is forgotten uncounted,
    // and two stay kept.
    EXPECT_EQ(mail.FileUnfiledMail(unfiled), 1);
    QFile filed(Path("Alpha.mail/m1.prv"));
    ASSERT_TRUE(filed.open(QIODevice::ReadOnly));
    EXPECT_EQ(filed.readAll(), "first");
    QFile index(Path("Alpha.mail/index.xml"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray entries = index.readAll();
    EXPECT_TRUE(entries.contains("file=\"m1.prv\"")) << entries.toStdString();
    EXPECT_TRUE(entries.contains("status=\"received\""));
    // Where "../up.prv" would land if it were simply joined to the mail folder.
    EXPECT_FALSE(QFile::exists(Path("up.prv")));

    // What could not be filed stays kept (and is said so); another game's waits for its game.
    std::vector<QString> left;
    for (const CUnfiledMail::S_KEPT& k : unfiled.Of("alpha")) left.push_back(k.id);
    EXPECT_THAT(left, ElementsAre("m1.prv", "../up.prv"));
    EXPECT_EQ(unfiled.Of("beta").size(), 1u);
    EXPECT_TRUE(RecentLogLines().join('\n').contains("cannot be filed"));
    // Filing again changes nothing.
    EXPECT_EQ(mail.FileUnfiledMail(unfiled), 0);
    EXPECT_EQ(unfiled.Of("alpha").size(), 2u);
}
