#pragma once
// What composing and sending need of a game document: its race names, the
// sender's game description for CMailSender (passwords, option flags, the
// queue of the game's transport), the composer for a folder, and templates
// expanded with the game's script variables and the recipient's race row.
// UI thread.
#include <QString>
#include <QStringList>

#include "client/foundation/ViewIds.h"
#include "client/mail/MailCompose.h"
#include "client/mail/MailSendCore.h"

class CGameParts;
class CMailTemplateContainer;

namespace GAMEMAIL {

constexpr int kRacesTable = VIEWID::Races;

// The races of the current turn ("_RIP" names kept as they are); empty when its database is not open.
QStringList RaceNames(CGameParts& doc);
// The own race of the current game key.
QString OwnRace(CGameParts& doc);
S_MAILGAME SenderGame(CGameParts& doc);
CMailComposer Composer(CGameParts& doc, const QString& folder);
// The template of a type from the program's store (common) or the game's; false when none has the name.
bool TemplateText(CGameParts& doc, CMailTemplateContainer* program, bool common, int type, const QString& name,
                  QString& text);
// The template with its fields evaluated for the race the variable "to" names.
QString Expand(CGameParts& doc, const QString& text, const MailVariables& variables);

}  // namespace GAMEMAIL
