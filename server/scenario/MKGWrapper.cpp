/*
 * Parses a line-based game description into the storage tree, all within the path constructor.
 * LineReader hands out lines strictly in file order, so the sequence of Next calls is the file
 * format: one call added, dropped or moved shifts every later field. Teams are read before the
 * races but stored after them, because their members are resolved against the race names and ids
 * collected in between. Most texts are stored as the bytes read, while names used for matching are
 * first converted from code page 866.
 */
#include "server/scenario/MKGWrapper.h"

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "platform/CodePage.h"
#include "server/scenario/NumberText.h"
#include "server/scenario/ScenarioException.h"
#include "server/scenario/ScenarioTeam.h"

namespace SCENARIO {
namespace {

// Bounds the memory used, since the constructor loads the whole file into one string and then
// copies it into lines. A file of exactly 67108864 bytes is still accepted.
constexpr uintmax_t kMaxDescriptionBytes = 64u * 1024 * 1024;

// Whole lines (a long line is never split); trailing CR, LF, blanks and tabs
// cut; every line past the end reads as empty.
class LineReader {
public:
    explicit LineReader(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            // Empty lines keep their place, so "a\n\nb" gives "a", "" and "b". A final line feed
            // adds no extra line, because start then equals the text size and the loop ends.
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            size_t last = line.find_last_not_of("\r\n \t");
            line.erase(last == std::string::npos ? 0 : last + 1);
            m_lines.push_back(std::move(line));
            start = end + 1;
        }
    }
    std::string Next() { return m_next < m_lines.size() ? m_lines[m_next++] : std::string(); }
    // Cannot wrap below zero, because Next stops advancing m_next at the end of the list.
    size_t Remaining() const { return m_lines.size() - m_next; }

private:
    std::vector<std::string> m_lines;
    size_t m_next = 0;
};

// Runs of blanks and tabs count as one separator, so no word is ever empty and a blank line gives
// an empty list.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
        size_t end = line.find_first_of(" \t", pos);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::u16string FromDos(const std::string& text) { return CodePage::ToUtf16(text, CodePage::Cp866); }

StorageNode::Ptr NewChild(StorageNode& parent, const std::u16string& key) {
    auto child = std::make_shared<StorageNode>();
    parent.AddChild(key, child);
    return child;
}

}  // namespace

CMKGWrapper::CMKGWrapper(ViewTag) : CTreeStorage(false) {}

// Uses plain new because std::make_unique could not reach the private constructor. The tag selects
// the constructor that reads no file.
std::unique_ptr<CTreeStorage> CMKGWrapper::MakeView() const {
    return std::unique_ptr<CTreeStorage>(new CMKGWrapper(ViewTag{}));
}

CMKGWrapper::CMKGWrapper(const std::filesystem::path& path) : CTreeStorage(false) {
    std::error_code ec;
    // The error_code overload does not throw for a missing file, so every read failure ends in the
    // same CScenarioException below.
    uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream file(path, std::ios::binary);
    if (ec || !file || size > kMaxDescriptionBytes)
        throw CScenarioException(u"Can't read file \"" + path.u16string() + u"\"");
    LineReader lines(std::string(std::istreambuf_iterator<char>(file), {}));

    StorageNode& top = *Root();
    std::string gameType = lines.Next();
    top.narrowTexts[u"game_type"] = gameType;
    top.narrowTexts[u"id"] = lines.Next();
    // The kind decides the layout that follows: #teamgame and #captains put a team count and one
    // line per team before the race count, #newgame goes straight to the race count.
    bool teamGame = EqualsIgnoringCase(gameType, "#teamgame");
    bool captains = EqualsIgnoringCase(gameType, "#captains");
    if (!teamGame && !captains && !EqualsIgnoringCase(gameType, "#newgame"))
        throw CScenarioException("FATAL ERROR: Unknown games type \"" + gameType + "\"");

    std::vector<ScenarioTeam> teams;
    if (teamGame || captains) {
        int count = LeadingInt(lines.Next());
        // Next never fails past the end, so without this bound a huge count would keep adding
        // empty teams. A count of 5 with 3 lines left is refused; a line without a number reads as
        // 0 and gives no teams.
        if (count < 0 || static_cast<size_t>(count) > lines.Remaining())
            throw CScenarioException(std::string("Invalid number of teams in description."));
        for (int t = 0; t < count; ++t) {
            ScenarioTeam team;
            std::vector<std::string> words = Words(lines.Next());
            for (size_t w = 0; w < words.size(); ++w) {
                // The line "Red A B" gives team Red with members A and B in a #teamgame, but three
                // members and no name taken from the line under #captains.
                if (teamGame && w == 0)
                    team.name = FromDos(words[w]);
                else
                    team.AddMember(FromDos(words[w]));
            }
            teams.push_back(std::move(team));
        }
    }

    int raceCount = LeadingInt(lines.Next());
    StorageNode::Ptr races = NewChild(top, u"races");
    races->integers[u"count"] = raceCount;
    StorageNode::Ptr planets = NewChild(top, u"planets");
    planets->reals[u"mapsize"] = LeadingDouble(lines.Next());
    planets->integers[u"count"] = LeadingInt(lines.Next());
    top.narrowTexts[u"options"] = lines.Next();

    std::map<std::u16string, int32_t> raceIds;
    // A count beyond the races present ends in the invalid ID exception: past the end the number
    // line reads as empty, which becomes 0 and then id -1.
    for (int r = 0; r < raceCount; ++r) {
        lines.Next();  // separator before each race
        StorageNode::Ptr race = NewChild(*races, u"race");
        // The file numbers races from 1 and the tree from 0, so "3" is stored as 2. The name is
        // read before the check so that the message can quote it.
        int32_t raceId = LeadingInt(lines.Next()) - 1;
        std::string raceName = lines.Next();
        if (raceId < 0) throw CScenarioException("Invalid ID in description for race \"" + raceName + "\"");
        // Keyed by the converted name, in the same form as the team members. A repeated name keeps
        // the later id.
        raceIds[FromDos(raceName)] = raceId;
        race->integers[u"id"] = raceId;
        race->narrowTexts[u"name"] = raceName;
        race->narrowTexts[u"password"] = raceName + "_" + lines.Next();
        race->narrowTexts[u"address"] = lines.Next();
        race->narrowTexts[u"codepage"] = lines.Next();
        race->narrowTexts[u"archive"] = lines.Next();
        race->narrowTexts[u"type"] = "player";
    }

    if (!teams.empty()) {
        StorageNode::Ptr teamsNode = NewChild(top, u"teams");
        for (ScenarioTeam& team : teams) {
            // Must come before the captain and the members are copied into the tree below.
            ResolveTeamMembers(team, raceIds);
            StorageNode::Ptr node = NewChild(*teamsNode, u"team");
            node->wideTexts[u"name"] = team.name;
            node->integers[u"captain"] = team.captain;
            for (const auto& [memberId, memberName] : team.members) {
                StorageNode::Ptr member = NewChild(*node, u"id");
                member->wideTexts[u"name"] = memberName;
                member->wideText = AsciiToWide(std::to_string(memberId));
            }
        }
    }
}

}  // namespace SCENARIO
