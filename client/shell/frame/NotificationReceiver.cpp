/*
 * Sorts the transport's notifications by code into log lines, import queue entries, configuration
 * notices, received mail and send reports. Mail goes from OpenMail to DeliverMail, which files it,
 * has it kept for later, or holds it while a received report may still bring its game; a timer
 * then retries through DeliverHeldMail. Send reports are checked in SendComplete, which stamps the
 * orders or marks the message in the mail index. The held messages and the list of awaited reports
 * are the only state that lasts between notifications.
 */
#include "client/shell/frame/NotificationReceiver.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <pugixml.hpp>
#include <sstream>

#include "client/document/DocumentOrders.h"
#include "client/document/DocumentPaths.h"
#include "client/document/GameParts.h"
#include "client/foundation/Text.h"

namespace {

// Sets missing but never clears it, so one flag can gather a whole series of reads. A null node
// yields a null attribute and so counts as missing too, while an attribute that is present but
// empty does not.
QString Attribute(const pugi::xml_node& node, const char* name, bool& missing) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) missing = true;
    return QString::fromUtf8(a.value());
}

// Leading decimal digits with their sign, 0 when none (as the transport writes numbers).
int Number(const QString& text) {
    // The limit is tested before each digit is added, so value stays at or below 999999999 and
    // cannot overflow an int. "-12x" gives -12, and "1234567890" stops at 123456789.
    int i = 0, sign = 1, value = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) sign = text[i++] == u'-' ? -1 : 1;
    for (; i < text.size() && text[i].isDigit() && value < 100000000; ++i) value = value * 10 + text[i].digitValue();
    return sign * value;
}

}  // namespace

CNotificationReceiver::CNotificationReceiver(INotificationTarget& target, CImportQueue& files,
                                             CConfigNoticeQueue& notices)
    : m_Target(target), m_Files(files), m_Notices(notices) {
    m_HeldTimer.setInterval(200);
    // The timer is a member, so this connection ends with the receiver and the captured pointer
    // cannot outlive it.
    QObject::connect(&m_HeldTimer, &QTimer::timeout, [this] { DeliverHeldMail(); });
}

void CNotificationReceiver::Notify(uint32_t code, const QByteArray& bytes) {
    switch (code) {
        case CD_TRANSPORT_LOG:
            m_Target.AppendLog(LP_TRANSPORT, QString::fromUtf8(bytes), false);
            break;
        case CD_OPEN_MAIL:
            OpenMail(bytes);
            break;
        // Both codes take the same path: the error attribute in the report decides whether the
        // send failed, not the code.
        case CD_SEND_COMPLETE:
        case CD_SEND_FAILED:
            SendComplete(bytes);
            break;
        case CD_PROGRAM_LOG:
            m_Target.AppendLog(LP_PROGRAM, QString::fromUtf8(bytes), true);
            break;
        case CD_CALCULATOR_LOG:
            m_Target.AppendLog(LP_CALCULATOR, QString::fromUtf8(bytes), true);
            break;
        // The text comes before the first line feed and the game after it: "bad key\nAlpha" is a
        // notice "bad key" for game Alpha. A payload without a line feed is dropped.
        case CD_INVALID_CONFIGURATION_ABOUT: {
            const QString text = QString::fromUtf8(bytes);
            const qsizetype lf = text.indexOf(QLatin1Char('\n'));
            if (lf >= 0) ConfigurationNotice(text.mid(lf + 1), text.left(lf));
            break;
        }
        case CD_INVALID_CONFIGURATION:
            ConfigurationNotice(QString::fromUtf8(bytes), QString());
            break;
        case CD_OPEN_FILE: {
            const QString path = QString::fromUtf8(bytes);
            m_Files.Add(path, 10, true);
            ReceivedReportsPending();  // forgets those already imported
            // From here on, mail for a game that is not found waits for this file, for up to
            // kReportWaitMs.
            m_ReceivedReports.push_back({path, QDateTime::currentMSecsSinceEpoch() + kReportWaitMs});
            break;
        }
        default:
            break;
    }
}

void CNotificationReceiver::ConfigurationNotice(const QString& game, const QString& text) {
    m_Notices.Add({game, text, 0});
}

