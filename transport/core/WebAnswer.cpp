/*
 * Turns the XML answers of web access points into plain values. The bytes pass through one loader,
 * which yields an empty document for malformed input, and then take one of two routes: the status
 * answer tolerates missing parts, while the game list insists on its root attributes. Failure
 * shows in the Error text, and the version is checked last, unless an error ended the reading
 * first. Nothing is cleared beforehand, so each answer needs a fresh object.
 */
#include "transport/core/WebAnswer.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pugixml.hpp>

namespace {

QString Text(const pugi::xml_attribute& a) { return QString::fromUtf8(a.value()); }

float ToVersion(const char* text) { return static_cast<float>(std::atof(text)); }

}  // namespace

int WebStateCode(const QString& status) {
    static const std::map<QString, int> table = {{QStringLiteral("Waiting"), WebWaiting},
                                                 {QStringLiteral("Ok"), WebOk},
                                                 {QStringLiteral("Rejected"), WebRejected},
                                                 {QStringLiteral("Unknown"), WebUnknown},
                                                 {QStringLiteral("Signed"), WebSigned}};
    const auto it = table.find(status);
    // The table holds the exact spellings, so "ok" gives WebUnknown while "Ok" gives WebOk.
    return it == table.end() ? WebUnknown : it->second;
}

QString WebStateText(int code) {
    switch (code) {
        case WebWaiting:
            return QStringLiteral("waiting");
        case WebOk:
            return QStringLiteral("ok");
        case WebRejected:
            return QStringLiteral("rejected");
        case WebUnknown:
            return QStringLiteral("unknown");
        case WebSigned:
            return QStringLiteral("signed");
        default:
            return {};
    }
}

namespace webxml {

long ToLong(const char* text) { return std::strtol(text, nullptr, 10); }

// Walks the whole subtree and joins plain text and CDATA. Tags of nested elements leave no trace,
// only the text inside them.
QString TextContent(const pugi::xml_node& node) {
    std::string text;
    struct Walker : pugi::xml_tree_walker {
        std::string* out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) *out += n.value();
            // Returning false would end the walk at this node.
            return true;
        }
    } walker;
    walker.out = &text;
    // traverse is not a const method in pugixml, but this walker only reads.
    const_cast<pugi::xml_node&>(node).traverse(walker);
    return QString::fromUtf8(text);
}

QString Required(const pugi::xml_node& node, const char* attribute) {
    const pugi::xml_attribute a = node.attribute(attribute);
    // Tells a missing attribute from an empty one: an empty value is returned as an empty string.
    if (!a) throw CTransportXmlError();
    return Text(a);
}

bool Load(pugi::xml_document& doc, const std::string& bytes) {
    // Default parsing: no DTD, no entity beyond the predefined ones.
    const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
    // A failed parse can leave a partial tree; the reset ensures that callers ignoring the result
    // find no root instead of half an answer.
    if (!r) doc.reset();
    return bool(r);
}

int64_t ParseOpened(const QString& text) {
    int month = 0, day = 0, year = 0;
    // Text after the third number is ignored, so "5/1/2004 10:00" still reads as 1 May 2004.
    if (std::sscanf(text.toLatin1().constData(), "%d/%d/%d", &month, &day, &year) != 3) return 0;
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Lets mktime work out whether daylight saving time applies on that day.
    tm.tm_isdst = -1;
    // mktime rewrites tm to a real date: 31 April becomes 1 May, so the day no longer matches and
    // the result is 0.
    const std::time_t t = std::mktime(&tm);
    // A day the month does not have (31 April) is not a date.
    if (t == std::time_t(-1) || tm.tm_mday != day || tm.tm_mon != month - 1) return 0;
    return int64_t(t);
}

}  // namespace webxml

QString S_WEB_ENVELOPE::GetErrorText() const { return QStringLiteral("! [%1] %2\n").arg(Signature, Error); }

bool S_WEB_ENVELOPE::ReadLenient(const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.child("root");
    if (root) {
        // Without this attribute Version stays 0, which CheckVersion later rejects.
        if (const auto a = root.attribute("interface")) Version = ToVersion(a.value());
        if (const auto a = root.attribute("signature")) Signature = Text(a);
    }
    if (const pugi::xml_node error = root.child("error")) {
        Error = webxml::TextContent(error);
        return false;
    }
    return true;
}

void S_WEB_ENVELOPE::CheckVersion() {
    // 1.0 itself passes. A version text without a leading number reads as 0 and fails here.
    if (Version < 1.0f) Error = QStringLiteral("Version of interface is invalid");
}

void S_WEB_ANSWER::Parse(const std::string& bytes) {
    pugi::xml_document doc;
    // The result can be ignored: malformed bytes leave no root, no error element and no games, so
    // Version stays 0 and CheckVersion reports the answer as invalid.
    webxml::Load(doc, bytes);
    if (!ReadLenient(doc)) return;
    for (const pugi::xml_node game : doc.child("root").child("games").children("game")) {
        const auto name = game.attribute("name");
        const auto status = game.attribute("status");
        if (!name || !status) continue;
        // If a game is listed twice, the later status replaces the earlier one.
        States[Text(name)] = WebStateCode(Text(status));
    }
    CheckVersion();
}

