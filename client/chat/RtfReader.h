#pragma once
// Reads the rich text of a chat message body into a text document: text,
// bold, italic, underline, strike-out, text colours from the colour table,
// paragraphs, tabs and the character escapes (\'hh in the document's code
// page, \uN). Everything else is dropped unseen: embedded objects, pictures,
// field instructions (a field shows its result text only), font and style
// tables and every unknown "\*" destination. Bodies come from other users,
// so nothing in them is run or fetched. A body that is not rich text is
// shown as plain text in the ANSI code page. Any thread, one reader per call.
#include <QTextCharFormat>
#include <QTextCursor>
#include <string>

namespace CHAT {

class CRtfReader {
public:
    // Inserts the body at the cursor, each run in `base` changed by the
    // body's own formatting. The count of characters inserted.
    static int Insert(const std::string& body, QTextCursor& cursor, const QTextCharFormat& base);
};

}  // namespace CHAT