// The code is written as eight hexadecimal digits padded with zeros, so 16 appears as 00000010.
void CNotificationReceiver::LogXmlError(int code, const QString& what) {
    m_Target.AppendLog(
        LP_TRANSPORT,
        QStringLiteral("! Code = %1 Code meaning = %2\n").arg(uint32_t(code), 8, 16, QLatin1Char('0')).arg(what),
        false);
}

void CNotificationReceiver::OpenMail(const QByteArray& xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), size_t(xml.size()));
    if (!parsed) {
        LogXmlError(int(parsed.status), QString::fromUtf8(parsed.description()));
        return;
    }
    const pugi::xml_node to = doc.select_node("/root/to").node();
    // Starting from the node itself makes a message without /root/to fail the same test as one
    // lacking an attribute.
    bool missing = !to;
    const QString game = Attribute(to, "game", missing);
    const QString race = Attribute(to, "race", missing);
    if (missing) {
        LogXmlError(int(pugi::status_no_document_element),
                    QStringLiteral("the received message names no game and race"));
        return;
    }
    DeliverMail(xml, game, race, false);
}

// A message whose game is found is filed at once, even while reports are pending. Otherwise it is
// held while a report is pending, and only after that is the user asked. If no game results, the
// message is handed over to be kept, so refusing does not lose it.
void CNotificationReceiver::DeliverMail(const QByteArray& xml, const QString& game, const QString& race, bool held) {
    // Messages come to their game in the order received: none passes one that waits.
    if (!held && !m_HeldMail.empty()) {
        m_HeldMail.push_back(xml);
        return;
    }
    CGameParts* document = m_Target.FindGameDocument(game, race);
    if (!document && ReceivedReportsPending()) {
        // A message that had already waited returns to the front, ahead of those received after
        // it; a new one joins at the end.
        if (held)
            m_HeldMail.insert(m_HeldMail.begin(), xml);
        else
            m_HeldMail.push_back(xml);
        if (!m_HeldTimer.isActive()) m_HeldTimer.start();
        return;
    }
    if (!document) document = m_Target.AskAndCreateGame(game, race);
    if (document)
        m_Target.StoreReceivedMail(*document, xml);
    else
        m_Target.KeepReceivedMail(game, xml);
}

// Drops finished entries before answering, which is why it is also called just for that effect. An
// entry ends when its file is gone or its time has passed, so a stuck import holds mail for 60000
// ms at most: a report noted at 1000000 stops counting after 1060000.
bool CNotificationReceiver::ReceivedReportsPending() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::erase_if(m_ReceivedReports,
                  [now](const S_RECEIVEDREPORT& r) { return now > r.until || !QFile::exists(r.path); });
    return !m_ReceivedReports.empty();
}

void CNotificationReceiver::DeliverHeldMail() {
    // Stopped while a question may be up: its event loop must not deliver the same messages again.
    m_HeldTimer.stop();
    while (!m_HeldMail.empty()) {
        const QByteArray xml = m_HeldMail.front();
        // Taken out before delivery, because DeliverMail puts it back itself if it must wait
        // longer.
        m_HeldMail.erase(m_HeldMail.begin());
        pugi::xml_document doc;
        // Only the bytes are held, so the game and race are read from them again.
        if (!doc.load_buffer(xml.constData(), size_t(xml.size()))) continue;
        const pugi::xml_node to = doc.select_node("/root/to").node();
        const QString game = QString::fromUtf8(to.attribute("game").value());
        const QString race = QString::fromUtf8(to.attribute("race").value());
        // Passing held as true skips the test for waiting messages, which would otherwise send
        // this one behind those still in the queue.
        DeliverMail(xml, game, race, true);
        // Held again (it went back first): everything after it waits too.
        if (m_HeldTimer.isActive()) return;
    }
}

