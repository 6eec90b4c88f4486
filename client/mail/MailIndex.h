#pragma once
// The index of one mail folder ("index.xml": a "root" element with one
// "message" element per message file) and the small helpers every mail
// component reads and writes its entries with.
//
// CMailIndex is a view over the document's shared index (S_MAILINDEX): the
// caller holds S_MAILINDEX::cs around every call, as around the whole mail
// operation. Entries are matched by comparing attribute values in code, never
// by pasting received text into a query, so a quote in a race name matches
// only itself.
#include <QString>
#include <pugixml.hpp>
#include <vector>

#include "client/document/DocumentServices.h"

// A missing element or attribute of an index entry or of a received record.
struct CMailXmlError {
    uint32_t code;  // the error code written to the log
    QString what;
};
constexpr uint32_t kMailErrorPointer = 0x80004003;  // a missing attribute or element

class CMailIndex {
public:
    explicit CMailIndex(S_MAILINDEX& index) : m_index(index) {}

    // Loads the file into the shared document and remembers its path; false
    // when it is missing or not well-formed (a missing file is not created).
    bool Load(const QString& path);
    // The "root" element; empty when none is loaded.
    pugi::xml_node GetRoot() const;
    std::vector<pugi::xml_node> SelectMessages() const;
    // Writes the document to the loaded path through a temporary file; false with a log line.
    bool Save();
    CCriticalSection& Lock() { return m_index.cs; }

private:
    S_MAILINDEX& m_index;
};

namespace MAIL {

// The "message" children of the node whose attribute equals the value exactly.
std::vector<pugi::xml_node> SelectMessagesByAttribute(pugi::xml_node node, const char* name, const QString& value);
// A new "message" element appended as the node's last child.
pugi::xml_node AppendMessageElement(pugi::xml_node node);
// Sets or replaces the attribute (an existing one keeps its place).
void SetXMLAttribute(pugi::xml_node element, const char* name, const QString& value);
void SetTurnAttribute(pugi::xml_node element, int turn);
// The attribute's text; throws CMailXmlError when the node or the attribute is missing.
QString GetXMLAttribute(pugi::xml_node node, const char* name);
bool HasXMLAttribute(pugi::xml_node node, const char* name);
// The "to" children of an outgoing hypercast entry.
std::vector<pugi::xml_node> SelectRecipientElements(pugi::xml_node node);

// True for a name that can only mean a file inside its folder: not empty, no
// separator, not "." or "..", no control character, not the folder's index
// and at most 255 bytes. Names from received mail and from index files pass
// this before any copy, move or delete.
bool IsPlainFileName(const QString& name);
// The local time as an entry's "received" text: "%m/%d/%Y %H:%M:%S".
QString FormatReceivedTime();
// Reads a "received" text ("%d/%d/%d %d:%d:%d", month first); the current time
// when fewer than six numbers are read.
qint64 ParseReceivedTime(const QString& text);

// Copies a file without ever replacing one; false when the target exists or the copy fails.
bool CopyFileNoReplace(const QString& from, const QString& to);
// Renames a file without ever replacing one; false when the target exists or the move fails.
bool MoveFileNoReplace(const QString& from, const QString& to);

// "Code = %08lx Code meaning = %s" for the program log.
QString ErrorLine(uint32_t code, const QString& what);

}  // namespace MAIL
