/*
 * Carries out program-wide commands on the running application: the about box, the options dialog,
 * the chat's race lists and the new scenario game. The options path collects a record from the
 * application and its open games, lets the dialog edit it, and writes it back through a callback
 * each time the dialog applies it. Only the dialog's own state goes to the profile here.
 */
#include "client/shell/app/AppCommands.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "client/document/DocumentPaths.h"
#include "client/document/GameParts.h"
#include "client/document/GameSettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/app/Application.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkerLinks.h"
#include "client/shell/options/OptionsBridge.h"
#include "client/shell/options/OptionsDialog.h"
#include "client/shell/personalserver/ScenarioSelector.h"
#include "images/ImagesMap.h"
#include "platform/Profile.h"

#ifndef ZELK_VERSION_MAJOR
// All three depend on the major number alone, so a build that sets it must set minor and patch
// too.
#define ZELK_VERSION_MAJOR 0
#define ZELK_VERSION_MINOR 0
#define ZELK_VERSION_PATCH 0
#endif
#ifndef ZELK_VERSION_BUILD
#define ZELK_VERSION_BUILD 0
#endif

namespace {}  // namespace

S_PROGRAMVERSION ProgramVersion() {
    return {ZELK_VERSION_MAJOR, ZELK_VERSION_MINOR, ZELK_VERSION_PATCH, ZELK_VERSION_BUILD};
}

CAboutDlg::CAboutDlg(CImagesMap& images, QWidget* parent) : QDialog(parent), m_images(images) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::AboutTitle));
    const QSize logo = m_images.GetSize(QStringLiteral("logo"));
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps room for the logo painted at y = 10: a logo 50 high gives 70, leaving
    // 10 above and below it.
    layout->setContentsMargins(10, logo.height() + 20, 10, 10);
    layout->addWidget(new QLabel(LoadResString(STRID::AboutProduct), this));
    const S_PROGRAMVERSION v = ProgramVersion();
    m_version = new QLabel(CZELKMainFrame::VersionText(v.major, v.minor, v.patch, v.build), this);
    m_version->setObjectName(QStringLiteral("control1359"));
    layout->addWidget(m_version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(std::max(logo.width() + 20, 280));
}

QString CAboutDlg::VersionLine() const { return m_version->text(); }

void CAboutDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    m_images.Draw(p, QStringLiteral("logo"), QPoint(10, 10));
}

namespace {
// Gathered anew for collecting and for each apply, so no list of document pointers is kept while
// the dialog runs.
S_OPTIONSTARGETS OptionsTargets(CZELKApp& app) {
    S_OPTIONSTARGETS t;
    t.settings = &app.Settings();
    t.documents = OpenDocuments(app.GameWindows());
    t.transport = GetOptionsTransport();
    t.mainWindow = app.MainFrame();
    return t;
}
}  // namespace

void CollectChatRaces(CZELKApp& app, std::map<std::u16string, std::vector<S_OPTRACEENTRY>>& races) {
    races.clear();
    for (CGameParts* doc : OpenDocuments(app.GameWindows())) {
        std::vector<S_OPTRACEENTRY>& list = races[doc->Paths().GetGameName()];
        // A game open in two documents shares one entry; the later document replaces the list
        // instead of doubling it.
        list.clear();
        // Being hidden is not enough to be left out: a hidden race whose first is not 0 stays,
        // with its flag passed on.
        for (const S_RACEENTRY& r : doc->GetGameSettings().races)
            if (!(r.hidden != 0 && r.first == 0)) list.push_back(S_OPTRACEENTRY{r.info, r.first != 0, r.hidden != 0});
    }
}

void OnOptions(CZELKApp& app) {
    S_CONFIGURATION config;
    // Without a profile the page and colours keep the record's defaults.
    if (CProfile* profile = app.Profile()) LoadOptionsDialogState(config, *profile);
    CollectOptions(config, OptionsTargets(app));
    COptions dialog(
        std::move(config), [&app](S_CONFIGURATION& record) { ApplyOptions(app, record); }, app.MainFrame());
    dialog.exec();
    // Read from the dialog because config was moved into it.
    if (CProfile* profile = app.Profile()) SaveOptionsDialogState(dialog.Config(), *profile);
}

// The inner call picks the overload taking a record and targets, so this does not call itself.
bool ApplyOptions(CZELKApp& app, const S_CONFIGURATION& config) {
    // Games opened while the dialog showed are in the list but not in the record: they keep their settings.
    return ApplyOptions(config, OptionsTargets(app));
}

void OnNewScenarioGame(CZELKApp& app) {
    CZELKMainFrame* frame = app.MainFrame();
    // The workers may not exist yet; the selector then gets a null bridge.
    CServerBridge* bridge = app.Workers() ? app.Workers()->Bridge() : nullptr;
    ChooseScenarioGame(app.Settings().folders.server.Get(), bridge, frame, [frame](const QString& line) {
        // Each line keeps its own mark.
        if (frame) frame->WriteLog(line);
    });
}