int S_WEB_ANSWER::State(const QString& game) const {
    const auto it = States.find(game);
    return it == States.end() ? WebUnknown : it->second;
}

// Fills the fields as it goes, so after a false result the entry may be half filled and must be
// dropped, as the game list does. One race without its attributes fails the whole game.
bool S_WEBGAME_ENTRY::Parse(const pugi::xml_node& game) {
    try {
        Name = webxml::Required(game, "name");
        Turns = webxml::ToLong(webxml::Required(game, "turns").toLatin1().constData());
        const pugi::xml_node legend = game.child("legend");
        if (!legend) return false;
        Legend = webxml::TextContent(legend);
        Players = webxml::ToLong(webxml::Required(game, "players").toLatin1().constData());
        // Only the exact text "Yes" counts as true; "yes" or "1" gives false.
        QuickStart = webxml::Required(game, "quick_start") == QLatin1String("Yes");
        Hr = webxml::Required(game, "hr") == QLatin1String("Yes");
        Private = webxml::Required(game, "private") == QLatin1String("Yes");
        const pugi::xml_node races = game.child("races");
        if (!races) return false;
        Authorized = webxml::ToLong(webxml::Required(races, "authorized").toLatin1().constData());
        Opened = webxml::ParseOpened(webxml::Required(game, "opened"));
        for (const pugi::xml_node race : races.children("race")) {
            S_WEBRACE_ENTRY entry;
            entry.Name = webxml::Required(race, "name");
            entry.Accepted = webxml::Required(race, "accepted") == QLatin1String("Yes");
            Races.push_back(entry);
        }
        // The game list uses the name as its key, so an empty one is refused even when the
        // attribute is present.
        return !Name.isEmpty();
    } catch (const CTransportXmlError&) {
        return false;
    }
}

S_WEBGAME_DESCRIPTION S_WEBGAME_ENTRY::ToDescription(const QString& signature, const QString& url) const {
    S_WEBGAME_DESCRIPTION d;
    d.Name = Name;
    d.Turns = int32_t(Turns);
    d.Players = int32_t(Players);
    d.Authorized = int32_t(Authorized);
    d.QuickStart = QuickStart;
    d.Private = Private;
    d.Hr = Hr;
    d.Opened = Opened;
    d.Legend = Legend;
    // The legend is text content, so this tag is found only if it was sent as CDATA or escaped
    // text, not as a real element.
    const int font = Legend.indexOf(QLatin1String("</FONT>"));
    if (font >= 0) {
        // Skips the seven characters of the closing tag and keeps what follows the first one, so a
        // marked "New" before "Big map" leaves "Big map".
        d.Legend = Legend.mid(font + 7).trimmed();
        d.Highlighted = true;
    }
    d.Signature = signature;
    d.URL = url;
    for (const S_WEBRACE_ENTRY& r : Races) d.Races[r.Name] = r.Accepted ? 1 : 0;
    return d;
}

void S_WEBGAMES_ANSWER::Parse(const std::string& bytes, const QString& url) {
    // Set before any check, so the URL is known even when the answer is an error.
    URL = url;
    pugi::xml_document doc;
    webxml::Load(doc, bytes);
    const pugi::xml_node root = doc.child("root");
    if (const pugi::xml_node error = root.child("error")) {
        Error = webxml::TextContent(error);
        return;
    }
    // Malformed bytes end here too, since they load as a document without a root. Signature is
    // still empty at this point, so the error line shows empty brackets.
    if (!root || !root.attribute("interface") || !root.attribute("signature")) {
        Error = QStringLiteral("The answer is not a game list");
        return;
    }
    Version = ToVersion(root.attribute("interface").value());
    Signature = Text(root.attribute("signature"));
    for (const pugi::xml_node game : root.child("games").children("game")) {
        S_WEBGAME_ENTRY entry;
        // A broken element costs only itself, never the rest of the list.
        if (!entry.Parse(game)) {
            ++Skipped;
            continue;
        }
        // A repeated name replaces the earlier game.
        Games[entry.Name] = entry;
    }
    // The games already read stay in the map when this sets Error, so a filled map does not mean a
    // good answer.
    CheckVersion();
}

QString S_WEBGAMES_ANSWER::GetListErrorText() const { return QStringLiteral("[%1] %2\n").arg(Signature, Error); }

void S_WEBGAMES_ANSWER::GetDescriptions(std::vector<S_WEBGAME_DESCRIPTION>& list) const {
    // Appends in order of name and leaves what the list already holds.
    for (const auto& [name, entry] : Games) list.push_back(entry.ToDescription(Signature, URL));
}
