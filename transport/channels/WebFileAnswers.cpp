/*
 * Turns an access point's XML answers into values and local files. The context constructor and
 * S_WEB_FILE_ANSWER::Parse both load the document, read the envelope and stop early when that
 * fails, so callers look at IsGood before they use the rest. WriteFile then picks a file element
 * of the kept document and converts its content to bytes: text is written directly, direct content
 * passes line by line through CDirectBodyDecoder. A path is returned only for a file that was
 * completed and flushed.
 */
#include "transport/channels/WebFileAnswers.h"

#include <QFile>
#include <cstdio>
#include <pugixml.hpp>

#include "platform/CodePage.h"
#include "transport/core/FileIntake.h"

namespace {

int Int(const pugi::xml_node& node, const char* attribute) {
    return int(webxml::ToLong(webxml::Required(node, attribute).toLatin1().constData()));
}

// pugixml returns a null node for a missing child and lets it be searched further, so a document
// without a root element ends in this exception too.
pugi::xml_node RequiredChild(const pugi::xml_node& node, const char* name) {
    const pugi::xml_node child = node.child(name);
    if (!child) throw CTransportXmlError();
    return child;
}

// A missing list is no error: the children of a null node are an empty range, so the result is
// empty. An item that lacks a required attribute throws and ends the whole read.
template <typename T>
std::vector<T> ReadList(const pugi::xml_node& files, const char* list, const char* item) {
    std::vector<T> out;
    for (const pugi::xml_node n : files.child(list).children(item)) {
        T entry;
        entry.Parse(n);
        out.push_back(entry);
    }
    return out;
}

}  // namespace

void CXMLContextParser::CResult::Parse(const pugi::xml_node& node) {
    File = webxml::Required(node, "file");
    Turn = Int(node, "turn");
    Num = Int(node, "num");
}

void CXMLContextParser::CBrHypercast::Parse(const pugi::xml_node& node) {
    CResult::Parse(node);
    Race = webxml::Required(node, "race");
}

void CXMLContextParser::CMessage::Parse(const pugi::xml_node& node) {
    CResult::Parse(node);
    Race = webxml::Required(node, "race");
    Game = webxml::Required(node, "game");
}

CXMLContextParser::CXMLContextParser(const std::string& bytes) {
    pugi::xml_document doc;
    webxml::Load(doc, bytes);
    if (!ReadLenient(doc)) return;
    const pugi::xml_node root = doc.child("root");
    const pugi::xml_node info = RequiredChild(root, "info");
    Turn = Int(info, "turn");
    const QString prep = webxml::Required(info, "prep");
    // An empty prep leaves Prep at -1, by which CheckRace asks for the turn's report instead of
    // preps.
    if (!prep.isEmpty()) Prep = int(webxml::ToLong(prep.toLatin1().constData()));
    Races = Int(info, "races");
    Planets = Int(info, "planets");
    Messages = Int(info, "messages");
    int first = 0, last = 0;
    // "3:9" gives 3 and 9. Unless both numbers are read, both bounds keep their 0, so half a range
    // is never used.
    if (std::sscanf(webxml::Required(info, "range").toLatin1().constData(), "%d:%d", &first, &last) == 2) {
        RangeFirst = first;
        RangeLast = last;
    }
    const pugi::xml_node files = RequiredChild(root, "files");
    Race = webxml::Required(files, "race");
    Invitation = webxml::Required(files, "invitation");
    Results = ReadList<CResult>(files, "results", "result");
    Hypercasts = ReadList<CBrHypercast>(files, "hypercasts", "hypercast");
    Broadcasts = ReadList<CBrHypercast>(files, "broadcasts", "broadcast");
    MessageList = ReadList<CMessage>(files, "messages", "message");
    CheckVersion();
}

QStringList CXMLContextParser::FileNames() const {
    QStringList names;
    for (const auto& r : Results) names << r.File;
    for (const auto& r : Hypercasts) names << r.File;
    for (const auto& r : Broadcasts) names << r.File;
    for (const auto& r : MessageList) names << r.File;
    return names;
}

// A line may span two calls: m_line keeps its start until the line feed arrives. Text after the
// last line feed is not decoded, so the caller has to end the data with one.
void CDirectBodyDecoder::Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r') continue;
        if (c == '\n') {
            OnLine();
            m_line.clear();
        } else {
            m_line += c;
        }
    }
}

