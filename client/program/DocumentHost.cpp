/*
 * Answers what a game document asks of the program, from the running application when one is set
 * and otherwise from built-in values or the host's own catalog. A new-game question goes to the
 * preset first; without one, a set answerer means refusal, and only then does a dialog open.
 * Requests to delete a game or erase it on the server are only noted, under its lower-case name,
 * and DocumentGone settles them later through the event queue. Table fills are registered under a
 * lock and copied out before FillTableRows runs them for a script.
 */
#include "client/program/DocumentHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>

#include "client/document/ZELKDoc.h"
#include "client/foundation/FontsAndColors.h"
#include "client/foundation/GameName.h"
#include "client/script/TableCatalog.h"
#include "client/shell/app/Application.h"
#include "client/shell/app/NewGame.h"
#include "client/shell/archives/GameArchive.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/base/MainFrameQueues.h"
#include "client/shell/frame/MainFrame.h"
#include "client/tables/TableFill.h"

namespace {
// An empty folder stays empty: GamesFolder tests for that, and a lone "/" would point at the root.
// "games" becomes "games/", so a name can be appended directly.
QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}
}  // namespace

CProgramDocumentHost::CProgramDocumentHost(QString gamesFolder) : m_gamesFolder(WithSlash(std::move(gamesFolder))) {}

// The body runs before the members are destroyed, so the event is still alive when it is set.
CProgramDocumentHost::~CProgramDocumentHost() { m_shutdown.Set(); }

// The empty record is static because a reference to it is returned.
const S_APPFOLDERS& CProgramDocumentHost::Folders() const {
    static const S_APPFOLDERS none;
    return m_app ? m_app->Settings().folders : none;
}

// A folder given to the constructor wins and already has its slash. Otherwise the settings are
// read on each call, so a changed folder takes effect at once.
QString CProgramDocumentHost::GamesFolder() {
    if (!m_gamesFolder.isEmpty()) return m_gamesFolder;
    return WithSlash(Folders().db.Get());
}

void CProgramDocumentHost::WriteLog(const QString& line) {
    if (m_log)
        m_log(line);
    else
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// False means no game is to be made; params is then unchanged.
bool CProgramDocumentHost::AskNewGame(S_NEWGAME& params) {
    if (m_preset) {
        // The preset is taken before the answerer is looked at, and cleared so that the following
        // question is asked normally.
        params = *m_preset;
        m_preset.reset();
        return true;
    }
    if (m_answer) return false;  // nobody to ask
    const QString folder = GamesFolder();
    // A name counts as taken when its .gds file lies in the games folder or a game of that name is
    // open, wherever its file is.
    auto exists = [this, folder](const QString& game) {
        if (QFileInfo::exists(folder + game + QStringLiteral(".gds"))) return true;
        return m_app && m_app->GameWindows() && m_app->GameWindows()->IsGameOpen(game);
    };
    CNewGame dialog(!params.game.empty(), QString::fromStdU16String(params.game),
                    QString::fromStdU16String(params.race), QString::fromStdU16String(params.password), exists,
                    m_parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const S_NEWGAMERESULT r = dialog.Result();
    params.game = r.game.toStdU16String();
    params.race = r.race.toStdU16String();
    params.password = r.password.toStdU16String();
    // The port is taken only together with a server; with the server left empty, both keep the
    // values they came with.
    if (!r.server.isEmpty()) {
        params.host = r.server.toStdU16String();
        params.port = r.port;
    }
    return true;
}

EAnswer CProgramDocumentHost::Ask(int textId, const QString& text, EAnswer defaultAnswer) {
    if (m_answer) return m_answer(textId, text, defaultAnswer);
    const auto def = defaultAnswer == EAnswer::Yes  ? QMessageBox::Yes
                     : defaultAnswer == EAnswer::No ? QMessageBox::No
                                                    : QMessageBox::Cancel;
    const auto r = QMessageBox::question(m_parent, QStringLiteral("ZELK"), text,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, def);
    // Whatever is neither Yes nor No, such as closing the box with Escape, counts as Cancel.
    return r == QMessageBox::Yes ? EAnswer::Yes : r == QMessageBox::No ? EAnswer::No : EAnswer::Cancel;
}

S_AISETTINGS CProgramDocumentHost::DefaultAISettings() {
    if (m_app) return m_app->Settings().ai.Get();
    return {};
}

MACRO_MAP* CProgramDocumentHost::Macros() const { return m_app ? &m_app->Macros() : nullptr; }

CTableCatalog& CProgramDocumentHost::TableCatalog() { return m_app ? m_app->Settings().tableCatalog : m_ownCatalog; }

QString CProgramDocumentHost::AIDataFolder() { return WithSlash(Folders().aiData.Get()); }

QString CProgramDocumentHost::PluginFolder() {
    if (m_app) return WithSlash(m_app->Paths().programFolder);
    return {};
}

const CDisplaySettings* CProgramDocumentHost::Display() const { return m_app ? &m_app->Settings().display : nullptr; }

std::pair<uint32_t, uint32_t> CProgramDocumentHost::ColorItem(int id) {
    // Without the application: the built-in colours.
    const CDisplaySettings* display = Display();
    // With an application only its own table is searched; an id missing there gives 0 for both
    // colours and is not looked up among the built-in ones.
    const std::optional<S_COLORITEM> item = display ? display->colors.Find(id) : DefaultColor(id);
    return item ? std::pair<uint32_t, uint32_t>{item->screen, item->printer} : std::pair<uint32_t, uint32_t>{0, 0};
}

CTableSettings* CProgramDocumentHost::TableSettings() { return m_app ? &m_app->Settings().tables : nullptr; }

bool CProgramDocumentHost::IsColorName(const std::u16string& name) {
    COLORREF unused = 0;
    const CTableSettings* tables = TableSettings();
    return tables && tables->FindColorName(QString::fromStdU16String(name), unused);
}

// On false, color keeps its old value.
bool CProgramDocumentHost::ColorOfName(const std::u16string& name, uint32_t& color) {
    COLORREF c = 0;
    const CTableSettings* tables = TableSettings();
    if (!tables || !tables->FindColorName(QString::fromStdU16String(name), c)) return false;
    color = c;
    return true;
}

void CProgramDocumentHost::OrdersChanged(CGameParts* game) {
    if (!m_ordersChanged || !qApp) return;
    // Never blocks the writer: the notice runs later on the UI thread.
    auto notice = m_ordersChanged;
    // The queued call holds its own copy of the callback and does not touch this host. The game is
    // passed on as a bare pointer and not dereferenced here, as it may have closed by then.
    QMetaObject::invokeMethod(
        qApp, [notice, game] { notice(game); }, Qt::QueuedConnection);
}

// Only leaves a mark for DocumentGone. Lower case makes "Alpha" and "alpha" the same entry.
void CProgramDocumentHost::CloseOnServer(const std::u16string& game, const QString&, bool remove) {
    if (remove && IsValidGameName(game)) m_eraseOnServer.insert(QString::fromStdU16String(game).toLower());
}

void CProgramDocumentHost::DeleteGameData(const std::u16string& game, const QString& path) {
    // Only the game's own file and folders beside it, and its transport index, go; while the
    // document lives its threads still hold them, so nothing goes before DocumentGone.
    if (!IsValidGameName(game)) return;
    const QString name = QString::fromStdU16String(game).toLower();
    const QString document = path.isEmpty() ? GamesFolder() + name + QStringLiteral(".gds") : path;
    // The deletion takes over the erasing on the server, so an earlier mark is dropped; left in
    // place, DocumentGone would ask for it a second time.
    m_eraseOnServer.remove(name);
    // The cast also gives null when there is no parent window, and the deletion then waits in the
    // map for DocumentGone.
    if (auto* frame = dynamic_cast<CZELKMainFrame*>(m_parent.data()))
        frame->RequestGameDeletion(name, document);
    else
        m_deleteWhenGone[name] = document;
}

void CProgramDocumentHost::DocumentGone(const std::u16string& game) {
    if (!qApp) return;
    const QString name = QString::fromStdU16String(game).toLower();
    // With this host as the context, the call runs on the host's thread and is dropped if the host
    // is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            if (auto it = m_deleteWhenGone.find(name); it != m_deleteWhenGone.end()) {
                CGameArchive::DeleteGame(it->second, Folders().transport.Get(), {});
                m_deleteWhenGone.erase(it);
                // Setting the mark here lets the next step treat a deleted game like one marked by
                // CloseOnServer.
                m_eraseOnServer.insert(name);
            }
            // remove tells whether the mark was there and clears it, so one mark gives at most one
            // erase request.
            const bool erase = m_eraseOnServer.remove(name);
            if (auto* frame = dynamic_cast<CZELKMainFrame*>(m_parent.data())) {
                if (erase) frame->Queues().serverRequests.Push(SR_ERASE, name);
                // Called for every game that is gone, marked or not.
                frame->ReleaseGameRequest(name);
            }
        },
        Qt::QueuedConnection);
}

