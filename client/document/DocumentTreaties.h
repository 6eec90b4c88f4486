#pragma once
// The game's treaties and its message templates, kept in
// "<game>.misc/treaties.xml" and "<game>.misc/templates.xml" beside the game's
// file. A treaty is found by its digest, a number drawn at random when it is
// added. Any thread: one lock guards the list, its index and the templates.
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/records/Treaties.h"
#include "client/script/GameKey.h"
#include "platform/CriticalSection.h"

class CDocumentTreaties {
public:
    // modified runs after every change the game's file keeps.
    explicit CDocumentTreaties(std::function<void()> modified) : m_Modified(std::move(modified)) {}
    CDocumentTreaties(const CDocumentTreaties&) = delete;
    CDocumentTreaties& operator=(const CDocumentTreaties&) = delete;

    // Adds a copy under a new digest (never 0xFFFFFFFF, never one in use) and answers it.
    uint32_t Add(const S_TREATY& treaty);
    bool Remove(uint32_t digest);
    // The treaty of the digest; an unknown digest answers turns -1 and digest 0xFFFFFFFF.
    S_TREATY Get(uint32_t digest) const;
    std::vector<S_TREATY> All() const;
    // Replaces the treaty of the same digest (an unknown one changes nothing).
    bool Update(const S_TREATY& treaty);
    // An offered treaty becomes signed, a signed one broken, each with its time.
    void Sign(uint32_t digest);
    void Break(uint32_t digest);
    // The state of each digest (0 for an unknown one).
    void States(const std::vector<uint32_t>& digests, std::vector<int>& states) const;
    // Warnings about signed treaties that end within three turns of the shown turn.
    void Warnings(const S_GAMEKEY& shown, std::list<std::u16string>& out) const;

    // The game's message templates file as text (empty: none was read). The
    // templates windows replace it after each change; the game writes it when saved.
    std::string TemplatesXml() const;
    void SetTemplatesXml(const std::string& xml);

    // Writes both files into the folder (ending in "/"); failures go to log.
    void Save(const QString& miscFolder, const std::function<void(const QString&)>& log) const;
    // Reads both files; a damaged file is kept aside as "<name>.damaged" and reads as empty.
    void Load(const QString& miscFolder, const std::function<void(const QString&)>& log);

private:
    // A treaty in state `from` goes to state `to` with the time stamped into
    // the field; the change counts whenever the treaty exists.
    void Advance(uint32_t digest, int32_t from, int32_t to, int64_t S_TREATY::*stamp);

    std::function<void()> m_Modified;
    mutable CCriticalSection m_Lock;
    std::vector<S_TREATY> m_Treaties;
    std::map<uint32_t, int> m_Index;
    std::string m_TemplatesXml;
};
