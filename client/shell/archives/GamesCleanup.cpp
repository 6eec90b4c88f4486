/*
 * Lists the stored chat histories, lets the user tick some, and deletes a history's folder on
 * request. ListChatHistories turns the two folder levels into 8-bit name pairs, the dialog shows
 * them through CGamesCleanupCore, and accept writes the ticked pairs back into the caller's list.
 * The dialog itself deletes nothing; DeleteChatHistory takes one pair and checks it again before
 * it touches the disk. Rows, entries and tree items share one index, so their order must stay the
 * same.
 */
#include "client/shell/archives/GamesCleanup.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"

namespace CHAT {

namespace {

const QString kServerKey = QStringLiteral("Server");
const QString kGameKey = QStringLiteral("Game");

// The 8-bit form of a folder name; false when some character has no byte in the ANSI code page.
bool ToAnsi(const QString& text, std::string& out) {
    bool exact = true;
    out = CodePage::FromUtf16(text.toStdU16String(), CodePage::AnsiCodePage(), &exact);
    return exact;
}

// Accepts a name only as a single path component, since both callers join it to a folder path.
bool ValidName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The added slash makes the match end at a folder boundary: "/chat2/x" is not inside "/chat",
// though the bare prefix would match. The folder itself does not count as inside.
bool Inside(const QString& path, const QString& folder) {
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

QString WidthSection() { return QStringLiteral("Dialog\\%1").arg(int(CGamesCleanup::kDialogId)); }

}  // namespace

// ---- core -----------------------------------------------------------------------------------

CGamesCleanupCore::CGamesCleanupCore(const std::vector<S_CHATHISTORY>& entries) : m_entries(entries) {
    // Row i always belongs to entry i; the row holds the converted display text, the entry keeps
    // the original bytes.
    m_rows.reserve(entries.size());
    for (const S_CHATHISTORY& e : entries)
        m_rows.push_back(S_ROW{AnsiToCString(e.server), AnsiToCString(e.game), e.flag});
}

void CGamesCleanupCore::SetTicked(size_t row, bool ticked) {
    if (row < m_rows.size()) m_rows[row].ticked = ticked;
}

std::vector<S_CHATHISTORY> CGamesCleanupCore::Ticked() const {
    std::vector<S_CHATHISTORY> out;
    // Copies the original entry, so its names still match the stored ones byte for byte. The
    // entry's flag stays as it was given, whatever the tick says.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].ticked) out.push_back(m_entries[i]);
    return out;
}

// ---- dialog ---------------------------------------------------------------------------------

CGamesCleanup::CGamesCleanup(std::vector<S_CHATHISTORY>& entries, CProfile* profile, QWidget* parent)
    : QDialog(parent), m_entries(entries), m_core(entries), m_profile(profile) {
    setObjectName(QStringLiteral("dialog%1").arg(int(kDialogId)));
    setWindowTitle(LoadResString(STRID::ChatHistoriesTitle));
    auto* hint = new QLabel(LoadResString(STRID::ChatHistoriesHint), this);
    hint->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("control%1").arg(int(kListId)));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);  // hot tracking
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({LoadResString(STRID::ServerColumn), LoadResString(STRID::GameColumn)});
    m_list->header()->setStretchLastSection(false);
    m_list->setMinimumSize(360, 220);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    connect(m_list->header(), &QHeaderView::sectionResized, this, [this] { SaveWidths(); });

