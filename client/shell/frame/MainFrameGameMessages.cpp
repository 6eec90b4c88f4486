/*
 * Answers the messages that workers queue to the user-interface thread, and one menu command, with
 * modal dialogs over the frame. A finished game has its rows copied out of the turn database
 * before its dialog opens. A failing connection is turned into one option, which a switch then
 * carries out through the game windows, the archiving request or the profile. The chat clean-up
 * lists histories, lets the user choose, then deletes them through the hooks where set, otherwise
 * directly in the storage folder.
 */
#include "client/shell/frame/MainFrameGameMessages.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include "client/document/DocumentGameData.h"
#include "client/document/GameParts.h"
#include "client/foundation/ObjectLock.h"
#include "client/shell/archives/GamesCleanup.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/frame/CloseGameByError.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/import/ImportRecords.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "images/ImagesMap.h"
#include "platform/Profile.h"

bool ReadGameOverRows(CGameParts& doc, const S_GAMEKEY& key, std::vector<S_GAMEOVERROW>& rows) {
    rows.clear();
    AUTO::CSmartPtr<CGameDBRegistry> registry = doc.GameData().Registry();
    if (!registry) return false;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return false;
    // Declared after db, so it is destroyed first: the lock is released while the pointer to the
    // database still exists.
    CObjectLock<CGameDB> lock(db.Get());
    CGameOverCore::ReadRows(*db, rows);
    return true;
}

void CZELKMainFrame::GameOver(const S_IMPORTJOB& job) {
    // Only a document that is open already: the message never opens a game.
    if (!m_games || job.game.isEmpty() || !m_games->IsGameOpen(job.game)) return;
    const QString race = QString::fromStdU16String(job.key.raceName);
    CGameParts* doc = m_games->FindGameDocument(job.game, race);
    if (!doc) return;
    std::vector<S_GAMEOVERROW> rows;
    if (!ReadGameOverRows(*doc, job.key, rows)) return;
    // The application's pictures; a set of the frame's own without one (tests, tools).
    static CImagesMap own;
    CGameOver dialog(race, m_hooks.images ? m_hooks.images() : own, m_profile, this);
    // The rows are copies and the database lock ended with ReadGameOverRows, so the dialog can
    // stay open without blocking an import.
    dialog.Rows() = std::move(rows);
    dialog.exec();
}

void CZELKMainFrame::InvalidConfiguration(const QString& game, const QString& reason) {
    // The notices come queued; while the question about a game is open, more
    // notices of that game ask nothing more.
    static QSet<QString> asking;
    if (asking.contains(game)) return;
    asking.insert(game);
    // Runs on every way out, so the game stays marked through the chosen action too, including the
    // options hook, not just the question.
    const auto done = qScopeGuard([&] { asking.remove(game); });
    int option = CCloseGameByError::kNothing;
    if (m_hooks.askCloseByError) {
        option = m_hooks.askCloseByError(game);
    } else {
        CCloseGameByError dialog(this);
        dialog.SetGame(game);
        dialog.SetReason(reason);
        // Only OK acts: closing the question must not close the game.
        if (dialog.exec() == QDialog::Accepted) option = dialog.Option();
    }
    switch (option) {
        case CCloseGameByError::kClose:
            if (m_games) m_games->CloseGame(game);
            break;
        case CCloseGameByError::kArchive:
            if (m_games && m_games->IsGameOpen(game)) {
                QString path;
                // Compares the file name without its last suffix: Duel.v2.dat matches the game
                // Duel.v2, not Duel. Without a match the path stays empty and the request is still
                // made.
                for (const QString& p : m_games->OpenGamePaths())
                    if (QFileInfo(p).completeBaseName().compare(game, Qt::CaseInsensitive) == 0) path = p;
                // Requested before closing: the path comes from the list of open games, and the
                // request is served only after the document is released.
                RequestGameArchiving(game, path);
                m_games->CloseGame(game);
            }
            break;
        case CCloseGameByError::kSettings:
            if (m_profile) {
                // Stored before the options hook runs, so that the page is already chosen; for the
                // game Duel the value is Games\Duel\Transport.
                m_profile->WriteString(QStringLiteral("Current"), QStringLiteral("CurrentTile"),
                                       QStringLiteral("Games\\%1\\Transport").arg(game));
                m_profile->Sync();
            }
            if (m_hooks.options) m_hooks.options();
            break;
        default:  // kNothing
            break;
    }
}

void CZELKMainFrame::GamesCleanup() {
    const QString storage = m_settings ? m_settings->folders.chatStorage.Get() : QString();
    std::vector<CHAT::S_CHATHISTORY> entries;
    if (m_hooks.listChatHistories)
        m_hooks.listChatHistories(entries);
    else
        entries = CHAT::ListChatHistories(storage);
    CHAT::CGamesCleanup dialog(entries, m_profile, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // No tick is checked here: every entry left in the list is deleted, so the dialog must leave
    // only the chosen ones.
    for (const CHAT::S_CHATHISTORY& entry : entries) {
        if (m_hooks.deleteChatHistory) {
            m_hooks.deleteChatHistory(entry);
            continue;
        }
        QString why;
        // A failed deletion is logged and the loop goes on with the next history.
        if (!CHAT::DeleteChatHistory(storage, entry, &why)) WriteLog(QStringLiteral("! ") + why);
    }
}