// Adding a table id again replaces its columns and fill, while a nameId other than 0 is appended
// each time.
void CProgramDocumentHost::AddTableFill(int32_t tableId, TableColumns columns, TableFill fill, int32_t nameId) {
    std::lock_guard lock(m_fillsLock);
    m_fills[tableId] = {columns, std::move(fill)};
    if (nameId != 0) m_fillNames.emplace_back(nameId, tableId);
}

std::vector<std::pair<int32_t, int32_t>> CProgramDocumentHost::TableNames() const {
    std::lock_guard lock(m_fillsLock);
    return m_fillNames;
}

void CProgramDocumentHost::InstallTableColumns() {
    // The lock is held while the column functions run and is not recursive, so they must not call
    // back into this host's table methods.
    std::lock_guard lock(m_fillsLock);
    CTableCatalog& catalog = TableCatalog();
    for (const auto& [id, fill] : m_fills)
        if (fill.first) fill.first(catalog, id);
}

// False means an unknown table or an aborted run; a table without rows gives true and no call of
// take.
bool CProgramDocumentHost::FillTableRows(int32_t tableId, const S_REFRESHCONTEXT& context,
                                         IDescriptionsAccess* descriptions,
                                         const std::function<void(CTableItem& row)>& take) {
    TableFill fill;
    {
        std::lock_guard lock(m_fillsLock);
        const auto it = m_fills.find(tableId);
        if (it == m_fills.end()) return false;
        // The default columns must be in the catalog before the refill below is built from it.
        if (it->second.first) it->second.first(TableCatalog(), tableId);
        // The fill is copied so that it runs without the lock, and a long one does not hold up
        // other scripts.
        fill = it->second.second;
    }
    // The window's refill without a window: the default mode, the custom columns and colours.
    TABLE_RASTERIZATOR::CTableFillContext refill(TableCatalog(), tableId, std::move(fill), 0,
                                                 AUTO::CSmartPtr<IBaseViewMode>());
    refill.Run(context, descriptions);
    // Tested before the first row is handed over, so an aborted run passes on nothing instead of
    // part of a table.
    if (context.abort && context.abort->IsSet()) return false;
    for (const TableRow& row : refill.Output()->rows)
        if (row) take(*row);
    return true;
}
