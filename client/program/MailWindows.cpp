// A game's mail windows: the mail window (folders, messages, editor), the
// message templates and the notes; received messages stored in the game's
// mail and the mail rules with their editor.
#include <QByteArray>
#include <QFileInfo>
#include <QPointer>
#include <QString>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/mail/DocumentMail.h"
#include "client/mail/GameTemplates.h"
#include "client/mail/MailStore.h"
#include "client/mail/UnfiledMail.h"
#include "client/mail/windows/MailDialogs.h"
#include "client/mail/windows/MailEditor.h"
#include "client/mail/windows/MailFrame.h"
#include "client/mail/windows/TemplatesBroadcast.h"
#include "client/mail/windows/TemplatesFrame.h"
#include "client/mail/windows/notes/NotesFrame.h"
#include "client/mapview/MapSelection.h"
#include "client/program/DocumentHost.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/app/Application.h"
#include "client/shell/base/AppSettings.h"
#include "client/shell/import/MailRulesWizard.h"
#include "client/widgets/CommandRegistry.h"

namespace {

CMailFrame* MailFrameOf(CGameWindows& games, CGameParts& doc) {
    CGameWindowHost* host = games.HostOf(&doc);
    return host ? dynamic_cast<CMailFrame*>(host->FindView(VIEWID::Mail)) : nullptr;
}

// The rules dialog's hooks outlive a program made and ended in one process: they hold the games weakly.
CDocumentMail MailOf(QPointer<CGameWindows> games, CGameParts& doc) {
    S_DOCUMENTMAILLINKS links;
    links.reloadMailViews = [games](CGameParts& d) {
        if (games) ReloadGameMail(*games, d);
    };
    // Without the application (windows made alone) there are no program rules to keep.
    static CLockedVector<S_MAILRULE> noProgramRules;
    CZELKApp* app = games ? games->Application() : nullptr;
    return CDocumentMail(doc, app ? app->Settings().mailRules : noProgramRules, std::move(links));
}

// The rules dialog gets the program's rule editor, keeps each rule in its own
// list (the game's or the program's) and runs the rules over the game's mail.
void InstallMailRulesHooks(CGameWindows& games) {
    S_MAILRULESHOOKS& hooks = MailRulesHooks();
    hooks.edit = [](S_MAILRULE& rule, const QStringList& living, const QStringList&, const QString& folder,
                    QWidget* parent) {
        CMailRuleEditor editor(rule, folder, living, parent);
        if (editor.exec() != QDialog::Accepted) return false;
        rule = editor.Rule();
        return true;
    };
    const QPointer<CGameWindows> guard(&games);
    hooks.store = [guard](CGameParts& doc, const std::vector<S_MAILRULE>& rules) {
        MailOf(guard, doc).SetMailRules(rules);
    };
    hooks.run = [guard](CGameParts& doc) { MailOf(guard, doc).ApplyMailRules(); };
    hooks.mailFolder = [guard](CGameParts& doc) { return MailOf(guard, doc).GetMailFolder(); };
}

}  // namespace

void StoreGameMail(CGameWindows& games, CGameParts& doc, const QByteArray& record) {
    MailOf(&games, doc).StoreIncomingMessage(record);
}

void KeepGameMail(CGameWindows& games, const QString& game, const QByteArray& record) {
    CUnfiledMail unfiled(CUnfiledMail::FolderIn(games.DocumentHost().GamesFolder()));
    QString why;
    const QString kept = unfiled.Keep(record, why);
    if (kept.isEmpty()) {
        games.DocumentHost().WriteLog(
            QStringLiteral("! A message for the game %1 could not be kept: %2.").arg(game, why));
        return;
    }
    games.DocumentHost().WriteLog(
        QStringLiteral("A message for the game %1, which is not here, is kept in \"%2\"; it goes into the game's "
                       "mail when the game is opened or made here.")
            .arg(game, kept));
}

void ReloadGameMail(CGameWindows& games, CGameParts& doc) {
    if (CMailFrame* frame = MailFrameOf(games, doc)) frame->Reload();
    emit games.MailChanged(&doc);
}

void SaveMailEditors(CGameWindows& games) {
    for (const QString& path : games.OpenGamePaths()) {
        CGameParts* doc = games.Document(QFileInfo(path).completeBaseName());
        if (CMailFrame* frame = doc ? MailFrameOf(games, *doc) : nullptr) frame->Editor()->Save();
    }
}

int GameMailState(CGameParts& doc) {
    if (!doc.Data().GetMailIndex()) return 0;
    return CMailStore(doc.Paths().MailFolder(), *doc.Data().GetMailIndex()).GetMailState();
}

