/*
 * Turns a document into rich text that CRtfReader can read back. Each fragment becomes a group of
 * its own, so its formatting ends at the brace and needs no switching off. The body is built
 * first, because the colour table that must precede it is known only after all fragments have been
 * seen.
 */
#include "client/chat/RtfWriter.h"

#include <QTextBlock>
#include <QTextFragment>
#include <vector>

#include "platform/CodePage.h"

namespace CHAT {

namespace {

void AppendText(std::string& out, const QString& text, int codePage) {
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == 0x2028) {
            out += "\\line ";
        } else if (c < 0x80) {
            // Other control characters are dropped.
            if (c >= 0x20) out += char(c);
        } else {
            bool exact = true;
            const std::string narrow = CodePage::FromUtf16(std::u16string(1, c), codePage, &exact);
            if (exact && narrow.size() == 1) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", unsigned(uint8_t(narrow[0])));
                out += hex;
            } else {
                out += "\\u" + std::to_string(int16_t(c)) + "?";
            }
        }
    }
}

}  // namespace

std::string CRtfWriter::Write(const QTextDocument& document) {
    const int codePage = CodePage::AnsiCodePage();
    std::vector<QColor> colours;
    auto colourIndex = [&](const QColor& c) {
        // Indices start at 1 because the table opens with an empty entry 0, the default colour.
        for (size_t i = 0; i < colours.size(); ++i)
            if (colours[i].rgb() == c.rgb()) return int(i) + 1;
        colours.push_back(c);
        return int(colours.size());
    };
    std::string body;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Written between blocks only, so no empty paragraph is added at the end.
        if (!firstBlock) body += "\\par\n";
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat f = fragment.charFormat();
            std::string group = "{";
            if (f.fontWeight() >= QFont::Bold) group += "\\b";
            if (f.fontItalic()) group += "\\i";
            if (f.fontUnderline()) group += "\\ul";
            if (f.fontStrikeOut()) group += "\\strike";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                group += "\\cf" + std::to_string(colourIndex(f.foreground().color()));
            // A blank ends the last control word; without one it would be text.
            if (group.size() > 1) group += ' ';
            AppendText(group, fragment.text(), codePage);
            body += group + "}";
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage) + "\\deff0{\\fonttbl{\\f0 Tahoma;}}";
    if (!colours.empty()) {
        out += "{\\colortbl ;";
        for (const QColor& c : colours)
            out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
                   std::to_string(c.blue()) + ";";
        out += "}";
    }
    out += "\n" + body + "}";
    return out;
}

}  // namespace CHAT
