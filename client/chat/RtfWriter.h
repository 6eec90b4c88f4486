#pragma once
// Writes a text document as the rich text of a chat message body: text in
// the ANSI code page with \uN for the rest, bold, italic, underline,
// strike-out and text colours, paragraphs and tabs; what CRtfReader reads
// back. Any thread, one document per call.
#include <QTextDocument>
#include <string>

namespace CHAT {

class CRtfWriter {
public:
    static std::string Write(const QTextDocument& document);
};

}  // namespace CHAT
