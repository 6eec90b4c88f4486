/*
 * Loads the selected mail message on a worker thread and posts the results to the user-interface
 * thread. SetSelection stores the rows under m_mutex and sets loadEvent; WorkerProc wakes, copies
 * the selection, builds the header, then reads and splits the file. Each result goes through
 * Deliver, which ties it to the token in m_deliveries. Stop joins the worker before it replaces
 * that token, so a later Start begins with no old results pending.
 */
#include "client/widgets/MailLoader.h"

#include <QFile>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/Log.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "platform/CodePage.h"

namespace {
// The display text of the row's cell under the column, read from a copy: rows are shared and never change here.
QString CellText(const CTableItem& row, const CTableHeader& columns, int columnId) {
    // A column the table lacks, or a row with fewer cells than columns, gives an empty string.
    const int index = columns.GetCellIndex(columnId);
    if (index < 0 || size_t(index) >= row.m_cells.size()) return {};
    S_TABLECELL cell = row.m_cells[size_t(index)];
    cell.UpdateText();
    return QString::fromStdU16String(cell.m_text);
}
}  // namespace

// Without a shutdown event stopEvent fills its place too, so the wait list in WorkerProc keeps
// three entries and loadEvent stays at index 2.
CMailLoader::CMailLoader(const CTableCatalog& catalog, QObject* uiContext, IMailLoaderTarget* target, CEvent* shutdown)
    : m_catalog(catalog), m_context(uiContext), m_target(target), m_shutdown(shutdown ? shutdown : &stopEvent) {}

CMailLoader::~CMailLoader() { Stop(); }

void CMailLoader::Start() {
    if (m_worker.IsValid()) return;
    // The event is manual-reset and stays set after Stop; left set, it would end the new worker at
    // its first wait.
    stopEvent.Reset();
    m_worker.Start([this] { WorkerProc(); }, QStringLiteral("the mail loader"), CThreadHandle::Priority::Idle);
}

void CMailLoader::Stop() {
    // Must come before Join: an idle worker sleeps in WaitForAny, and the join would not return.
    stopEvent.Set();
    m_worker.Join();
    // What the stopped worker queued and the editor has not taken yet is dropped.
    m_deliveries = std::make_shared<int>(0);
}

void CMailLoader::SetSelection(const std::list<AUTO::CSmartPtr<CTableItem>>& rows) {
    {
        // The lock ends before loadEvent is set, so the woken worker need not wait for it. Quick
        // successive changes may merge into one wake, which then loads the latest selection.
        std::lock_guard lock(m_mutex);
        m_selection = rows;
    }
    loadEvent.Set();
}

void CMailLoader::Deliver(std::function<void()> call) {
    QMetaObject::invokeMethod(
        m_context,
        [live = std::weak_ptr<int>(m_deliveries), call = std::move(call)] {
            // Runs on the thread of m_context. The token is gone once Stop has replaced
            // m_deliveries, and the call is then skipped.
            if (live.lock()) call();
        },
        Qt::QueuedConnection);
}

S_MAILHEADER CMailLoader::BuildHeader(const CTableItem& row, const CTableHeader& c) {
    S_MAILHEADER h;
    const QString kind = CellText(row, c, COLUMNID::Type);
    h.texts[0] = kind;
    // Slot 7 carries the message's file path, which WorkerProc opens.
    h.texts[7] = QString::fromStdU16String(row.m_appendix);
    if (kind == QLatin1String("private")) {
        h.texts[1] = CellText(row, c, STRID::MailSender);
        h.texts[2] = CellText(row, c, STRID::MailToRace);
        h.texts[3] = CellText(row, c, STRID::MailFromGame);
        h.texts[4] = CellText(row, c, STRID::MailToGame);
        h.texts[5] = CellText(row, c, COLUMNID::Description);
        // Equal game texts mean a message to oneself: "A" and "A" give 1, "A" and "B" give 2.
        h.kind = h.texts[3] == h.texts[4] ? 1 : 2;
    } else if (kind == QLatin1String("wall")) {
        h.texts[1] = CellText(row, c, STRID::MailSender);
        h.texts[3] = CellText(row, c, STRID::MailFromGame);
        h.texts[5] = CellText(row, c, COLUMNID::Description);
        h.kind = 3;
    } else if (kind == QLatin1String("hypercast")) {
        h.texts[1] = CellText(row, c, STRID::MailFromPlanet);
        h.texts[2] = CellText(row, c, STRID::MailToPlanet);
        h.texts[5] = CellText(row, c, COLUMNID::Description);
        h.texts[6] = CellText(row, c, STRID::MailSender);
        h.kind = 4;
    } else if (kind == QLatin1String("gmswall") || kind == QLatin1String("gmsprivate")) {
        h.texts[5] = CellText(row, c, COLUMNID::Description);
        h.kind = kind == QLatin1String("gmswall") ? 5 : 6;
    } else if (kind == QLatin1String("translation") || kind == QLatin1String("invite") ||
               kind == QLatin1String("multicast")) {
        // These types keep kind 0 and fill only the description besides slots 0 and 7.
        h.texts[5] = CellText(row, c, COLUMNID::Description);
    } else {
        h.texts[5] = LoadResString(STRID::UnknownMessageKind);
    }
    return h;
}

