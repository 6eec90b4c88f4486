/*
 * Turns the parsed server message into plain text and shows it in a dialog with Close and Apply
 * buttons. Describe builds the whole text in one pass and the constructor puts it into the browser
 * once, so later changes to the info do not reach an open window. Apply does no work of its own:
 * it emits applyRequested and accepts the dialog, leaving the rest to whoever is connected.
 */
#include "client/document/windows/ServerInfoWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"

QString CServerInfoWindow::Describe(const S_SERVERINFO& info, const QString& path) {
    // An unread message gives just the path and the error; the other fields are not looked at.
    if (!info.loaded) return CStringTable::Format(STRID::ServerInfoUnreadable, {path, info.error});
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    auto date = [](const COleDateTime& d) {
        return d.IsValid() ? d.ToLocal().toString(QStringLiteral("MM/dd/yyyy HH:mm")) : QStringLiteral("-");
    };
    QStringList lines;
    lines << LoadResString(STRID::ServerInfoGame) + QStringLiteral(": ") + QString::fromStdU16String(info.game);
    lines << LoadResString(STRID::ServerInfoRace) + QStringLiteral(": ") + QString::fromStdU16String(info.race);
    lines << LoadResString(STRID::ServerInfoTurn) + QStringLiteral(": %1 (%2)").arg(info.turn).arg(date(info.turnDate));
    // Uptime is in seconds and hours are not folded into days: 18429 gives 5:07:09.
    lines << LoadResString(STRID::ServerInfoUptime) + QStringLiteral(": %1:%2:%3")
                                                          .arg(info.uptime / 3600)
                                                          .arg(info.uptime / 60 % 60, 2, 10, QLatin1Char('0'))
                                                          .arg(info.uptime % 60, 2, 10, QLatin1Char('0'));
    lines << LoadResString(STRID::ServerInfoHold) + QStringLiteral(": ") + date(info.holdDate);
    lines << LoadResString(STRID::ServerInfoInstant) + QStringLiteral(": ") +
                 (info.instant ? QStringLiteral("ON") : QStringLiteral("OFF"));
    lines << QString() << LoadResString(STRID::ServerInfoSchedule);
    for (int day = 0; day < 7; ++day) {
        QStringList times;
        // Index 0 is Sunday. A day without turns still gets its line, with nothing after the
        // colon.
        for (const auto& t : info.schedule[size_t(day)]) {
            // Minutes count from midnight: 485 gives 08:05, and a number of 2 makes it 08:05/2.
            QString time = QStringLiteral("%1:%2")
                               .arg(t.minutes / 60, 2, 10, QLatin1Char('0'))
                               .arg(t.minutes % 60, 2, 10, QLatin1Char('0'));
            if (t.number != 0) time += QStringLiteral("/%1").arg(t.number);
            times << time;
        }
        lines << QStringLiteral("%1: %2").arg(QLatin1String(kDays[day]), times.join(QStringLiteral(", ")));
    }
    lines << QString() << LoadResString(STRID::ServerInfoOptions);
    lines << info.options;
    return lines.join(u'\n');
}

CServerInfoWindow::CServerInfoWindow(const S_SERVERINFO& info, const QString& path, QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadResString(STRID::ServerInfoTitle));
    auto* layout = new QVBoxLayout(this);
    m_Text = new QTextBrowser(this);
    m_Text->setPlainText(Describe(info, path));
    layout->addWidget(m_Text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_Apply = buttons->addButton(LoadResString(STRID::ServerInfoApply), QDialogButtonBox::ApplyRole);
    m_Apply->setEnabled(info.loaded);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal goes out before accept, so directly connected slots run while the dialog is still
    // open.
    connect(m_Apply, &QPushButton::clicked, this, [this] {
        emit applyRequested();
        accept();
    });
    resize(420, 480);
}

QString CServerInfoWindow::Text() const { return m_Text->toPlainText(); }
