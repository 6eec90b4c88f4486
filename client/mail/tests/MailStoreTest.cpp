/*
 * Checks the work of CMailStore on a game's mail folder: reading the unread state, moving
 * messages, storing records from the transport and marking queued mail as sent. The tests prepare
 * index and message files in a temporary folder, call the store and then read the files back,
 * because the results lie in both the index and the folder. Most stores live for one call, while
 * the S_MAILINDEX given to them stays with the fixture and is shared by successive calls. Entries
 * leaves out the time of storing, so expected entries can be written as fixed text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include "client/foundation/Log.h"
#include "client/foundation/XMLDataFile.h"
#include "client/mail/MailIndex.h"
#include "client/mail/MailStore.h"
#include "client/mail/tests/MailTestSupport.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- the unread-mail state ------------------------------------------------------------------

using MailState = CMailFolderFixture;

// One "new" entry gives 2 whatever else is there; without one, a "received" entry gives 1, and
// anything else gives 0. In the first row "received" comes first in the index and the answer is
// still 2, so the scan may not stop at the first match.
TEST_F(MailState, UnsentMailOutranksUnreadAndOtherStatusesCountForNothing) {
    struct Case {
        std::string entries;
        int state;
    } cases[] = {
        {Msg("a", "received") + Msg("b", "new"), 2},
        {Msg("a", "normal") + Msg("b", "received"), 1},
        {Msg("a", "normal") + Msg("b", "sent") + Msg("c", "to send"), 0},
        {Msg("a", "Received") + Msg("b", "NEW"), 0},  // only the exact values count
        {"", 0},
    };
    for (const Case& c : cases) {
        // The index file changes in every round while m_index stays the same, so the state has to
        // follow the file and not what an earlier round read.
        WriteIndex(QString(), c.entries);
        EXPECT_EQ(CMailStore(m_mail, m_index).GetMailState(), c.state) << c.entries;
    }
}

TEST_F(MailState, MissingOrBrokenIndexAndNoMailFolderGiveZero) {
    // The fixture creates only the folder, so there is no index at this point.
    EXPECT_EQ(CMailStore(m_mail, m_index).GetMailState(), 0);
    // The text breaks off after a "new" status. A state of 2 here would mean that entries of a
    // half-parsed file were counted.
    WriteFile(m_mail + "index.xml", "<root><message status=\"new\"");
    EXPECT_EQ(CMailStore(m_mail, m_index).GetMailState(), 0);
    EXPECT_EQ(CMailStore(QString(), m_index).GetMailState(), 0);
    EXPECT_FALSE(Exists("index.xml.damaged"));  // a reader changes nothing
}

// ---- moving messages between folders -----------------------------------------------------------

class MoveMessages : public CMailFolderFixture {
protected:
    void SetUp() override {
        CMailFolderFixture::SetUp();
        // m2.hyp has child elements that must travel with its entry, and dup has two entries for a
        // single file, which leaves open which of them belongs to it.
        WriteIndex(QString(), Msg("m1.prv", "normal", "description=\"keep\" type=\"private\"") +
                                  "<message file=\"m2.hyp\" type=\"multicast\" status=\"new\"><to to_planet=\"P1\" "
                                  "to_planet_num=\"1\"/><to to_planet=\"P2\" to_planet_num=\"2\"/></message>" +
                                  Msg("dup", "normal") + Msg("dup", "received"));
        // The target needs an index of its own before messages can move there, and the old entry
        // shows where new ones are added.
        WriteIndex("Box/", Msg("old", "normal"));
        for (const char* f : {"m1.prv", "m2.hyp", "dup", "index.xml.bak"}) WriteFile(m_mail + f, f);
    }
    // Names and target are relative to the mail folder; the store itself gets full paths. The
    // result is the number of messages moved, not of those asked for.
    int Move(const QStringList& names, const QString& target = QStringLiteral("Box/")) {
        QStringList paths;
        for (const QString& n : names) paths << m_mail + n;
        return CMailStore(m_mail, m_index).MoveMessagesToFolder(m_mail + target, paths);
    }
};

TEST_F(MoveMessages, EntryMovesWholeWithItsFileAfterTheTargetsOwnEntries) {
    // The names are given against their order in the index. They are added to Box in the order
    // given, after the entry already there.
    EXPECT_EQ(Move({"m2.hyp", "m1.prv"}), 2);
    EXPECT_THAT(Entries("Box/"),
                ElementsAre("file=old,status=normal", "file=m2.hyp,type=multicast,status=new;to:P1;to:P2",
                            "file=m1.prv,status=normal,description=keep,type=private"));
    EXPECT_THAT(Entries(), ElementsAre("file=dup,status=normal", "file=dup,status=received"));
    EXPECT_TRUE(Exists("Box/m1.prv"));
    EXPECT_FALSE(Exists("m1.prv"));
}

TEST_F(MoveMessages, FilesWithoutExactlyOneEntryOrAnOccupiedNameStay) {
    // Occupies the name in the target, so m1.prv can move neither its file nor its entry.
    WriteFile(m_mail + "Box/m1.prv", "other");
    // Each name is judged on its own: dup has two entries, m1.prv finds its name taken and nofile
    // has no entry, yet m2.hyp still moves and makes the count 1.
    EXPECT_EQ(Move({"dup", "m1.prv", "m2.hyp", "nofile"}), 1);
    EXPECT_EQ(ReadFile(m_mail + "Box/m1.prv"), "other");  // never overwritten
    EXPECT_TRUE(Exists("m1.prv"));
    EXPECT_TRUE(Exists("dup"));
    EXPECT_THAT(Entries(), ElementsAre("file=m1.prv,status=normal,description=keep,type=private",
                                       "file=dup,status=normal", "file=dup,status=received"));
}

TEST_F(MoveMessages, IndexIsNeverMovedAndMissingIndexOrOutsideTargetMovesNothing) {
    // The file does exist in the folder, so it is refused for being the index and not for being
    // absent.
    EXPECT_EQ(Move({"index.xml"}), 0);
    EXPECT_TRUE(Exists("index.xml"));
    EXPECT_EQ(Move({"m1.prv"}, QStringLiteral("NoIndex/")), 0);  // neither index is created
    EXPECT_FALSE(Exists("NoIndex/index.xml"));
    QDir(m_temp.path()).mkpath("Outside");
    // This folder has a valid index, so its place outside the mail folder is the only reason left
    // to refuse the move.
    WriteFile(m_temp.path() + "/Outside/index.xml", "<root/>");
    EXPECT_EQ(Move({"m1.prv"}, QStringLiteral("../Outside/")), 0);
    EXPECT_TRUE(Exists("m1.prv"));
}

// ---- storing received messages ---------------------------------------------------------------

class StoreIncoming : public CMailFolderFixture {
protected:
    // A record of the transport for a file it wrote into its own folder.
    S_STOREDMESSAGE Store(const std::string& type, const std::string& id, const std::string& transportName,
                          const std::string& from = "game=\"G\" race=\"Zorg\" planet=\"Home (#3)\"",
                          const std::string& to = "game=\"G\" race=\"Me\" planet=\"#7\"", bool withTo = true) {
        // The path is kept in a member so that tests can check afterwards whether the transport's
        // file was removed. Its name is independent of the id, which becomes the file name in the
        // mail folder.
        m_transportFile = m_temp.path() + "/transport/" + QString::fromStdString(transportName);
        // The text is built from the id, so a test can recognise the copy in the mail folder.
        WriteFile(m_transportFile, "text of " + QByteArray::fromStdString(id));
        // The arguments go into the XML as they are, so callers have to escape special characters
        // themselves. Without withTo the whole recipient element is absent, which differs from one
        // with empty attributes.
        std::string xml = "<root type=\"" + type + "\" file=\"" + m_transportFile.toStdString() + "\" id=\"" + id +
                          "\" turn=\"12\"><from " + from + "/>" + (withTo ? "<to " + to + "/>" : "") + "</root>";
        pugi::xml_document record;
        EXPECT_TRUE(record.load_string(xml.c_str()));
        return CMailStore(m_mail, m_index).StoreIncomingMessage(record);
    }
    QString m_transportFile;
};

TEST_F(StoreIncoming, EachKindGetsItsEntryTypeAndAttributesInOrder) {
    // The expected strings list attributes in document order, so a changed order fails as well as
    // a wrong value. Both "mail" and "mail_fv" become "private". The kind "unknown" is a literal
    // value with its own entry type, not a fallback: other unlisted kinds get no entry.
    struct Case {
        std::string type, entry;
    } cases[] = {
        {"gmmail", "file=a,type=gmsprivate,turn=12,status=received"},
        {"gmwall", "file=a,type=gmswall,turn=12,status=received"},
        {"hypercast",
         "file=a,type=hypercast,turn=12,to_game=G,from_game=G,from_race=Zorg,to_planet=#7,from_planet=Home "
         "(#3),status=received"},
        {"mail", "file=a,type=private,turn=12,to_race=Me,to_game=G,from_race=Zorg,from_game=G,status=received"},
        {"mail_fv", "file=a,type=private,turn=12,to_race=Me,to_game=G,from_race=Zorg,from_game=G,status=received"},
        {"wall", "file=a,type=wall,turn=12,from_race=Zorg,from_game=G,to_game=G,status=received"},
        {"invite", "file=a,type=invite,turn=12,from_race=Zorg,from_game=G,status=received"},
        {"translation",
         "file=a,type=translation,turn=12,from_race=Zorg,from_game=G,to_game=G,to_race=Me,status=received"},
        {"unknown", "file=a,type=unidentified,turn=12,status=received"},
    };
    for (const Case& c : cases) {
        // Every round stores under the same name, and a name already taken would be refused, so
        // both file and index have to go first.
        QFile::remove(m_mail + "a");
        QFile::remove(m_mail + "index.xml");
        const S_STOREDMESSAGE r = Store(c.type, "a", "in.msg");
        EXPECT_TRUE(r.stored) << c.type;
        EXPECT_EQ(r.invite, c.type == "invite");
        EXPECT_THAT(Entries(), ElementsAre(c.entry)) << c.type;
        EXPECT_EQ(ReadFile(m_mail + "a"), "text of a");
        EXPECT_TRUE(QFile::exists(m_transportFile));  // only ".tmp" files are removed
    }
}

TEST_F(StoreIncoming, EntryCarriesTheLocalTimeOfStoring) {
    Store("wall", "w", "in.msg");
    // Reads the index directly, because Entries skips the attribute under test.
    pugi::xml_document doc;
    doc.load_file((m_mail + "index.xml").toStdString().c_str());
    const QString received = QString::fromUtf8(doc.child("root").child("message").attribute("received").value());
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(received).hasMatch())
        << received.toStdString();
    // Converting the text back and comparing it with the clock shows that it is read as the same
    // local time it was written in. Five seconds allow for a slow run.
    EXPECT_LE(std::abs(MAIL::ParseReceivedTime(received) - QDateTime::currentSecsSinceEpoch()), 5);
}

TEST_F(StoreIncoming, TypeDifferingInCaseKeepsTheFileButWritesNoEntry) {
    // "Wall" equals none of the known kinds. The file is copied and reported as stored all the
    // same, but no entry describes it.
    const S_STOREDMESSAGE r = Store("Wall", "w", "in.msg");
    EXPECT_TRUE(r.stored);
    EXPECT_TRUE(Exists("w"));
    EXPECT_THAT(Entries(), IsEmpty());
    EXPECT_TRUE(Exists("index.xml"));  // saved all the same
}

TEST_F(StoreIncoming, SecondDeliveryOfOneNameIsRefusedAndItsFileKept) {
    EXPECT_TRUE(Store("mail", "m.prv", "one.tmp").stored);
    // The first delivery already holds the name m.prv. A refusal must come before the transport's
    // file is removed, or the second message would be gone.
    EXPECT_FALSE(Store("mail", "m.prv", "two.tmp").stored);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(ReadFile(m_mail + "m.prv"), "text of m.prv");
    EXPECT_TRUE(QFile::exists(m_transportFile));  // the refused ".tmp" stays
}

TEST_F(StoreIncoming, OnlyANameEndingInTmpIsRemovedAfterTheCopy) {
    // The ending is compared without regard to case and must be the very end of the name, so
    // "x.tmp.msg" stays.
    struct Case {
        const char* name;
        bool removed;
    } cases[] = {{"x.tmp", true}, {"X.TMP", true}, {"x.tmpz", false}, {"x.tmp.msg", false}};
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each delivery a new name, w0 to w3; with a repeated one, the delivery
        // would be refused and its file would stay for that reason.
        Store("wall", "w" + std::to_string(n++), c.name);
        EXPECT_EQ(!QFile::exists(m_transportFile), c.removed) << c.name;
    }
}

TEST_F(StoreIncoming, NamesThatLeaveTheFolderOrHitTheIndexAreRefused) {
    // The ids cover both kinds of slash, the parent folder, the empty name and the index itself.
    for (const char* id : {"../escape", "a/b", "index.xml", "", "..", "a\\b"}) {
        // The transport name ends in ".tmp", so a store that went ahead would remove the file and
        // fail the check below.
        const S_STOREDMESSAGE r = Store("mail", id, "in.tmp");
        EXPECT_FALSE(r.stored) << id;
        EXPECT_TRUE(QFile::exists(m_transportFile)) << id;  // nothing is lost
    }
    // Seen from the mail folder, "../escape" would have landed here.
    EXPECT_FALSE(QFile::exists(m_temp.path() + "/escape"));
    EXPECT_THAT(Entries(), IsEmpty());
}

TEST_F(StoreIncoming, TransportFileWithoutAFolderIsNotStored) {
    pugi::xml_document record;
    // The path has no slash, so no folder can be taken from it. The delivery fails, but the index
    // is still created.
    record.load_string("<root type=\"wall\" file=\"bare.tmp\" id=\"w\" turn=\"1\"><from/><to/></root>");
    EXPECT_FALSE(CMailStore(m_mail, m_index).StoreIncomingMessage(record).stored);
    EXPECT_TRUE(Exists("index.xml"));
}

TEST_F(StoreIncoming, HypercastWithoutRecipientKeepsWhatWasWrittenAndLogs) {
    ClearRecentLog();
    // The attributes are written one after another. The missing recipient stops this after the
    // turn, so to_game and everything behind it, the status included, is absent, while the message
    // still counts as stored.
    EXPECT_TRUE(Store("hypercast", "h", "in.msg", "game=\"G\" race=\"Zorg\" planet=\"P\"", "", false).stored);
    EXPECT_THAT(Entries(), ElementsAre("file=h,type=hypercast,turn=12"));
    const QStringList log = RecentLogLines();
    // Has to be an ASSERT, since last() may not be called on an empty list.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith("! Code = 80004003 Code meaning = ")) << log.last().toStdString();
}

TEST_F(StoreIncoming, DamagedIndexIsKeptAsideAndANewOneHoldsTheMessage) {
    // Unlike reading the state, storing has to write, so it sets the unreadable file aside with
    // its bytes unchanged and starts a new index that holds only the new message.
    WriteFile(m_mail + "index.xml", "<root><message file=\"old\"");
    EXPECT_TRUE(Store("wall", "w", "in.msg").stored);
    EXPECT_THAT(Entries(),
                ElementsAre("file=w,type=wall,turn=12,from_race=Zorg,from_game=G,to_game=G,status=received"));
    EXPECT_EQ(ReadFile(m_mail + "index.xml.damaged"), "<root><message file=\"old\"");
}

TEST_F(StoreIncoming, MissingMailFolderIsCreatedAndNoFolderStoresNothing) {
    // Removes the folder the fixture made, so the delivery has to create both folder and index.
    QDir(m_mail).removeRecursively();
    EXPECT_TRUE(Store("wall", "w", "in.msg").stored);
    EXPECT_TRUE(Exists("w"));
    pugi::xml_document record;
    // A store without a mail folder has nowhere to put a message, and this already holds for an
    // empty record.
    EXPECT_FALSE(CMailStore(QString(), m_index).StoreIncomingMessage(record).stored);
}

// A run of deliveries into one folder gives the index, byte for byte, what
// reading the whole index and writing it back for every delivery gives (the
// second folder is rewritten by another writer before each delivery, so no
// delivery there can build on the one before). The values hold what an
// index must escape, text beyond ASCII, refused and partial entries.
TEST_F(StoreIncoming, RunOfDeliveriesWritesWhatAWholeRewriteWrites) {
    const QString other = m_temp.path() + QStringLiteral("/Beta.mail/");
    ASSERT_TRUE(QDir().mkpath(other));
    std::string entries;
    for (int i = 0; i < 40; ++i)
        entries += "<message file=\"old" + std::to_string(i) +
                   ".wal\" received=\"01/02/2026 10:00:00\" type=\"wall\" turn=\"3\" status=\"normal\"/>";
    WriteIndex("", entries);
    // Copying the bytes gives both folders the same start, so a later difference comes from the
    // deliveries.
    WriteFile(other + "index.xml", ReadFile(m_mail + "index.xml"));
    struct Delivery {
        std::string type, id, from, to;
        bool withTo;
    };
    const std::string from = "game=\"G\" race=\"Zorg\" planet=\"Home (#3)\"";
    const std::string to = "game=\"G\" race=\"Me\" planet=\"#7\"";
    // The order matters: the second m1 needs the first to have taken the name, and ordinary
    // deliveries follow the partial, missing and refused entries to show that the index can still
    // be continued after them.
    const std::vector<Delivery> deliveries = {
        {"wall", "w1", from, to, true},
        {"mail", "m1", "game=\"G &amp; H\" race=\"Zo&quot;rg &lt;x&gt;\" planet=\"\"", to, true},
        {"hypercast", "h1", "game=\"G\" race=\"\xD0\x97\xD0\xBE\xD1\x80\xD0\xB3\" planet=\"P&#10;Q&#9;R\"", to, true},
        {"hypercast", "h2", from, "", false},  // no recipient: a partial entry
        {"Wall", "w2", from, to, true},        // no entry
        {"mail", "m1", from, to, true},        // refused: the name is taken
        {"../x", "w3", from, to, true},        // unknown kind: no entry
        {"translation", "t1", from, to, true},
        {"invite", "i1", from, to, true},
        {"gmwall", "g1", from, to, true},
        {"wall", "w4", from, "game=\"&#13;\" race=\"'\" planet=\"\"", true},
    };
    // The index state is a parameter, so each folder keeps its own from one delivery to the next.
    // Both folders use the same transport path; the file is written anew each time, and its ".msg"
    // name means storing does not remove it.
    auto deliver = [&](const QString& mail, S_MAILINDEX& index, const Delivery& d) {
        const QString transport = m_temp.path() + "/transport/" + QString::fromStdString(d.id) + ".msg";
        WriteFile(transport, "text of " + QByteArray::fromStdString(d.id));
        const std::string xml = "<root type=\"" + d.type + "\" file=\"" + transport.toStdString() + "\" id=\"" + d.id +
                                "\" turn=\"12\"><from " + d.from + "/>" + (d.withTo ? "<to " + d.to + "/>" : "") +
                                "</root>";
        pugi::xml_document record;
        EXPECT_TRUE(record.load_string(xml.c_str())) << xml;
        return CMailStore(mail, index).StoreIncomingMessage(record);
    };
    // The time of storing may tick between the two folders: it is left out of the comparison.
    auto withoutTimes = [](QByteArray bytes) {
        // Blanks the value but keeps the attribute, so its presence and position are still
        // compared.
        return QString::fromUtf8(bytes).replace(QRegularExpression("received=\"[^\"]*\""), "received=\"\"");
    };
    // Kept apart from m_index, so that what is known of one folder's index is not applied to the
    // other.
    S_MAILINDEX otherIndex;
    for (const Delivery& d : deliveries) {
        const S_STOREDMESSAGE a = deliver(m_mail, m_index, d);
        { CXMLDataFile rewrite(other + "index.xml", CXMLDataFile::modeOpen); }
        // The braces above end the life of the other writer before this call, so it is done with
        // the file when the store comes to it.
        const S_STOREDMESSAGE b = deliver(other, otherIndex, d);
        EXPECT_EQ(a.stored, b.stored) << d.id;
        EXPECT_EQ(a.invite, b.invite) << d.id;
        // Comparing after every delivery names the first one whose output differs, instead of only
        // showing that the final files do.
        EXPECT_EQ(withoutTimes(ReadFile(m_mail + "index.xml")).toStdString(),
                  withoutTimes(ReadFile(other + "index.xml")).toStdString())
            << "after " << d.type << " " << d.id;
    }
    // Of the eleven deliveries, w2 and w3 write no entry and the second m1 is refused, which
    // leaves 8 besides the 40 old ones.
    EXPECT_EQ(Entries().size(), 40u + 8u);
}

// ---- the transport's report of a sent message ----------------------------------------------------

using MarkSent = CMailFolderFixture;

TEST_F(MarkSent, OnlyTheSingleQueuedEntryOfTheNamedFolderBecomesSent) {
    // Only index entries are written, no message files: marking works on the index alone.
    WriteIndex("Out/", Msg("q", "to send") + Msg("n", "new") + Msg("d", "to send") + Msg("d", "to send"));
    CMailStore store(m_mail, m_index);
    // The rows run in order against the same index. The first turns q from "to send" to "sent", so
    // the second finds nothing queued. The others fail because n is "new", d has two entries, "q"
    // alone names no folder, and paths with ".." are refused even where they would lead back to an
    // existing folder.
    struct Case {
        const char* relative;
        bool changed;
    } cases[] = {{"Out\\q", true}, {"Out\\q", false},     {"Out/n", false},      {"Out\\d", false},
                 {"q", false},     {"..\\Out\\q", false}, {"Out\\..\\q", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(store.MarkSent(c.relative), c.changed) << c.relative;
    // Both d entries are still queued: with two candidates, neither is changed.
    EXPECT_THAT(Entries("Out/"), ElementsAre("file=q,status=sent", "file=n,status=new", "file=d,status=to send",
                                             "file=d,status=to send"));
}
