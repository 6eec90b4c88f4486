// The transport names and classifies a received message file and describes
// it in its notification record; the client stores it in the game's mail.
// The entry the client writes must say what the file is, and must agree with
// what the client's own folder rebuild reads from the same file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include "client/document/tests/DocumentTestSupport.h"
#include "client/mail/DocumentMail.h"
#include "client/mail/MailFoldersCore.h"
#include "e2e/mail/TransportSide.h"

namespace {
struct Case {
    const char* id;
    const char* text;
    const char* type;
    const char* turn;
    const char* fromRace;
};

std::string Attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }
}  // namespace

TEST(ReceivedMail, TransportRecordsAreFiledByKindAsTheFolderRebuildReadsThem) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    CFakeHost host(temp.path());
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.SaveDocument(temp.path() + "/Gal.gds"));
    CLockedVector<S_MAILRULE> programRules;
    CDocumentMail mail(doc, programRules);

    const Case cases[] = {
        {"Zorg012001.wal", "Zorg has written message on vorlax Gal\r\nHello all\r\n", "wall", "12", "Zorg"},
        {"Zorg012002.prv", ">#mail Gal secret\r\nGal turn 12 Private message for Me from Zorg (Gal)\r\nHi\r\n",
         "private", "12", "Zorg"},
        {"GM_013001.wal", "Game master speaks\r\n", "gmswall", "13", ""},
        {"Me005000.irp", "Me Command translation listing for Vorlax ZANDO Gal Turn 5\r\n", "translation", "5",
         "Server"},
    };
    const QString inbox = temp.path() + "/transport/";
    QDir().mkpath(inbox);
    for (const Case& c : cases) {
        const QString path = inbox + c.id + ".tmp";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        mail.StoreIncomingMessage(TransportMailRecord("Gal", "Me", path, c.id));
        EXPECT_FALSE(QFile::exists(path)) << c.id;  // the transport's temporary file is taken over
    }

    pugi::xml_document index;
    ASSERT_TRUE(index.load_file((doc.Paths().MailFolder() + "index.xml").toStdString().c_str()));
    int n = 0;
    for (pugi::xml_node entry : index.child("root").children("message")) {
        ASSERT_LT(n, int(std::size(cases)));
        const Case& c = cases[n++];
        EXPECT_EQ(Attr(entry, "file"), c.id);
        EXPECT_EQ(Attr(entry, "type"), c.type) << c.id;
        EXPECT_EQ(Attr(entry, "turn"), c.turn) << c.id;
        EXPECT_EQ(Attr(entry, "from_race"), c.fromRace) << c.id;
        EXPECT_EQ(Attr(entry, "status"), "received") << c.id;

        // The rebuild of a folder whose index was lost finds the same kind (and turn where the file tells it).
        pugi::xml_document scratch;
        pugi::xml_node rebuilt = scratch.append_child("message");
        ASSERT_TRUE(CMailFoldersCore::FillEntryFromFile(doc.Paths().MailFolder(), c.id, rebuilt)) << c.id;
        EXPECT_EQ(Attr(rebuilt, "type"), c.type) << c.id;
        if (rebuilt.attribute("turn")) {
            EXPECT_EQ(Attr(rebuilt, "turn"), c.turn) << c.id;
        }
    }
    EXPECT_EQ(n, int(std::size(cases)));
    EXPECT_EQ(mail.GetMailState(), 1);
}