// For "a\r\n\r\nb" the first CR ends "a" and its LF is skipped, the second CR ends an empty line,
// and "b" follows: three lines.
std::vector<S_QUOTEDLINE> CMailLoader::SplitMailLines(const std::u16string& text) {
    std::vector<S_QUOTEDLINE> lines;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.push_back(ParseQuotedLine(QString::fromStdU16String(text.substr(start, i - start))));
        ++i;
        if (i < text.size() && text[i] == u'\n') ++i;
        start = i;
    }
    // Only a last line without a break is added here, so a text ending in a break gets no extra
    // empty line.
    if (start < text.size()) lines.push_back(ParseQuotedLine(QString::fromStdU16String(text.substr(start))));
    return lines;
}

void CMailLoader::WorkerProc() {
    // Looked up once per thread; every load of this worker uses the same columns.
    const CTableHeader columns = m_catalog.FindHeader(kMailTable);
    for (;;) {
        const int which = CEvent::WaitForAny({m_shutdown, &stopEvent, &loadEvent});
        // Index 2 is loadEvent; any other result ends the thread.
        if (which != 2) return;
        // Clears a cancel meant for an earlier load, which would otherwise discard this one.
        cancelEvent.Reset();
        std::list<AUTO::CSmartPtr<CTableItem>> selection;
        {
            std::lock_guard lock(m_mutex);
            // Copied so that the file is read without the lock and SetSelection never waits for
            // the disk.
            selection = m_selection;
        }
        // With none or several selected, the editor gets the count, then a null header and an
        // empty text that replace what it had.
        if (selection.size() != 1) {
            const int count = int(selection.size());
            Deliver([this, count] { m_target->OnMailSelCount(count); });
            Deliver([this] { m_target->OnMailHeader(nullptr); });
            Deliver([this] { m_target->OnMailText(false, S_MAILTEXT()); });
            continue;
        }
        const CTableItem& row = *selection.front();
        const S_MAILHEADER header = BuildHeader(row, columns);
        Deliver([this, header] { m_target->OnMailHeader(&header); });
        S_MAILTEXT text;
        text.path = header.texts[7];
        text.status = CellText(row, columns, COLUMNID::Status).toStdU16String();
        QFile file(text.path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The message is cut before the line end is added, so a long path cannot push the line
            // end off.
            WriteLog((QStringLiteral("! Cannot open the message file %1: %2").arg(text.path, file.errorString()))
                         .left(4096) +
                     QStringLiteral("\r\n"));
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (!bytes.isEmpty())
            text.lines = SplitMailLines(
                CodePage::ToUtf16(std::string_view(bytes.constData(), size_t(bytes.size())), CodePage::Cp866));
        // The cancel is looked at once, after reading and decoding; the header has been posted by
        // then, so only the text is held back.
        if (cancelEvent.IsSet()) continue;
        // Taken before text is moved into the closure.
        const bool isNew = text.status == u"new";
        Deliver([this, text = std::move(text), isNew] { m_target->OnMailText(isNew, text); });
    }
}