// m_state starts as the Kind, so 0 waits for a report header and 1 for a message header; 2 waits
// for a pair of lengths and 3 collects packed lines. Lines that don't fit are passed over in
// states 0 to 2, while lengths out of bounds or a bad packed line set m_broken for good.
void CDirectBodyDecoder::OnLine() {
    if (m_broken) return;
    char f1[256], f2[256], f3[256];
    unsigned long size = 0, plain = 0, packed = 0;
    int turn = 0, prep = 0;
    switch (m_state) {
        case 0:
            if (std::sscanf(m_line.c_str(), "*** Report:%255s User:%255s Turn:%d Preparsing:%d Size:%lu ***", f1, f2,
                            &turn, &prep, &size) == 5) {
                m_remaining = int64_t(size);
                m_state = 2;
            }
            break;
        case 1:
            if (std::sscanf(m_line.c_str(), "*** Message:%255s User:%255s Size:%lu File:%255s ***", f1, f2, &size,
                            f3) == 4) {
                m_remaining = int64_t(size);
                m_state = 2;
            }
            break;
        case 2:
            if (std::sscanf(m_line.c_str(), "%lu,%lu", &plain, &packed) == 2) {
                // The peer's lengths are bounded before anything is allocated.
                if (plain == 0 || packed == 0 || plain > CBlockBuffer::kMaxBlock || packed > CBlockBuffer::kMaxBlock ||
                    int64_t(plain) > m_remaining) {
                    m_broken = true;
                    return;
                }
                m_plain.Reset(uint32_t(plain));
                m_packed.Reset(uint32_t(packed));
                m_state = 3;
            }
            break;
        case 3:
            if (!m_packed.DecodeLine(m_line.data(), m_line.size())) {
                m_broken = true;
                return;
            }
            // With a header size of 300 and blocks of 200 and 100 plain bytes, m_remaining goes
            // 300, 100, 0 and the body is complete. It drops only after the write succeeded; one
            // more block after 0 fails the length check above.
            if (m_packed.IsFull()) {
                if (!m_packed.InflateTo(m_plain) ||
                    m_output.write(m_plain.Data().data(), qint64(m_plain.Expected())) != qint64(m_plain.Expected())) {
                    m_broken = true;
                    return;
                }
                m_remaining -= m_plain.Expected();
                m_state = 2;
            }
            break;
    }
}

void S_WEB_FILE_ANSWER::Parse(const std::string& bytes) {
    m_doc = std::make_shared<pugi::xml_document>();
    webxml::Load(*m_doc, bytes);
    if (!ReadLenient(*m_doc)) return;
    CheckVersion();
}

S_WEB_FILE_ANSWER::Outcome S_WEB_FILE_ANSWER::WriteFile(const QString& name, CDirectBodyDecoder::Kind kind,
                                                        QString& path) {
    path.clear();
    if (!m_doc) return Broken;
    // The element is picked by comparing its attribute: a name from the
    // server never becomes part of a query.
    pugi::xml_node element;
    for (const pugi::xml_node f : m_doc->child("root").children("file")) {
        if (name.isEmpty() || QString::fromUtf8(f.attribute("name").value()) == name) {
            element = f;
            break;
        }
    }
    if (!element) return Broken;
    Name = webxml::Required(element, "name");
    const QString encoding = webxml::Required(element, "encoding");
    const QString content = webxml::TextContent(element);
    if (encoding != QLatin1String("direct") && encoding != QLatin1String("text")) return Broken;
    // The encoding is judged first, so an unknown one is Broken even when there is no content.
    if (content.trimmed().isEmpty()) return Empty;
    CTempFile file;
    if (!file.IsValid()) return Broken;
    if (encoding == QLatin1String("direct")) {
        std::string text = CodePage::FromUtf16(content.toStdU16String(), CodePage::AnsiCodePage());
        // The first and last byte are cut off and one line feed is added: "\nabc\n" becomes
        // "abc\n". Without the added line feed, Feed would leave the last line undecoded.
        if (text.size() > 2) text = text.substr(1, text.size() - 2);
        text += '\n';
        CDirectBodyDecoder decoder(kind, file.File());
        decoder.Feed(text.data(), text.size());
        if (!decoder.Complete()) return Broken;
    } else {
        const std::string bytes = CodePage::FromUtf16(content.toStdU16String(), CodePage::Cp866);
        if (file.File().write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) return Broken;
    }
    // Buffered bytes can still fail to be written, so the flush is checked before the path is
    // given out.
    if (!file.File().flush()) return Broken;
    path = file.Keep();
    return Written;
}
