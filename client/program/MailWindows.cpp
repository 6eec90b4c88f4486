// A game's mail windows: the message templates and the notes.
#include "client/document/ZELKDoc.h"
#include "client/mail/GameTemplates.h"
#include "client/mail/TemplatesFrame.h"
#include "client/mail/notes/NotesFrame.h"
#include "client/program/GameWindowHost.h"
#include "client/program/GameWindows.h"
#include "client/program/ProgramParts.h"
#include "client/program/ViewIds.h"
#include "client/shell/Application.h"
#include "client/widgets/CommandRegistry.h"

void RegisterMailWindows(CGameWindows& games) {
    S_VIEWKIND templates;
    templates.viewId = VIEWID::Templates;
    templates.textId = VIEWID::Templates;
    templates.make = [](CGameWindowHost& host) -> QWidget* {
        CZELKApp* app = CZELKApp::Instance();
        CZELKDoc& doc = host.Document();
        return new CTemplatesFrame(app ? &app->Templates() : nullptr, CGameTemplates::For(doc),
                                   QString::fromStdU16String(doc.GetGameName()));
    };
    games.Views().Add(std::move(templates));

    S_VIEWKIND notes;
    notes.viewId = VIEWID::Notes;
    notes.textId = VIEWID::Notes;
    notes.make = [](CGameWindowHost& host) -> QWidget* { return new CNotesFrame(host.Document()); };
    games.Views().Add(std::move(notes));
}

void RegisterMailCommands(CCommandRegistry& commands, CGameWindows& games) {
    commands.AddGameCommand(GAMECMD::Templates, 40361, CCommandRegistry::MenuGame, 3,
                            games.ShowViewAction(VIEWID::Templates));
    commands.AddGameCommand(GAMECMD::Notes, 40358, CCommandRegistry::MenuGame, 3, games.ShowViewAction(VIEWID::Notes));
}