// Handles the report on one queued send: type 0 is orders, type 1 a mail message, and a successful
// send of another type changes nothing. All the attributes are read before missing is tested, so a
// report lacking one of them is logged and has no other effect.
void CNotificationReceiver::SendComplete(const QByteArray& xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), size_t(xml.size()));
    if (!parsed) {
        LogXmlError(int(parsed.status), QString::fromUtf8(parsed.description()));
        return;
    }
    const pugi::xml_node root = doc.child("root");
    bool missing = !root;
    const QString game = Attribute(root, "game", missing);
    const QString id = Attribute(root, "id", missing);
    const QString race = Attribute(root, "race", missing);
    // Read only for its presence; the value is not used.
    Attribute(root, "password", missing);
    const int turn = Number(Attribute(root, "turn", missing));
    const int section = Number(Attribute(root, "section", missing));
    const int type = Number(Attribute(root, "type", missing));
    if (missing) {
        LogXmlError(int(pugi::status_no_document_element),
                    QStringLiteral("the send report lacks the game or the race"));
        return;
    }
    if (root.attribute("error")) {
        // A send that did not go out: nothing is marked, the player is told.
        const QString reason = QString::fromUtf8(root.attribute("error").value());
        m_Target.AppendLog(
            LP_PROGRAM,
            QStringLiteral("! The %1 of race \"%2\" in game \"%3\" could not be sent: %4\n")
                .arg(type == 0 ? QStringLiteral("orders") : QStringLiteral("message"), race, game, reason),
            true);
        // The status bar says it too: the turn did not end, and the transport tries again by itself.
        if (type == 0)
            m_Target.ShowStatus(
                QStringLiteral("Orders not sent: %1, turn %2 of %3: %4").arg(race).arg(turn).arg(game, reason));
        return;
    }
    CGameParts* document = m_Target.FindGameDocument(game, race);
    // A sent report for a game that is not found is ignored; unlike received mail, it never leads
    // to a question.
    if (!document) return;
    if (type == 0) {
        // Turn, section and race together pick the orders that get the "Sent at" line.
        const S_GAMEKEY key(uint16_t(turn), uint16_t(section), CStringToWString(race));
        document->Orders().PostOrders(key, CDocumentOrders::FormatSentLine(QDateTime::currentDateTime()));
        m_Target.ShowStatus(QStringLiteral("Orders sent: %1, turn %2 of %3").arg(race).arg(turn).arg(game));
    } else if (type == 1) {
        QString folder, fileName;
        if (!MailFileOfMessage(document->Paths().GetPathName(), id, folder, fileName)) return;
        // A failure here is only logged, and the mail views are refreshed either way.
        if (!MarkMailSent(folder + QStringLiteral("index.xml"), fileName))
            LogXmlError(int(pugi::status_io_error),
                        QStringLiteral("the mail index of game \"%1\" could not be updated").arg(game));
        m_Target.RefreshMailViews(*document);
    }
}

// For document "games/alpha.dat" and id "out\7\m3.xml", the folder becomes
// "games/alpha.mail/out/7/" and the file name "m3.xml". On false, folder may already be partly
// filled, so callers must not use the outputs.
bool CNotificationReceiver::MailFileOfMessage(const QString& documentPath, const QString& messageId, QString& folder,
                                              QString& fileName) {
    const qsizetype dot = documentPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    folder = documentPath.left(dot) + QStringLiteral(".mail/");
    QString rest = messageId;
    for (qsizetype slash; (slash = rest.indexOf(QLatin1Char('\\'))) > 0;) {
        const QString part = rest.left(slash);
        // A folder of the id stays inside the mail folder.
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/'))) return false;
        folder += part + QLatin1Char('/');
        rest = rest.mid(slash + 1);
    }
    fileName = rest;
    return true;
}

bool CNotificationReceiver::MarkMailSent(const QString& indexPath, const QString& fileName) {
    QFile in(indexPath);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    in.close();
    // parse_declaration keeps the XML declaration in the tree, which the default parse drops, so
    // the file's own declaration is written back.
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_declaration))
        return false;
    const QByteArray wanted = fileName.toUtf8();
    pugi::xml_node match;
    // Counted so that an ambiguous index is left alone: if two entries name the same file, neither
    // is marked.
    int matches = 0;
    for (pugi::xml_node m : doc.child("root").children("message"))
        if (wanted == m.attribute("file").value()) {
            match = m;
            ++matches;
        }
    // Other states are kept, so a repeated report for a message already "sent" changes nothing.
    if (matches == 1 && std::string_view(match.attribute("status").value()) == "to send")
        match.attribute("status").set_value("sent");
    std::ostringstream text;
    doc.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    // QSaveFile writes to a temporary file and replaces the index only in commit, so a failed
    // write leaves the old index whole and makes commit return false.
    QSaveFile out(indexPath);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::string s = text.str();
    out.write(s.data(), qint64(s.size()));
    return out.commit();
}