void WriteGameMailTo(CGameWindowHost& host, const QString& races) {
    if (auto* frame = dynamic_cast<CMailFrame*>(host.ShowView(VIEWID::Mail))) frame->WriteTo(races);
}

void HypercastFromMap(CGameWindowHost& host, const S_HYPERCASTREQUEST& request) {
    auto* frame = dynamic_cast<CMailFrame*>(host.ShowView(VIEWID::Mail));
    if (!frame) return;
    S_HYPERCASTMAIL mail;
    mail.fromPlanet = QString::fromStdU16String(request.from.name);
    mail.fromNumber = request.from.planet.number;
    for (const DROP::S_DROPPLANET& to : request.to)
        mail.to.emplace_back(QString::fromStdU16String(to.name), to.planet.number);
    frame->Hypercast(mail, QString::fromStdU16String(request.key.raceName), request.key.turn);
}

void RegisterMailWindows(CGameWindows& games) {
    InstallMailRulesHooks(games);
    // The document goes before its windows: the mail window lets go of it first.
    QObject::connect(&games, &CGameWindows::GameClosing, &games, [&games](CGameParts* doc) {
        if (CMailFrame* frame = doc ? MailFrameOf(games, *doc) : nullptr) frame->Shutdown();
    });
    // Messages kept while the game was not here go into its mail now.
    QObject::connect(&games, &CGameWindows::GameOpened, &games, [&games](CGameParts* doc) {
        if (!doc) return;
        CUnfiledMail unfiled(CUnfiledMail::FolderIn(games.DocumentHost().GamesFolder()));
        if (const int filed = MailOf(&games, *doc).FileUnfiledMail(unfiled); filed > 0)
            games.DocumentHost().WriteLog(QStringLiteral("%1 kept message(s) filed into the mail of the game %2.")
                                              .arg(filed)
                                              .arg(QString::fromStdU16String(doc->Paths().GetGameName())));
    });

    // The template windows of every game tell each other of the program's templates; the mail
    // part's kinds of windows own what they share, and the registry keeps the kinds past every window.
    auto broadcast = std::make_shared<CTemplatesBroadcast>();

    S_VIEWKIND mail;
    mail.viewId = VIEWID::Mail;
    mail.textId = VIEWID::Mail;
    mail.make = [&games, broadcast](CGameWindowHost& host) -> QWidget* {
        CZELKApp* app = games.Application();
        CGameParts& doc = host.Document();
        auto* frame = new CMailFrame(doc, app ? &app->Templates() : nullptr, host.ShutdownEvent(), broadcast.get(),
                                     nullptr, host.Display());
        frame->onEditRules = [&doc, frame, rules = app ? &app->Settings().mailRules : nullptr] {
            EditMailRules(doc, rules, frame);
        };
        // Messages read, written, sent or moved in the window change the game's mail state.
        frame->onMailChanged = [&games, &doc] { emit games.MailChanged(&doc); };
        return frame;
    };
    games.Views().Add(std::move(mail));

    S_VIEWKIND templates;
    templates.viewId = VIEWID::Templates;
    templates.textId = VIEWID::Templates;
    templates.make = [broadcast](CGameWindowHost& host) -> QWidget* {
        CZELKApp* app = host.Application();
        CGameParts& doc = host.Document();
        return new CTemplatesFrame(app ? &app->Templates() : nullptr, CGameTemplates::For(doc),
                                   QString::fromStdU16String(doc.Paths().GetGameName()), host.ShutdownEvent(),
                                   broadcast.get(), nullptr, host.Display());
    };
    games.Views().Add(std::move(templates));

    S_VIEWKIND notes;
    notes.viewId = VIEWID::Notes;
    notes.textId = VIEWID::Notes;
    notes.make = [](CGameWindowHost& host) -> QWidget* {
        return new CNotesFrame(host.Document(), nullptr, host.Display());
    };
    games.Views().Add(std::move(notes));
}

void RegisterMailCommands(CCommandRegistry& commands, CGameWindows& games) {
    commands.AddGameCommand(GAMECMD::Mail, STRID::MailWindow, CCommandRegistry::MenuGame, 3,
                            games.ShowViewAction(VIEWID::Mail));
    commands.AddGameCommand(GAMECMD::Templates, STRID::TemplatesWindow, CCommandRegistry::MenuGame, 3,
                            games.ShowViewAction(VIEWID::Templates));
    commands.AddGameCommand(GAMECMD::Notes, STRID::NotesWindow, CCommandRegistry::MenuGame, 3,
                            games.ShowViewAction(VIEWID::Notes));
}
