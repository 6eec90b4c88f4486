/*
 * Inserts a message body at a cursor by one of two paths: a body that starts with "{\rtf" goes
 * through Parser in a single pass, anything else is split into lines. In the parser, bytes gather
 * in m_bytes, are decoded into m_pending and reach the document in Flush as one run with the
 * formatting of the current State. Formatting is applied only at that moment, so code that changes
 * it has to flush first. Braces save and restore the State, which is how formatting and hidden
 * destinations end with their group.
 */
#include "client/chat/RtfReader.h"

#include <QColor>
#include <QRegularExpression>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/CodePage.h"

namespace CHAT {

namespace {

// Holds what is local to a group: copied at '{' and restored at '}'. The code page, the colour
// table and the count of characters to skip live in Parser instead and outlast the group.
struct State {
    bool bold = false, italic = false, underline = false, strike = false;
    int color = 0;        // index into the colour table; 0 = the base colour
    bool skip = false;    // inside a destination that shows nothing
    bool colors = false;  // inside the colour table
    int uc = 1;           // characters that stand in for each \uN
};

// Destinations whose content is never shown.
const std::set<std::string>& Hidden() {
    // Word looks here only for the first control word of a group; the same name later in a group
    // hides nothing.
    static const std::set<std::string> names = {"fonttbl",
                                                "stylesheet",
                                                "info",
                                                "pict",
                                                "object",
                                                "objdata",
                                                "fldinst",
                                                "header",
                                                "footer",
                                                "headerl",
                                                "headerr",
                                                "footerl",
                                                "footerr",
                                                "footnote",
                                                "themedata",
                                                "colorschememapping",
                                                "latentstyles",
                                                "datastore",
                                                "xmlnsstbl",
                                                "listtable",
                                                "listoverridetable",
                                                "generator",
                                                "rsidtbl",
                                                "mmathPr",
                                                "listtext",
                                                "pntext",
                                                "pntxta",
                                                "pntxtb",
                                                "bkmkstart",
                                                "bkmkend",
                                                "shp",
                                                "shpinst",
                                                "nonshppict",
                                                "result",
                                                "comment",
                                                "annotation"};
    return names;
}

class Parser {
public:
    Parser(const std::string& text, QTextCursor& cursor, const QTextCharFormat& base)
        : m_text(text), m_cursor(cursor), m_base(base), m_cp(CodePage::AnsiCodePage()) {}

