// The client's database of one imported report, in a temporary folder that
// lives as long as the object, read back record by record: what the tests
// that compare the server's report with the client's reading look at.
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/SmartPtr.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"

namespace e2esupport {

class CReportDatabase {
public:
    // An empty database for the report of that race and turn.
    CReportDatabase(const std::u16string& race, int turn) {
        m_registry = std::make_unique<CGameDBRegistry>(m_dir.path());
        m_registry->Create(race, static_cast<uint16_t>(turn), 0);
        m_db = m_registry->Find(S_GAMEKEY(static_cast<uint16_t>(turn), 0, race));
    }
    CReportDatabase(const CReportDatabase&) = delete;
    CReportDatabase& operator=(const CReportDatabase&) = delete;

    CGameDB& DB() { return *m_db; }

    // The records of a chain, with their links, in the chain's order.
    template <ERecordKind K>
    std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> Chain(const S_STORAGELINK& chain) {
        std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> out;
        if (chain.IsNone()) return out;
        CGameDBView view(*m_db, CGameDBView::ReadOnly);
        view.template ForEach<K>(chain, [&](const S_STORAGELINK& link, typename RecordKind<K>::Record* r) {
            out.emplace_back(link, *r);
            return true;
        });
        return out;
    }
    // Every record of a kind the report stored.
    template <ERecordKind K>
    std::vector<std::pair<S_STORAGELINK, typename RecordKind<K>::Record>> All() {
        S_STORAGELINK entry;
        {
            CGameDBView view(*m_db, CGameDBView::ReadOnly);
            entry = view.FindDirEntry(kKeyReport, K);
        }
        return Chain<K>(entry);
    }
    // A stored text; empty for no link.
    std::u16string TextOf(const S_STORAGELINK& link) {
        if (link.IsNone()) return {};
        CGameDBView view(*m_db, CGameDBView::ReadOnly);
        return view.ReadString(link);
    }
    // The name of the record a link points at: "<none>" for no link, "<bad>" for a link to nothing.
    template <ERecordKind K>
    std::u16string NameOf(const S_STORAGELINK& link) {
        if (link.IsNone()) return u"<none>";
        CGameDBView view(*m_db, CGameDBView::ReadOnly);
        const auto* r = view.RecordAt<K>(link);
        return r ? view.ReadString(r->name) : u"<bad>";
    }
    // The number of the planet a link points at: -1 for no link, -2 for a link to nothing.
    int PlanetNumber(const S_STORAGELINK& link) {
        if (link.IsNone()) return -1;
        CGameDBView view(*m_db, CGameDBView::ReadOnly);
        const S_PLANETSTATE* p = view.RecordAt<RK_PLANET>(link);
        return p ? p->number : -2;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CGameDBRegistry> m_registry;
    AUTO::CSmartPtr<CGameDB> m_db;
};

}  // namespace e2esupport
