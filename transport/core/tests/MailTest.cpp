/*
 * Checks how mails and message files become records with a kind, a turn, a sender and an
 * addressee. One test writes small files and lets the record fill itself from the file name and
 * the first lines. Others pass whole mails, from bytes or from stored samples, to the parser and
 * compare the recognised subject and the parts cut from the body. Part contents go through the
 * Base64 decoder, which is also tried alone on whole and damaged groups. The scanf-like matcher is
 * checked at the end on its own.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/CodePage.h"
#include "transport/core/IncomingMail.h"
#include "transport/core/MailCodePages.h"
#include "transport/core/TextScan.h"

namespace {

// ZELK_TEST_DATA has to expand to a string literal, because it is joined with "/mail/" at compile
// time.
QString DataFile(const char* name) { return QStringLiteral(ZELK_TEST_DATA "/mail/") + QLatin1String(name); }

// The record under test is given game "G" and race "R", so those letters in a row show which given
// values survived and which were replaced by the name or the text. A turn of -1 means none was
// found, and kind 0 that no message form was recognised.
struct FileCase {
    const char* id;
    const char* content;  // null: no file on disk
    int kind;
    int turn;
    const char* fromGame;
    const char* fromRace;
    const char* toGame;
    const char* toRace;
    const char* fromPlanet;
    const char* toPlanet;
};

TEST(MessageFile, KindAndSidesFromNameAndFirstLines) {
    // The digits after a sender split three and three: Xyz012003.wal gives sender Xyz and turn 12.
    // Case counts for .wal, where GM_ gives kind 5 but gm_ is an ordinary three-letter sender of
    // kind 3; it does not for .PRV, where gm_ still gives kind 6 and race GM. In Ab007001.prv the
    // second line supplies both sides. Ab007002.prv has no such line, so its turn stays -1
    // although the name holds 007.
    const FileCase cases[] = {
        {"GM_012003.wal", nullptr, 5, 12, "G", "GM", "G", "", "", ""},
        {"Xyz012003.wal", nullptr, 3, 12, "G", "Xyz", "G", "", "", ""},
        {"gm_012003.wal", nullptr, 3, 12, "G", "gm_", "G", "", "", ""},
        {"a.wal", nullptr, 0, -1, "", "", "G", "", "", ""},  // too short for a sender and a turn
        {"gm_007001.PRV", nullptr, 6, 7, "G", "GM", "G", "R", "", ""},
        {"Ab007001.prv", "line one\nAlpha turn 7 Private message for Beta from Gamma (Delta)\n", 1, 7, "Delta", "Gamma",
         "Alpha", "Beta", "", ""},
        {"Ab007002.prv", "line one\nsomething else\n", 1, -1, "", "", "G", "", "", ""},
        {"Zz004001.hyp", "Hypercast have got on planet #12 from planets Foo (#34) from race Bar.\n", 4, 4, "G", "Bar",
         "G", "R", "#34", "#12"},
        {"x.inv", "", 7, -1, "G", "Server", "G", "R", "", ""},
        {"y.irp", "Ab Command translation listing for Vorlax ZANDO Alpha Turn 9\n", 8, 9, "G", "Server", "Alpha", "Ab",
         "", ""},
        {"vorrep.txt", "x", 0, -1, "", "", "", "", "", ""},
        {"missing007001.prv", nullptr, 1, -1, "", "", "G", "", "", ""},
    };
    QTemporaryDir dir;
    for (const FileCase& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.id));
        // An empty string still creates an empty file, as for x.inv; a null pointer leaves the
        // path missing, and the record must cope with that.
        if (c.content) {
            // The file object lives only inside this block, so the text is flushed and closed
            // before the record reads the same path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const S_TRANSPORT_MESSAGE m(QStringLiteral("G"), QStringLiteral("R"), path, QLatin1String(c.id));
        EXPECT_EQ(m.Kind, c.kind) << c.id;
        EXPECT_EQ(m.Turn, c.turn) << c.id;
        EXPECT_EQ(m.From.Game, QLatin1String(c.fromGame)) << c.id;
        EXPECT_EQ(m.From.Race, QLatin1String(c.fromRace)) << c.id;
        EXPECT_EQ(m.To.Game, QLatin1String(c.toGame)) << c.id;
        EXPECT_EQ(m.To.Race, QLatin1String(c.toRace)) << c.id;
        EXPECT_EQ(m.From.Planet, QLatin1String(c.fromPlanet)) << c.id;
        EXPECT_EQ(m.To.Planet, QLatin1String(c.toPlanet)) << c.id;
        EXPECT_EQ(m.File, path);
        EXPECT_EQ(m.Id, QLatin1String(c.id));
    }
}

// Expected outcome for one subject line. Turn reports name no sender and give their single part
// neither name nor extension, so those columns are empty there.
struct SubjectCase {
    const char* subject;
    bool recognised;
    int kind;
    int turn;
    const char* toGame;
    const char* toRace;
    const char* fromGame;
    const char* fromRace;
    const char* singleExt;  // extension given to the one part of a text mail
    const char* singleName;
};

TEST(MailSubject, TheFifteenFormsAndTheirConditions) {
    // The sender decides between kinds that share their wording. A broadcast from GM is kind 5,
    // from gm kind 3. A private message is kind 2 when the sender's game differs from the
    // addressed one (Omega against Alpha) and kind 1 when both are Alpha. A sender without a game
    // is accepted as Unknown, with an empty game, but refused as Somebody.
    const SubjectCase cases[] = {
        {"[Vorlax Legend] (Alpha) turn 5 report for Beta", true, 0, 5, "Alpha", "Beta", "", "", "", ""},
        {"[vorlax LEGEND] Alpha turn 5 intermediate report for Beta", true, 0, 5, "Alpha", "Beta", "", "", "", ""},
        {"Zando [Alpha] Turn 5 report for Beta", true, 0, 5, "Alpha", "Beta", "", "", "", ""},
        {"Zando A Turn 5 report for Beta", false, 0, -1, "", "", "", "", "", ""},
        {"Report Beta Vorlax ZANDO Alpha Turn 12", true, 0, 12, "Alpha", "Beta", "", "", "", ""},
        {"[Vorlax Legend] Welcome to new game Alpha!!", true, 7, -1, "Alpha", "", "", "", "", ""},
        {"Hello Mr Beta, Welcome to new Alpha game!!!", true, 7, -1, "Alpha", "Beta", "Alpha", "Ferund Vorlax Server",
         "inv", "Beta"},
        {"[Vorlax Legend] (Alpha) turn 3 broadcast message from Zorg", true, 3, 3, "Alpha", "", "Alpha", "Zorg", "wal",
         "Zorg-3"},
        {"News Alpha turn 4 Zorg Broadcast text", true, 3, 4, "Alpha", "", "Alpha", "Zorg", "wal", "Zorg-4"},
        {"Zando [Alpha] Turn 4 broadcast message from GM", true, 5, 4, "Alpha", "", "Alpha", "GM", "wal", "GM-4"},
        {"Zando [Alpha] Turn 4 broadcast message from gm", true, 3, 4, "Alpha", "", "Alpha", "gm", "wal", "gm-4"},
        {"[Vorlax Legend] (Alpha) turn 2 private message for Beta from Zorg (Omega)", true, 2, 2, "Alpha", "Beta",
         "Omega", "Zorg", "prv", "Zorg-Beta-2"},
        {"[Vorlax Legend] (Alpha) turn 2 private message for Beta from Zorg (Alpha)", true, 1, 2, "Alpha", "Beta",
         "Alpha", "Zorg", "prv", "Zorg-Beta-2"},
        {"Mail Alpha turn 2 private message to Beta from Omega Zorg", true, 2, 2, "Alpha", "Beta", "Omega", "Zorg",
         "prv", "Zorg-Beta-2"},
        {"Zando [Alpha] Turn 2 private message for Beta from GM [Alpha]", true, 6, 2, "Alpha", "Beta", "Alpha", "GM",
         "prv", "GM-Beta-2"},
        {"Zando [Alpha] Turn 2 private message for Beta from Unknown", true, 1, 2, "Alpha", "Beta", "", "Unknown",
         "prv", "Unknown-Beta-2"},
        {"Zando [Alpha] Turn 2 private message for Beta from Somebody", false, 0, -1, "", "", "", "", "", ""},
        {"Zando [Alpha] Turn 8 hypercast from #3 of [Zorg] to #4 [Beta]", true, 4, 8, "Alpha", "Beta", "Alpha", "Zorg",
         "hyp", "Zorg-Beta-8"},
        {"Zando [Alpha] Turn 9 order translation listing for Beta", true, 8, 9, "Alpha", "Beta", "Alpha",
         "Ferund Vorlax Server", "irp", "Alpha-9"},
        {"Lunch on Friday?", false, 0, -1, "", "", "", "", "", ""},
    };
    for (const SubjectCase& c : cases) {
        // The body and its charset are the same for every row, so differences between the parts
        // come from the subject alone.
        const QByteArray mail =
            QByteArray("Subject: ") + c.subject + "\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\nbody text\r\n";
        // A new record per row: the -1 and the empty strings expected for a refused subject are
        // defaults, not leftovers of the row before.
        S_INCOMING_MAIL m;
        ParseIncomingMailBytes(m, mail);
        EXPECT_EQ(m.Unrecognised, c.recognised ? 0 : 1) << c.subject;
        EXPECT_EQ(m.Message.Kind, c.kind) << c.subject;
        EXPECT_EQ(m.Message.Turn, c.turn) << c.subject;
        EXPECT_EQ(m.Message.To.Game, QLatin1String(c.toGame)) << c.subject;
        EXPECT_EQ(m.Message.To.Race, QLatin1String(c.toRace)) << c.subject;
        EXPECT_EQ(m.Message.From.Game, QLatin1String(c.fromGame)) << c.subject;
        EXPECT_EQ(m.Message.From.Race, QLatin1String(c.fromRace)) << c.subject;
        // A refused subject gives no parts even though the mail has a body. Leaving here also
        // keeps Parts[0] below from being read on an empty list.
        if (!c.recognised) {
            EXPECT_TRUE(m.Parts.empty()) << c.subject;
            continue;
        }
        ASSERT_EQ(m.Parts.size(), 1u) << c.subject;
        // The name is put together from the subject's fields: a private message from Zorg to Beta
        // in turn 2 becomes Zorg-Beta-2 with extension prv.
        EXPECT_EQ(m.Parts[0].Extension, QLatin1String(c.singleExt)) << c.subject;
        EXPECT_EQ(m.Parts[0].Name, QLatin1String(c.singleName)) << c.subject;
    }
}

TEST(MailSubject, EncodedSubjectIsDecodedBeforeMatching) {
    // The subject arrives as a MIME encoded word. Matched raw it would fit none of the patterns,
    // so the decoding has to come first.
    S_INCOMING_MAIL m;
    ParseIncomingMailBytes(
        m, "Subject: =?koi8-r?B?W1ZvcmxheCBMZWdlbmRdIChBbHBoYSkgdHVybiA1IHJlcG9ydCBmb3IgQmV0YQ==?=\r\n\r\n");
    EXPECT_EQ(m.Unrecognised, 0);
    EXPECT_EQ(m.Message.To.Race, QStringLiteral("Beta"));
}

QByteArray Content(const S_MAIL_PART& part) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A failed decoding is reported and the test goes on with whatever was written.
    EXPECT_TRUE(DecodeBase64(part, buffer));
    return buffer.data();
}

// One copy is 25 + 13 = 38 bytes, three are 114, which take 152 Base64 characters. That is more
// than the 76 a MIME line may hold, so the encoded text has to span lines. The bytes 0xE0 and 0xE1
// show that attachments keep their bytes without a charset conversion.
const QByteArray kReport = QByteArray("Report for Vorlax ZANDO\r\nline two \xe0\xe1\r\n").repeated(3);

TEST(MailParts, ServerFormWithItsOwnBoundary) {
    S_INCOMING_MAIL m;
    ParseIncomingMail(m, DataFile("server-report.eml"));
    EXPECT_EQ(m.Unrecognised, 0);
    EXPECT_EQ(m.Message.To.Game, QStringLiteral("Alpha"));
    ASSERT_EQ(m.Parts.size(), 3u) << "preamble, text and attachment";
    // The text before the first boundary takes index 0, so the real parts start at 1. A part
    // without a file name keeps an empty Name.
    EXPECT_TRUE(m.Parts[1].Name.isEmpty());
    EXPECT_EQ(m.Parts[2].Name, QStringLiteral("x"));
    EXPECT_EQ(m.Parts[2].Extension, QStringLiteral("rep"));
    EXPECT_EQ(m.Parts[2].Encoding, S_MAIL_PART::Base64);
    EXPECT_EQ(Content(m.Parts[2]), kReport);
}

TEST(MailParts, OrdinaryMimeWithParameterBoundaryAndEncodings) {
    S_INCOMING_MAIL m;
    ParseIncomingMail(m, DataFile("client-report.eml"));
    EXPECT_EQ(m.Unrecognised, 0);
    ASSERT_EQ(m.Parts.size(), 5u) << "the epilogue after the closing delimiter is no part";
    EXPECT_EQ(m.Parts[2].Name, QStringLiteral("y"));
    EXPECT_EQ(Content(m.Parts[2]), kReport);
    EXPECT_EQ(m.Parts[3].Name, QStringLiteral("z")) << "only the base name of a path";
    EXPECT_EQ(m.Parts[3].Extension, QStringLiteral("ord"));
    EXPECT_EQ(Content(m.Parts[3]), QByteArray("S 1 2X \xe0\xe1\n"));
    EXPECT_TRUE(m.Parts[4].Name.isEmpty()) << "a name without a dot";
    // An empty part still decodes successfully, since Content also expects a true result; only
    // damaged data makes the decoder return false.
    EXPECT_TRUE(Content(m.Parts[4]).isEmpty());
}

TEST(MailParts, TextMailBecomesDosCyrillic) {
    // The same text arrives in different charsets, and once with none declared, and must end as
    // identical CP866 bytes with plain line feeds.
    const std::string expected = CodePage::FromUtf16(u"Привет, Beta\nход 5\n", CodePage::Cp866);
    for (const char* file : {"koi8-text.eml", "utf8-wall.eml", "no-charset.eml"}) {
        S_INCOMING_MAIL m;
        ParseIncomingMail(m, DataFile(file));
        EXPECT_EQ(m.Unrecognised, 0) << file;
        ASSERT_EQ(m.Parts.size(), 1u) << file;
        EXPECT_EQ(Content(m.Parts[0]), QByteArray::fromStdString(expected)) << file;
    }
    // The loop above leaves the test if a file does not give exactly one part, so Parts[0] can be
    // indexed here without another check.
    S_INCOMING_MAIL wall;
    ParseIncomingMail(wall, DataFile("utf8-wall.eml"));
    EXPECT_EQ(wall.Parts[0].Extension, QStringLiteral("wal"));
    EXPECT_EQ(wall.Parts[0].Name, QStringLiteral("Zorg-3"));
}

// Recognising the subject and extracting the body are separate: the subject alone settles
// Unrecognised, while an unknown charset or an empty body only leaves the part list empty.
TEST(MailParts, UnknownCharsetOrEmptyBodyGivesNoPart) {
    S_INCOMING_MAIL m;
    ParseIncomingMailBytes(
        m, "Subject: A B Vorlax ZANDO C Turn 1\r\nContent-Type: text/plain; charset=x-klingon\r\n\r\nqapla\r\n");
    EXPECT_EQ(m.Unrecognised, 0);
    EXPECT_TRUE(m.Parts.empty());
    ParseIncomingMailBytes(m, "Subject: A B Vorlax ZANDO C Turn 1\r\nContent-Type: text/plain\r\n\r\n");
    EXPECT_TRUE(m.Parts.empty());
    // Charset aliases are found without regard to case, and the result is a Windows code page
    // number: 20866 for KOI8-R.
    EXPECT_EQ(CodePageOfCharset(QStringLiteral("CSkoi8r")), 20866);
    EXPECT_EQ(CodePageOfCharset(QStringLiteral("x-mac-cyrillic")), 10007);
}

TEST(Base64, GroupsFillersAndStops) {
    struct Case {
        const char* in;
        QByteArray out;
        bool intact;
    };
    // Four characters carry three bytes, and each filler takes one away. In "TQ==" T is 19 and Q
    // is 16, so the first eight of their twelve bits form 0x4D, "M". Line breaks are skipped
    // wherever they fall, even inside a group.
    const Case cases[] = {
        {"TWFu", "Man", true},
        {"TWE=", "Ma", true},
        {"TQ==", "M", true},
        {"TW\r\nFu\r\n", "Man", true},
        {"TWFu!TWFu", "Man", false},  // a character outside the alphabet ends the decoding, and says so
        {"", "", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a decoder that never sets the flag
        // fails the row.
        bool intact = !c.intact;
        EXPECT_EQ(DecodeBase64Text(c.in, std::strlen(c.in), &intact), c.out) << c.in;
        EXPECT_EQ(intact, c.intact) << c.in;
        // A damaged part is no content to write.
        S_MAIL_PART part;
        part.Encoding = S_MAIL_PART::Base64;
        part.Body = c.in;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(DecodeBase64(part, buffer), c.intact) << c.in;
    }
}

TEST(TextScanning, BehavesLikeScanf) {
    QStringList items;
    // The literal " Private" does not match "x", yet the count is 2 because both conversions were
    // filled before the mismatch. One blank in the pattern covers both blanks in the text.
    EXPECT_EQ(ScanText(QStringLiteral("Ab  turn 7 x"), "%255s turn %d Private", items), 2);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Ab"), QStringLiteral("7")}));
    // ScanAll wants all conversions filled, not all input used: ".wal" is left over here. Items
    // are the matched text, so "012" keeps its leading zero until a caller converts it.
    EXPECT_TRUE(ScanAll(QStringLiteral("GM_012003.wal"), "GM_%3d%3d", items));
    EXPECT_EQ(items, (QStringList{QStringLiteral("012"), QStringLiteral("003")}));
    EXPECT_FALSE(ScanAll(QStringLiteral("planets X (#y)"), "planets %s (#%d)", items));
    // A suppressed conversion is matched but neither stored nor required in the list, so "b" is
    // passed over and two items are enough.
    EXPECT_TRUE(ScanAll(QStringLiteral("a b c"), "%s %*s %s", items));
    EXPECT_EQ(items, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

}  // namespace
