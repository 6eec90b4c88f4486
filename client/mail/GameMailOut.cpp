/*
 * Supplies what outgoing mail needs from a game document: the sender's game data, a composer for
 * the selected race and turn, and template texts with their expressions filled in. The current
 * selection decides which turn database is read, and that database is locked while it is read. A
 * missing registry, database or template gives an empty result or false, not an error.
 */
#include "client/mail/GameMailOut.h"

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentPaths.h"
#include "client/document/DocumentRaces.h"
#include "client/document/DocumentScript.h"
#include "client/document/DocumentSelection.h"
#include "client/document/DocumentServices.h"
#include "client/document/GameParts.h"
#include "client/foundation/MailTemplates.h"
#include "client/foundation/ObjectLock.h"
#include "client/mail/GameTemplates.h"
#include "client/script/CompiledExpression.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDB.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"

namespace GAMEMAIL {

// An empty list can mean that the registry or the selected turn's database is absent, as well as
// that no names were found.
QStringList RaceNames(CGameParts& doc) {
    QStringList names;
    AUTO::CSmartPtr<CGameDBRegistry> registry = doc.GameData().Registry();
    if (!registry) return names;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(doc.Selection().Key());
    if (!db) return names;
    std::vector<std::u16string> races;
    {
        // Held only while the names are read into the local vector; the conversion to QString
        // needs no lock.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader(*db).GetRaceNames(races, false);
    }
    for (const auto& r : races) names << QString::fromStdU16String(r);
    return names;
}

QString OwnRace(CGameParts& doc) { return QString::fromStdU16String(doc.Selection().Key().raceName); }

// Both callbacks capture the document by reference, so the result must not be used after the
// document is gone. Names and options are taken now, but passwords and the transport are looked up
// at each call, so later changes to them are seen.
S_MAILGAME SenderGame(CGameParts& doc) {
    S_MAILGAME game;
    game.game = QString::fromStdU16String(doc.Paths().GetGameName());
    game.mailRoot = doc.Paths().MailFolder();
    game.races = RaceNames(doc);
    if (AUTO::CSmartPtr<CGameDBRegistry> registry = doc.GameData().Registry()) game.options = registry->GetOptions();
    game.password = [&doc](const QString& race) {
        return QString::fromStdU16String(doc.Races().Password(race.toStdU16String()));
    };
    game.queue = [&doc](const QString& race, const QString& password, const QString& text, const QString& file,
                        int flag) {
        IDocumentTransport* transport = doc.Transport();
        // Without a transport nothing is queued, and the caller gets the same false as for a
        // refused message.
        if (!transport) return false;
        S_TRANSPORT_RACE_INFORMATION info;
        info.race = race.toStdU16String();
        info.password = password.toStdU16String();
        return transport->AddToSendQueue(doc.Paths().GetGameName(), info, text.toStdU16String(), file.toStdU16String(),
                                         1, flag);
    };
    return game;
}

CMailComposer Composer(CGameParts& doc, const QString& folder) {
    // Taken once so that race and turn come from the same selection.
    const S_GAMEKEY key = doc.Selection().Key();
    return CMailComposer(*doc.Data().GetMailIndex(), folder, QString::fromStdU16String(doc.Paths().GetGameName()),
                         QString::fromStdU16String(key.raceName), key.turn);
}

// The flag picks one store, the program's or the game's, and there is no fallback to the other.
// The output text is changed only on success, so a caller's earlier text survives a failed lookup.
bool TemplateText(CGameParts& doc, CMailTemplateContainer* program, bool common, int type, const QString& name,
                  QString& text) {
    if (name.isEmpty()) return false;
    S_MAILTEMPLATE found;
    if (common) {
        if (!program || !program->GetTemplate(type, name.toStdU16String(), found)) return false;
    } else {
        // The shared pointer keeps the game's templates alive during the lookup.
        const std::shared_ptr<CGameTemplates> game = CGameTemplates::For(doc);
        if (!game || !game->Store().GetTemplate(type, name.toStdU16String(), found)) return false;
    }
    text = QString::fromStdU16String(found.text);
    return true;
}

// Prepares a variable scope and one table row, then has the composer call back for each expression
// in the text. Expressions can thus use script variables, the caller's variables and fields of the
// recipient's race.
QString Expand(CGameParts& doc, const QString& text, const MailVariables& variables) {
    VARIABLE_SCOPE scope;
    doc.Script().FillScriptContext(scope);
    // Written after the script's own values, so a caller's variable wins over a script variable of
    // the same name.
    for (const auto& [name, value] : variables) scope[name.toStdU16String()] = S_VARIABLE(value.toStdU16String());

    // The recipient's row of the races table, so fields of the race can be named; an unknown race leaves it empty.
    CTableItem row;
    const CTableHeader header = doc.TableCatalog().Header(kRacesTable);
    const S_GAMEKEY key = doc.Selection().Key();
    if (AUTO::CSmartPtr<CGameDBRegistry> registry = doc.GameData().Registry())
        if (AUTO::CSmartPtr<CGameDB> db = registry->Find(key)) {
            // Covers finding the race and reading its row; it is released before any expression is
            // evaluated.
            CObjectLock<CGameDB> lock(db.Get());
            const auto to = variables.find(QStringLiteral("to"));
            // With "to" set to "Zorg" the row is that of Zorg; without a "to" the search is for an
            // empty name.
            const S_STORAGELINK link =
                db->FindRace(to == variables.end() ? std::u16string() : to->second.toStdU16String());
            int32_t relation = 0;
            if (!link.IsNone()) CTurnRows(*db).GetRaceRow(link, row, header, relation, key.turn);
        }
    // The callback refers to the row and scope of this function, which works because the expansion
    // is finished before the return.
    return CMailComposer::ExpandTemplate(text, [&](const QString& expression) {
        S_COMPILEDEXPRESSION compiled;
        // Compiled quietly: a field that does not compile gives nothing.
        if (!compiled.SetExpression(&doc.TableCatalog(), expression.toStdU16String(), kRacesTable, true))
            return QString();
        // A new stack for each expression, so nothing is carried over from the one before.
        VALUE_STACK stack;
        return QString::fromStdU16String(compiled.EvaluateToString(stack, &row, kRacesTable, nullptr, &scope));
    });
}

}  // namespace GAMEMAIL
