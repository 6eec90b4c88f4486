#pragma once
// The mail editor's loader: a worker thread (idle priority) that, whenever
// the selection of the mail table changes, reads the selected message's
// header fields from its row, reads and decodes its file (DOS Cyrillic) and
// splits it into lines, and hands the results to the editor on the
// user-interface thread: the selection count, the header and the text, each
// posted with its own copy (the records live only for the call), so the worker
// never waits for that thread. A load in progress is discarded when the editor
// cancels it. The editor stops the loader with Stop() (which joins the worker
// and drops what it posted and was not yet delivered), which its destructor
// must do before the target goes away.
#include <QObject>
#include <QString>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/foundation/NameFilters.h"
#include "client/foundation/SmartPtr.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ThreadWait.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "platform/Event.h"

struct S_MAILHEADER {
    QString texts[8];
    int32_t kind = 0;  // 1 private to oneself, 2 private, 3 wall, 4 hypercast, 5 gmswall, 6 gmsprivate
};

struct S_MAILTEXT {
    QString path;
    std::u16string status;
    std::vector<S_QUOTEDLINE> lines;
};

class CTableCatalog;

class IMailLoaderTarget {
public:
    virtual ~IMailLoaderTarget() = default;
    // No row or several rows selected.
    virtual void OnMailSelCount(int count) = 0;
    // Null clears the header.
    virtual void OnMailHeader(const S_MAILHEADER* header) = 0;
    virtual void OnMailText(bool isNew, const S_MAILTEXT& text) = 0;
};

class CMailLoader {
public:
    static constexpr int kMailTable = STRID::MailTable;

    // uiContext: an object living on the user-interface thread; deliveries run there.
    // shutdown: the program's shutdown event, which ends the worker as Stop() does (null: none).
    // catalog: where the worker reads the mail table's columns; it outlives the loader.
    CMailLoader(const CTableCatalog& catalog, QObject* uiContext, IMailLoaderTarget* target,
                CEvent* shutdown = nullptr);
    ~CMailLoader();

    void Start();
    void Stop();
    // The selection changed: the rows are copied and the worker woken.
    void SetSelection(const std::list<AUTO::CSmartPtr<CTableItem>>& rows);
    // Discards a load in progress.
    void Cancel() { cancelEvent.Set(); }

    CEvent stopEvent = CEvent::ManualReset();
    CEvent loadEvent = CEvent::AutoReset();
    CEvent cancelEvent = CEvent::ManualReset();

    // Parts of the worker, usable on their own.
    static S_MAILHEADER BuildHeader(const CTableItem& row, const CTableHeader& columns);
    // Lines end at CR or LF; a LF right after a break belongs to it.
    static std::vector<S_QUOTEDLINE> SplitMailLines(const std::u16string& text);

private:
    void WorkerProc();
    void Deliver(std::function<void()> call);

    const CTableCatalog& m_catalog;
    QObject* m_context;
    IMailLoaderTarget* m_target;
    CEvent* m_shutdown;
    std::mutex m_mutex;
    std::list<AUTO::CSmartPtr<CTableItem>> m_selection;
    CThreadHandle m_worker;
    // Deliveries hold it weakly; Stop() replaces it, so the stopped worker's go.
    std::shared_ptr<int> m_deliveries = std::make_shared<int>(0);
};
