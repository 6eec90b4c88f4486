/*
 * Feeds whole message bodies to the RTF reader and checks the Qt document that results: the text
 * that shows, the parts that are dropped, and the formats the letters carry. Each body goes into a
 * fresh document through a cursor with a plain base format.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include "client/chat/RtfReader.h"

using CHAT::CRtfReader;

namespace {

struct Read {
    QTextDocument doc;
    int count = 0;
    explicit Read(const std::string& body) {
        QTextCursor c(&doc);
        count = CRtfReader::Insert(body, c, QTextCharFormat());
    }
    QString Text() const { return doc.toPlainText(); }
    QTextCharFormat At(int position) const {
        QTextCursor c(const_cast<QTextDocument*>(&doc));
        // charFormat() describes the character before the cursor, hence the + 1: At(0) sets the
        // cursor at 1 and reads the first letter.
        c.setPosition(position + 1);
        return c.charFormat();
    }
};

}  // namespace

TEST(ChatRtf, ShowsTextOfTheBodyAndDropsWhatMustNotShow) {
    struct Case {
        const char* what;
        std::string body;
        QString text;
    };
    const Case cases[] = {
        {"plain text", "hello\r\nworld", QStringLiteral("hello\nworld")},
        {"tables and paragraphs",
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0 a\\b "
         "b\\b0\\cf1 "
         "c\\par d}",
         QStringLiteral("abc\nd")},
        {"code page escapes", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0}", QString::fromUtf8("Пр")},
        {"unicode with its stand-in", "{\\rtf1\\uc1 \\u1055?\\u-3889?x}", QString::fromUtf8("П\uF0CFx")},
        {"escaped symbols", "{\\rtf1 \\\\ \\{\\}\\tab x}", QStringLiteral("\\ {}\tx")},
        {"objects, pictures, unknown destinations and field code",
         "{\\rtf1 x{\\*\\unknown secret}{\\pict 0123}{\\object{\\objdata 99}}"
         "{\\field{\\*\\fldinst HYPERLINK \"http://example.invalid\"}{\\fldrslt link}}y}",
         QStringLiteral("xlinky")},
        {"text after the document is ignored", "{\\rtf1 in}out", QStringLiteral("in")},
        {"unbalanced groups end cleanly", "{\\rtf1 a{\\b b", QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r(c.body);
        EXPECT_EQ(r.Text(), c.text);
        // Even an empty document counts one closing paragraph mark, so "ab" has a characterCount()
        // of 3 and the reader reports 2.
        EXPECT_EQ(r.count, r.doc.characterCount() - 1);
    }
}

TEST(ChatRtf, KeepsEmphasisAndColours) {
    Read r(
        "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}a\\b b\\b0\\i c\\i0\\ul d\\ulnone "
        "\\cf2 e\\plain f}");
    ASSERT_EQ(r.Text(), QStringLiteral("abcdef"));
    EXPECT_NE(r.At(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(r.At(1).fontWeight(), QFont::Bold);
    EXPECT_TRUE(r.At(2).fontItalic());
    EXPECT_TRUE(r.At(3).fontUnderline());
    // The leading ; of the colour table makes entry 0 the default colour, so \cf2 means blue.
    EXPECT_EQ(r.At(4).foreground().color(), QColor(0, 0, 255));
    // After \plain the colour property is absent altogether, which differs from being set to
    // black.
    EXPECT_FALSE(r.At(5).hasProperty(QTextFormat::ForegroundBrush));
}