    // Returns how far the cursor moved, so each new paragraph counts as one character.
    int Run() {
        const int start = m_cursor.position();
        size_t i = 0;
        while (i < m_text.size()) {
            const char c = m_text[i];
            if (c == '{') {
                // Text gathered so far belongs to the outer group and must go out with its
                // formatting. In "{\rtf1 a{\b b}c}" this writes a plain, the closing brace writes
                // b bold, and c is plain again.
                Flush();
                m_stack.push_back(m_state);
                m_groupStart = true;
                ++i;
            } else if (c == '}') {
                Flush();
                if (m_stack.empty()) break;  // the document's own group has ended
                m_state = m_stack.back();
                m_stack.pop_back();
                m_groupStart = false;
                ++i;
                // The outermost group is closed; whatever follows it is not read.
                if (m_stack.empty()) break;
            } else if (c == '\\') {
                i = ControlWord(i + 1);
            } else if (c == '\r' || c == '\n') {
                // A bare line break in the source is no text. m_groupStart is left as it is, so a
                // destination name may follow on the next line.
                ++i;
            } else {
                m_groupStart = false;
                if (m_state.colors) {
                    if (c == ';') {
                        // A semicolon closes one table entry. An entry without components becomes
                        // an invalid colour, which Flush takes as the base colour:
                        // ";\red255\green0\blue0;" makes entry 0 invalid and entry 1 red.
                        m_colors.push_back(m_haveColor ? QColor(m_rgb[0], m_rgb[1], m_rgb[2]) : QColor());
                        m_haveColor = false;
                        m_rgb[0] = m_rgb[1] = m_rgb[2] = 0;
                    }
                } else if (m_skipChars > 0) {
                    --m_skipChars;
                } else {
                    Byte(c);
                }
                ++i;
            }
        }
        // Writes out the rest of a body that ends without its closing brace.
        Flush();
        return m_cursor.position() - start;
    }

private:
    // Takes the index after the backslash and returns the index of the first character not
    // consumed, where Run goes on.
    size_t ControlWord(size_t i) {
        if (i >= m_text.size()) return i;
        const char c = m_text[i];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            const bool groupStart = m_groupStart;
            m_groupStart = false;
            switch (c) {
                case '\'': {
                    // Both hex digits must be there: \'e9 becomes byte 0xE9. Otherwise only the
                    // quote is dropped and what follows is read as ordinary text.
                    if (i + 2 < m_text.size() && std::isxdigit(static_cast<unsigned char>(m_text[i + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(m_text[i + 2]))) {
                        const char hex[3] = {m_text[i + 1], m_text[i + 2], 0};
                        if (m_skipChars > 0)
                            --m_skipChars;
                        else
                            Byte(char(std::strtol(hex, nullptr, 16)));
                        return i + 3;
                    }
                    return i + 1;
                }
                case '\\':
                case '{':
                case '}':
                    if (m_skipChars > 0)
                        --m_skipChars;
                    else
                        Byte(c);
                    return i + 1;
                case '*':
                    // An optional destination: shown only when we know it.
                    if (groupStart) {
                        // m_groupStart is set again so that Word still treats the next word as a
                        // destination; m_optional makes it hide one that it would otherwise let
                        // through.
                        m_optional = true;
                        m_groupStart = true;  // the destination's name follows
                    }
                    return i + 1;
                case '~':
                    Unicode(u'\u00A0');
                    return i + 1;
                case '_':
                    Unicode(u'\u2011');
                    return i + 1;
                case '\r':
                case '\n':
                    // For a CR LF pair only the CR is consumed here and Run drops the LF, so the
                    // pair makes one paragraph.
                    Paragraph();
                    return i + 1;
                default:  // \- and the rest show nothing
                    return i + 1;
            }
        }
        size_t j = i;
        while (j < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[j]))) ++j;
        const std::string word = m_text.substr(i, j - i);
        bool hasNumber = false;
        long number = 0;
        size_t k = j;
        if (k < m_text.size() && (m_text[k] == '-' || std::isdigit(static_cast<unsigned char>(m_text[k])))) {
            const bool negative = m_text[k] == '-';
            if (negative) ++k;
            long value = 0;
            while (k < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[k])))
                value = std::min(value * 10 + (m_text[k++] - '0'), 1L << 30);
            number = negative ? -value : value;
            hasNumber = true;
        }
        // One blank belongs to the control word as its end; a second one is text.
        if (k < m_text.size() && m_text[k] == ' ') ++k;
        // Both marks are taken and cleared before Word runs, so they hold for one control word
        // only.
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        const bool optional = m_optional;
        m_optional = false;
        Word(word, hasNumber, number, groupStart, optional);
        return k;
    }

    void Word(const std::string& w, bool hasNumber, long n, bool groupStart, bool optional) {
        if (groupStart) {
            if (w == "colortbl") {
                Flush();
                m_state.colors = true;
                // The skip flag keeps the table from showing as text. Both flags end when the
                // closing brace restores the outer State.
                m_state.skip = true;
                return;
            }
            // Returns before the optional test and leaves skip alone, so a field inside a hidden
            // group stays hidden.
            if (w == "fldrslt" || w == "field") return;  // a field shows its result
            if (Hidden().count(w) || optional) {
                Flush();
                // Groups nested inside inherit the flag with the copied State, so the whole
                // destination stays hidden.
                m_state.skip = true;
                return;
            }
        }
        if (m_state.colors) {
            // The mask keeps a component within 0 to 255; 300 becomes 44.
            if (w == "red") m_rgb[0] = int(n & 255), m_haveColor = true;
            if (w == "green") m_rgb[1] = int(n & 255), m_haveColor = true;
            if (w == "blue") m_rgb[2] = int(n & 255), m_haveColor = true;
            return;
        }
        // A switch without a number turns on, as in \b, and only the number 0 turns it off, as in
        // \b0.
        const bool on = !hasNumber || n != 0;
        if (w == "b") {
            Set(m_state.bold, on);
        } else if (w == "i") {
            Set(m_state.italic, on);
        } else if (w == "ul") {
            Set(m_state.underline, on);
        } else if (w == "ulnone") {
            Set(m_state.underline, false);
        } else if (w == "strike") {
            Set(m_state.strike, on);
        } else if (w == "cf") {
            Flush();
            // Any index is stored as it comes; Flush checks it against the table.
            m_state.color = int(n);
        } else if (w == "plain") {
            Flush();
            m_state.bold = m_state.italic = m_state.underline = m_state.strike = false;
            m_state.color = 0;
        } else if (w == "par" || w == "line") {
            Paragraph();
        } else if (w == "tab") {
            Unicode(u'\t');
        } else if (w == "ansicpg" && hasNumber) {
            // An unsupported page is ignored and the one in use stays.
            if (CodePage::IsSupported(int(n))) m_cp = int(n);
        } else if (w == "uc" && hasNumber) {
            m_state.uc = int(std::max(0L, std::min(n, 8L)));
        } else if (w == "u" && hasNumber) {
            Unicode(char16_t(n < 0 ? n + 65536 : n));
            m_skipChars = m_state.uc;
        } else if (w == "lquote") {
            Unicode(u'\u2018');
        } else if (w == "rquote") {
            Unicode(u'\u2019');
        } else if (w == "ldblquote") {
            Unicode(u'\u201C');
        } else if (w == "rdblquote") {
            Unicode(u'\u201D');
        } else if (w == "bullet") {
            Unicode(u'\u2022');
        } else if (w == "endash") {
            Unicode(u'\u2013');
        } else if (w == "emdash") {
            Unicode(u'\u2014');
        }
    }

    void Set(bool& flag, bool value) {
        if (flag == value) return;
        // Has to run before the assignment, because flag refers to a member of m_state that Flush
        // reads. A switch that changes nothing returns earlier and does not split the run.
        Flush();
        flag = value;
    }

    void Byte(char c) {
        if (m_state.skip) return;
        // Bytes are kept undecoded because a character of a double-byte code page needs both of
        // its bytes together.
        m_bytes.push_back(c);
    }

    void Unicode(char16_t c) {
        if (m_state.skip) return;
        // Earlier bytes must be decoded first, or the new character would land in front of them.
        FlushBytes();
        m_pending.push_back(QChar(c));
    }

    void Paragraph() {
        if (m_state.skip) return;
        // The gathered text belongs to the paragraph that ends here.
        Flush();
        m_cursor.insertBlock();
    }

    void FlushBytes() {
        if (m_bytes.empty()) return;
        m_pending += QString::fromStdU16String(CodePage::ToUtf16(m_bytes, m_cp));
        m_bytes.clear();
    }

    void Flush() {
        FlushBytes();
        if (m_pending.isEmpty()) return;
        // Starts from the base each time, so nothing carries over from the run before. Formatting
        // is only added: bold in the base is not removed by \b0.
        QTextCharFormat f = m_base;
        if (m_state.bold) f.setFontWeight(QFont::Bold);
        if (m_state.italic) f.setFontItalic(true);
        if (m_state.underline) f.setFontUnderline(true);
        if (m_state.strike) f.setFontStrikeOut(true);
        // Index 0, a negative index, one past the table and an invalid entry all keep the colour
        // of the base.
        if (m_state.color > 0 && size_t(m_state.color) < m_colors.size() && m_colors[size_t(m_state.color)].isValid())
            f.setForeground(m_colors[size_t(m_state.color)]);
        m_cursor.insertText(m_pending, f);
        m_pending.clear();
    }

    // Text and cursor are held by reference, so both must outlive the parser.
    const std::string& m_text;
    QTextCursor& m_cursor;
    QTextCharFormat m_base;
    int m_cp;
    State m_state;
    std::vector<State> m_stack;
    std::vector<QColor> m_colors;
    int m_rgb[3] = {0, 0, 0};
    bool m_haveColor = false;
    bool m_groupStart = false;
    bool m_optional = false;
    int m_skipChars = 0;
    // Always comes after m_pending in text order; FlushBytes relies on this when it appends.
    std::string m_bytes;
    QString m_pending;
};

}  // namespace

int CRtfReader::Insert(const std::string& body, QTextCursor& cursor, const QTextCharFormat& base) {
    // Only a match at the very first character counts, so a leading blank makes the body plain
    // text.
    if (body.rfind("{\\rtf", 0) != 0) {
        const int start = cursor.position();
        const QString text = QString::fromStdU16String(CodePage::ToUtf16(body, CodePage::AnsiCodePage()));
        // The pair stands first in the pattern so that CR LF counts as one break. "a\r\n\r\nb"
        // gives three lines, the middle one empty, and a returned count of 4.
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i) cursor.insertBlock();
            cursor.insertText(lines[i], base);
        }
        return cursor.position() - start;
    }
    Parser parser(body, cursor, base);
    return parser.Run();
}

}  // namespace CHAT
