/*
 * Turns one mail file into imports or a mail-box message. The mail is parsed, each usable part is
 * decoded into a temporary file of its own, and that file goes to the archive intake, the file
 * import or the mail box. A damaged part is skipped and counted, while a write error or a refused
 * archive ends the work at once with the failed flag set.
 */
#include "transport/channels/MailHandOver.h"

#include "transport/core/FileIntake.h"
#include "transport/core/IncomingMail.h"
#include "transport/core/Transport.h"

SHandOver HandOverMail(const QString& mailPath) {
    SHandOver result;
    S_INCOMING_MAIL mail;
    ParseIncomingMail(mail, mailPath);
    if (mail.Unrecognised) return result;
    result.recognised = true;
    for (const S_MAIL_PART& part : mail.Parts) {
        // Named encoded parts are files. Raw text counts only when it is the sole part, so the
        // covering text beside an attached ZIP is passed over.
        const bool file = part.Encoding != S_MAIL_PART::Raw && !part.Name.isEmpty();
        const bool text = part.Encoding == S_MAIL_PART::Raw && mail.Parts.size() == 1 && !part.Extension.isEmpty();
        if (!file && !text) continue;
        // A damaged attachment would arrive cut short: it is not passed on
        // (its temporary file, never kept, goes with it).
        CTempFile temp;
        // Kept apart from the write result and tested first, so damage is not reported as an I/O
        // error. Damage leaves failed unset, since reading the same mail again would not mend it.
        bool intact = true;
        const bool written = temp.IsValid() && DecodeBase64(part, temp.File(), &intact) && temp.File().flush();
        if (!intact) {
            CTransport::SendTransportNotifyMessage(
                QStringLiteral("! The attachment \"%1\" is damaged (a character outside base64); it is not taken.\n")
                    .arg(SafeBaseName(part.Name + QLatin1Char('.') + part.Extension)));
            ++result.damaged;
            continue;
        }
        if (!written) {
            CTransport::SendTransportNotifyMessage(
                QStringLiteral("! Can't open \"%1\". I/O error.\n").arg(temp.Path()));
            result.failed = true;
            return result;
        }
        // After Keep() the file outlives temp, so a refused archive has to be removed by hand
        // below.
        const QString path = temp.Keep();
        if (file) {
            if (part.Extension.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
                if (!CTransport::OpenZip(path, true)) {
                    QFile::remove(path);
                    result.failed = true;
                    // Parts handed over earlier stay counted in the result, although the mail as a
                    // whole has failed.
                    return result;
                }
            } else {
                CTransport::OpenFile(path);
            }
        } else {
            // The subject already said who wrote to whom: that is what goes
            // over, not a second guess from the made-up file name.
            S_TRANSPORT_MESSAGE message = mail.Message;
            message.File = path;
            message.Id = SafeBaseName(part.Name + QLatin1Char('.') + part.Extension);
            CTransport::OpenMail(message);
        }
        ++result.handed;
    }
    return result;
}