    // Items are added in row order and sorting is not turned on, which lets accept use the item
    // index as the row index.
    for (const CGamesCleanupCore::S_ROW& row : m_core.Rows()) {
        auto* item = new QTreeWidgetItem(m_list, {row.server, row.game});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void CGamesCleanup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ApplyWidths();
}

void CGamesCleanup::ApplyWidths() {
    // showEvent can come more than once; later shows keep the widths the user has set.
    if (m_widthsApplied) return;
    m_widthsApplied = true;
    // setColumnWidth emits sectionResized, which calls SaveWidths. Without this flag, setting
    // column 0 would store the current width of column 1 before its saved value is read below.
    m_loadingWidths = true;
    const int client = m_list->width() - 2 * m_list->frameWidth();
    const int scroll = m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    // Room for a vertical scroll bar is left out, so two default columns fit beside it. With a
    // client width of 360 and a bar of 16, each gets (360 - 16) / 2 - 1 = 171.
    const int fallback = std::max(1, (client - scroll) / 2 - 1);
    const QString section = WidthSection();
    // The minimum of 10 keeps a column visible and draggable even when the profile holds zero or a
    // negative width.
    m_list->setColumnWidth(0, std::max(10, m_profile ? m_profile->GetInt(section, kServerKey, fallback) : fallback));
    m_list->setColumnWidth(1, std::max(10, m_profile ? m_profile->GetInt(section, kGameKey, fallback) : fallback));
    m_loadingWidths = false;
}

void CGamesCleanup::accept() {
    // Ticks live only in the tree items until now; they are carried into the core in one go, so
    // Cancel leaves both the core and the caller's list alone.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_core.SetTicked(size_t(i), m_list->topLevelItem(i)->checkState(0) == Qt::Checked);
    m_entries = m_core.Ticked();
    QDialog::accept();
}

void CGamesCleanup::SaveWidths() {
    // Does nothing while ApplyWidths is setting widths, or when there is no profile to write to.
    if (m_loadingWidths || !m_profile) return;
    const QString section = WidthSection();
    m_profile->WriteInt(section, kServerKey, m_list->columnWidth(0));
    m_profile->WriteInt(section, kGameKey, m_list->columnWidth(1));
}

// ---- the storage folder ---------------------------------------------------------------------

std::vector<S_CHATHISTORY> ListChatHistories(const QString& storageFolder) {
    std::vector<S_CHATHISTORY> out;
    // An empty path would make QDir read the current directory.
    if (storageFolder.isEmpty()) return out;
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden;
    const QDir base(storageFolder);
    for (const QString& server : base.entryList(folders, QDir::Name)) {
        std::string narrowServer;
        // A server name that fails here drops all its games too, because the inner loop is never
        // reached.
        if (!ValidName(server) || !ToAnsi(server, narrowServer)) continue;
        for (const QString& game : QDir(base.filePath(server)).entryList(folders, QDir::Name)) {
            std::string narrowGame;
            if (!ValidName(game) || !ToAnsi(game, narrowGame)) continue;
            out.push_back(S_CHATHISTORY{narrowServer, narrowGame, false});
        }
    }
    return out;
}

// Checks run from the name to the real location, and each refusal returns before anything is
// removed. The entry's flag is not consulted.
bool DeleteChatHistory(const QString& storageFolder, const S_CHATHISTORY& entry, QString* why) {
    auto refuse = [&](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    bool exactServer = true, exactGame = true;
    const QString server =
        QString::fromStdU16String(CodePage::ToUtf16(entry.server, CodePage::AnsiCodePage(), &exactServer));
    const QString game = QString::fromStdU16String(CodePage::ToUtf16(entry.game, CodePage::AnsiCodePage(), &exactGame));
    // This must come before the paths are built: a game named ".." would otherwise turn
    // "<base>/<server>/.." into the storage folder itself.
    if (!exactServer || !exactGame || !ValidName(server) || !ValidName(game))
        return refuse(
            QStringLiteral("The chat history \"%1/%2\" is not a folder name of the chat storage.").arg(server, game));
    // Resolves links in the storage path itself, so a storage folder reached through a link still
    // works and the Inside test compares two resolved paths. The result is empty when the folder
    // does not exist.
    const QString base = QFileInfo(storageFolder).canonicalFilePath();
    if (storageFolder.isEmpty() || base.isEmpty())
        return refuse(QStringLiteral("The chat storage folder \"%1\" does not exist.").arg(storageFolder));
    const QString serverPath = base + QLatin1Char('/') + server;
    const QString path = serverPath + QLatin1Char('/') + game;
    const QFileInfo serverInfo(serverPath), info(path);
    // Both levels are tested because isSymLink looks only at the last component; a linked server
    // folder would lead to a game folder elsewhere.
    if (serverInfo.isSymLink() || info.isSymLink())
        return refuse(QStringLiteral("The chat history \"%1\" is a link; it is not deleted.").arg(path));
    if (!info.isDir()) return refuse(QStringLiteral("The chat history \"%1\" does not exist.").arg(path));
    if (!Inside(info.canonicalFilePath(), base))
        return refuse(QStringLiteral("The chat history \"%1\" lies outside the chat storage.").arg(path));
    // remove_all takes links inside the history away without following them.
    std::error_code error;
    // The error_code form reports a file system failure here instead of throwing. Whatever was
    // removed before the failure stays removed, so false can also mean a partly deleted history.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) return refuse(QStringLiteral("The chat history \"%1\" could not be deleted entirely.").arg(path));
    return true;
}

}  // namespace CHAT
