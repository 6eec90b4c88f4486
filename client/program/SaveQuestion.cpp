/*
 * Carries a notice of a saved file from the transport's thread to a dialog on the frame's thread.
 * The installed callback holds the shared target instead of the object, and the call it queues
 * looks the object up again before it asks. ShowsQuestion and TurnOff choose between the game's
 * settings and the defaults by the same test.
 */
#include "client/program/SaveQuestion.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

#include "client/document/ZELKDoc.h"
#include "client/program/GameWindows.h"
#include "client/program/OptionsTransport.h"
#include "client/program/TransportCalls.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/RequestAfterSave.h"

// What the transport's thread reaches: this object while it lives, nothing after.
struct CSaveQuestion::S_TARGET {
    // Guards both pointers, which the transport's thread reads while the interface thread may
    // clear them.
    std::mutex lock;
    CSaveQuestion* question = nullptr;
    QObject* context = nullptr;
};

CSaveQuestion::CSaveQuestion(CZELKMainFrame& frame, CGameWindows& games, CProgramTransportSettings* defaults)
    : m_frame(&frame), m_games(games), m_defaults(defaults), m_target(std::make_shared<S_TARGET>()) {
    m_target->question = this;
    m_target->context = &frame;
    QObject::connect(&frame, &QObject::destroyed, [target = m_target] {
        std::lock_guard guard(target->lock);
        target->question = nullptr;
        target->context = nullptr;
    });
}

CSaveQuestion::~CSaveQuestion() {
    std::lock_guard guard(m_target->lock);
    m_target->question = nullptr;
    m_target->context = nullptr;
}

void CSaveQuestion::Install() {
    TRANSPORTCALLS::SetSavedToFolder([target = m_target](const QString& game, const QString& path) {
        std::lock_guard guard(target->lock);
        if (!target->context) return;
        // Posted under the lock: the frame cannot go while the call is queued.
        QMetaObject::invokeMethod(
            target->context,
            [target, game, path] {
                CSaveQuestion* question = nullptr;
                {
                    // The lock ends before Ask: its dialog runs an event loop, and a held mutex
                    // would block the transport's next notice until the answer.
                    std::lock_guard inner(target->lock);
                    question = target->question;
                }
                if (question) question->Ask(game, path);
            },
            Qt::QueuedConnection);
    });
}

bool CSaveQuestion::ShowsQuestion(const QString& game) const {
    CZELKDoc* doc = m_games.Document(game);
    if (!doc) return false;
    const S_TRANSPORT_CONNECTION_MODE mode = doc->Data().GetConnectionMode();
    // With TRANSFER_BYDEFAULT the game's own flag is ignored: a stored 0 still asks when the
    // defaults say so or are null.
    if (mode.transferMode != S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT) return mode.showQuestionDialog != 0;
    return !m_defaults || m_defaults->AsksAfterSave();
}

void CSaveQuestion::TurnOff(const QString& game) {
    CZELKDoc* doc = m_games.Document(game);
    if (!doc) return;
    if (doc->Data().GetConnectionMode().transferMode == S_TRANSPORT_CONNECTION_MODE::TRANSFER_BYDEFAULT) {
        if (m_defaults) m_defaults->StopAskingAfterSave();
        return;
    }
    S_GAMESETTINGS settings = doc->GetGameSettings();
    settings.connection.showQuestionDialog = 0;
    doc->SetGameSettings(settings);
    doc->SaveModified();
}

void CSaveQuestion::Ask(const QString& game, const QString& path) {
    // One question at a time: files saved while it is up were saved the same way.
    if (m_asking || !m_frame || !ShowsQuestion(game)) return;
    // The dialog's event loop can deliver further queued notices here; the flag makes them return,
    // and they are not asked later.
    m_asking = true;
    CRequestAfterSave dialog(path, true, m_frame);
    const int answer = dialog.exec();
    m_asking = false;
    // Read whatever the answer was, so declining to open the folder can still turn the question
    // off.
    if (!dialog.ShowQuestion()) TurnOff(game);
    // Opens the folder, not the file: for /out/a.txt that is /out.
    if (answer == QDialog::Accepted) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
