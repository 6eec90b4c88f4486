#pragma once
// The XML answers of web access points: the envelope every answer shares
// (root "interface" and "signature", "root/error", the interface version
// rule), the status answer of the join, state, remove and upload requests,
// and the game list. Parsed with pugixml from the bytes received: no DTD and
// no external entity is ever processed. Plain values, one thread each.
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "transport/core/TransportRecords.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

// Request states of the status answers.
enum WebRequestState : int { WebWaiting = 0, WebOk = 1, WebRejected = 2, WebUnknown = 3, WebSigned = 4 };
// The code of a status text: exact and case-sensitive; a text outside the
// table is Unknown (never "Waiting", which would report a request as taken).
int WebStateCode(const QString& status);
// "waiting", "ok", "rejected", "unknown", "signed"; empty for other codes.
QString WebStateText(int code);

// The envelope: interface version, signature and error.
struct S_WEB_ENVELOPE {
    float Version = 0;
    QString Signature;
    QString Error;

    bool IsGood() const { return Error.isEmpty(); }
    // "! [signature] error\n"
    QString GetErrorText() const;
    // Lenient order: root attributes first (missing ones stay empty), then
    // "root/error" (when present nothing else is read). False when the error
    // ended the reading.
    bool ReadLenient(const pugi::xml_document& doc);
    // Marks an answer whose version is below 1.0.
    void CheckVersion();
};

struct S_WEB_ANSWER : S_WEB_ENVELOPE {
    std::map<QString, int> States;

    // Lenient order, then every "root/games/game" ("name", "status"); a game
    // element without those is skipped.
    void Parse(const std::string& bytes);
    // The game's state; Unknown when the answer does not list it.
    int State(const QString& game) const;
};

struct S_WEBRACE_ENTRY {
    QString Name;
    bool Accepted = false;
};

struct S_WEBGAME_ENTRY {
    QString Name;
    QString Legend;
    long Turns = 0;
    long Players = 0;
    long Authorized = 0;
    bool QuickStart = false;
    bool Hr = false;
    bool Private = false;
    int64_t Opened = 0;
    std::vector<S_WEBRACE_ENTRY> Races;

    // False when a required item is missing.
    bool Parse(const pugi::xml_node& game);
    S_WEBGAME_DESCRIPTION ToDescription(const QString& signature, const QString& url) const;
};

struct S_WEBGAMES_ANSWER : S_WEB_ENVELOPE {
    std::map<QString, S_WEBGAME_ENTRY> Games;
    QString URL;
    // Game elements that lacked a required item and were skipped.
    int Skipped = 0;

    // Strict order: "root/error" first; then "root" with "interface" and
    // "signature" (a missing one is an error); then the games; then the
    // version rule.
    void Parse(const std::string& bytes, const QString& url);
    // "[signature] error\n" (the game list's line has no prefix).
    QString GetListErrorText() const;
    void GetDescriptions(std::vector<S_WEBGAME_DESCRIPTION>& list) const;
};

// Helpers shared with the web receiver's answers.
namespace webxml {
// atoi's reading: leading blanks and a sign, digits up to the first other character, 0 without digits.
long ToLong(const char* text);
// Every text below the node, in document order (an element's text content).
QString TextContent(const pugi::xml_node& node);
// The attribute's text; throws CTransportXmlError when it is missing.
QString Required(const pugi::xml_node& node, const char* attribute);
// Loads the bytes; a document that is not well formed loads as an empty one.
bool Load(pugi::xml_document& doc, const std::string& bytes);
// "m/d/y" to local midnight of that day; 0 when three numbers are not read or
// the date is not a real one.
int64_t ParseOpened(const QString& text);
}  // namespace webxml
