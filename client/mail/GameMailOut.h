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

class CZELKDoc;
class CMailTemplateContainer;

namespace GAMEMAIL {

constexpr int kRacesTable = VIEWID::Races;

// The races of the current turn ("_RIP" names kept as they are); empty when its database is not open.
QStringList RaceNames(CZELKDoc& doc);
// The own race of the current game key.
QString OwnRace(CZELKDoc& doc);
S_MAILGAME SenderGame(CZELKDoc& doc);
CMailComposer Composer(CZELKDoc& doc, const QString& folder);
// The template of a type from the program's store (common) or the game's; false when none has the name.
bool TemplateText(CZELKDoc& doc, CMailTemplateContainer* program, bool common, int type, const QString& name,
                  QString& text);
// The template with its fields evaluated for the race the variable "to" names.
QString Expand(CZELKDoc& doc, const QString& text, const MailVariables& variables);

}  // namespace GAMEMAIL
