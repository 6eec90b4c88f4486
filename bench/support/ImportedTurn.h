// A generated turn imported into a game database of its own, in a temporary
// folder that lives as long as the object, with its derived values updated:
// what the client's benchmarks run over.
#pragma once

#include <QTemporaryDir>

#include "client/foundation/ObjectLock.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/report/PostImport.h"
#include "client/turndata/report/ReportParser.h"
#include "testsupport/GeneratedReport.h"

namespace benchsupport {

class CImportedTurn {
public:
    explicit CImportedTurn(const benchreport::S_REPORTSHAPE& shape, uint16_t turn = 12) {
        m_registry.Attach(new CGameDBRegistry(m_dir.path()));
        m_key = S_GAMEKEY(turn, m_registry->Create(u"Zorgons", turn, 0), u"Zorgons");
        m_db = m_registry->Find(m_key);
        ImportReport(*m_db, benchreport::MakeReport(shape));
        CObjectLock<CGameDB> lock(m_db.Get());
        UpdateDerivedValues(*m_db);
    }
    CImportedTurn(const CImportedTurn&) = delete;
    CImportedTurn& operator=(const CImportedTurn&) = delete;

    CGameDB& Db() const { return *m_db; }
    const AUTO::CSmartPtr<CGameDB>& DbPtr() const { return m_db; }
    const AUTO::CSmartPtr<CGameDBRegistry>& Registry() const { return m_registry; }
    const S_GAMEKEY& Key() const { return m_key; }

private:
    QTemporaryDir m_dir;
    AUTO::CSmartPtr<CGameDBRegistry> m_registry;
    S_GAMEKEY m_key;
    AUTO::CSmartPtr<CGameDB> m_db;
};

}  // namespace benchsupport
