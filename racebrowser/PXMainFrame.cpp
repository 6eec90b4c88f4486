/*
 * Builds the main window and joins its parts: requests from the two panels go to m_worker, whose
 * answers return to the panels, the progress bar and the status texts, while m_updater checks for
 * and downloads new databases. The constructor restores the window from the profile, makes all the
 * connections, hands over the stored path, date and address, and starts both helpers last. Closing
 * stops them through Shutdown and then writes the settings back. A downloaded database is recorded
 * as the default path, whereas one the user opens is also loaded at once.
 */
#include "racebrowser/PXMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWhatsThis>
#include <cstdio>

#include "platform/LockKeys.h"
#include "platform/Profile.h"
#include "racebrowser/LeftDialog.h"
#include "racebrowser/NewVersionDialog.h"
#include "racebrowser/RightDialog.h"

namespace {

const QString kSettings = QStringLiteral("Settings");

// The range is a fixed 0 to 1000, in which ShowPart expresses any amount, so byte counts larger
// than an int never reach the bar.
QProgressBar* StatusBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setFixedWidth(parent->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000000")));
    bar->setMaximumHeight(parent->fontMetrics().height());
    return bar;
}

// The share is given in thousandths: 3 of 8 gives 3 * 1000 / 8 = 375. A part larger than the whole
// is held at 1000.
void ShowPart(QProgressBar* bar, qint64 part, qint64 whole) {
    // Nothing is painted while the whole is not known.
    bar->setValue(whole > 0 ? int(std::clamp<qint64>(part * 1000 / whole, 0, 1000)) : 0);
}

}  // namespace

CMainFrame::CMainFrame(CProfile& profile, QWidget* parent) : QMainWindow(parent), m_profile(profile) {
    setWindowTitle(QStringLiteral("PX"));
    int left = 0, top = 0, right = 0, bottom = 0;
    const QByteArray place = m_profile.GetString(kSettings, QStringLiteral("MainFrmPos")).toLatin1();
    // The stored numbers are edges, with right and bottom just outside the window:
    // "100,50,900,650" gives 800 by 600 at (100, 50). With fewer than four numbers or an empty
    // area, the window keeps its default place.
    if (std::sscanf(place.constData(), "%d,%d,%d,%d", &left, &top, &right, &bottom) == 4 && right > left &&
        bottom > top)
        setGeometry(left, top, right - left, bottom - top);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("Open plomwick"));
    QAction* check = file->addAction(tr("Check new version"));
    file->addSeparator();
    QAction* exit = file->addAction(tr("E&xit"));
    QMenu* view = menuBar()->addMenu(tr("&View"));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    QAction* topics = help->addAction(tr("&Help Topics"));
    topics->setShortcut(QKeySequence::HelpContents);
    // Application-wide, so the help key also works while another window of the program is active.
    topics->setShortcutContext(Qt::ApplicationShortcut);
    help->addSeparator();
    QAction* about = help->addAction(tr("&About PX..."));
    QToolBar* tools = addToolBar(tr("Toolbar"));
    tools->addAction(check);
    tools->addSeparator();
    tools->addAction(about);
    // Context help: the next click on a control shows what it does (also Shift+F1).
    QAction* contextHelp = QWhatsThis::createAction(this);
    contextHelp->setObjectName(QStringLiteral("contextHelp"));
    tools->addAction(contextHelp);
    // Added to the window as well as the toolbar, so that its shortcut still works when the
    // toolbar is hidden.
    addAction(contextHelp);
    topics->setObjectName(QStringLiteral("helpTopics"));
    check->setWhatsThis(tr("Asks the database's web site whether a newer race database is out."));
    about->setWhatsThis(tr("Shows PX's version."));
    QAction* showTools = tools->toggleViewAction();
    showTools->setText(tr("&Toolbar"));
    view->addAction(showTools);
    QAction* showStatus = view->addAction(tr("&Status Bar"));
    showStatus->setCheckable(true);
    showStatus->setChecked(true);

    m_races = new QLabel;
    m_races->setMinimumWidth(100);
    statusBar()->addWidget(m_races);
    // An empty widget with stretch takes the spare room between the race count and the indicators
    // on the right.
    statusBar()->addWidget(new QWidget, 1);
    m_download = StatusBar(this);
    m_search = StatusBar(this);
    statusBar()->addPermanentWidget(m_download);
    statusBar()->addPermanentWidget(m_search);
    const QString lockNames[] = {tr("CAP"), tr("NUM"), tr("SCRL")};
    const char* lockObjects[] = {"capsLock", "numLock", "scrollLock"};
    // The labels are made in the order caps, num, scroll, and ShowLockKeys relies on that order
    // when it fills them by index.
    for (size_t i = 0; i < m_locks.size(); ++i) {
        m_locks[i] = new QLabel(lockNames[i]);
        m_locks[i]->setObjectName(QLatin1String(lockObjects[i]));
        m_locks[i]->setAlignment(Qt::AlignCenter);
        m_locks[i]->setMinimumWidth(m_locks[i]->fontMetrics().horizontalAdvance(lockNames[i]) + 8);
        statusBar()->addPermanentWidget(m_locks[i]);
    }
    // Read once now, so the labels are right before the timer's first tick half a second later.
    ShowLockKeys();
    // The lock state has no change signal: it is read again twice a second (a few tiny files).
    auto* lockTimer = new QTimer(this);
    connect(lockTimer, &QTimer::timeout, this, &CMainFrame::ShowLockKeys);
    lockTimer->start(500);
    connect(showStatus, &QAction::toggled, statusBar(), &QStatusBar::setVisible);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_left = new CLeftDialog(&m_profile);
    m_right = new CRightDialog(&m_profile);
    m_splitter->addWidget(m_left);
    m_splitter->addWidget(m_right);
    // Neither panel is made narrower than it was designed.
    m_splitter->setChildrenCollapsible(false);
    m_left->setMinimumWidth(m_left->minimumSizeHint().width());
    m_right->setMinimumWidth(m_right->minimumSizeHint().width());
    // sscanf leaves a variable alone when its number is missing, so an empty setting keeps a left
    // panel of 202 pixels.
    int ideal = 202, minimum = 0;
    const QByteArray split = m_profile.GetString(kSettings, QStringLiteral("SplitPos")).toLatin1();
    std::sscanf(split.constData(), "%d,%d", &ideal, &minimum);
    // The right panel gets what is left of the window: 202 of 1000 gives sizes 202 and 798. The
    // lower bounds keep a bad stored value, or one wider than the window, from giving negative
    // sizes.
    m_splitter->setSizes({std::max(ideal, 0), std::max(width() - ideal, 1)});
    setCentralWidget(m_splitter);
    QAction* nextPane = new QAction(tr("Next Pane"), this);
    nextPane->setShortcut(Qt::Key_F6);
    connect(nextPane, &QAction::triggered, this, [this] { ActivatePane(1); });
    QAction* previousPane = new QAction(tr("Previous Pane"), this);
    previousPane->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previousPane, &QAction::triggered, this, [this] { ActivatePane(-1); });
    addActions({nextPane, previousPane});
    m_left->setWhatsThis(
        tr("Races: type the start of a race's name and press search. Case and Strict make the match exact; "
           "Hide duels leaves out games of two races. Choose a race to see its games."));
    m_right->setWhatsThis(
        tr("Games: search games by name, server, type or number, and show all their races or only the winners, "
           "the survivors or the losers."));
    m_races->setWhatsThis(tr("The number of races in the open database."));
    m_download->setWhatsThis(tr("The download of a new database."));
    m_search->setWhatsThis(tr("The search in progress."));

    connect(open, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open plomwick"), m_updater.CurrentPath(),
                                                          tr("XML Plomwick (*.xml);;All files (*)"));
        if (!path.isEmpty()) OpenDatabase(path);
    });
    connect(check, &QAction::triggered, this, [this] { m_updater.RequestCheck(); });
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(topics, &QAction::triggered, this, [this] { ShowHelp(); });
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, tr("About PX"),
                           tr("Plomwick Explorer v4.1\nBrowses the race database of the game's servers."));
    });

    // Requests of the panels go to the worker; its answers come back to them.
    connect(m_left, &CLeftDialog::searchRequested, this,
            [this](const S_NAME_REQUEST& r) { m_worker.RequestByName(r); });
    connect(m_left, &CLeftDialog::completionRequested, this,
            [this](const QString& text) { m_worker.RequestCompletion(text); });
    connect(m_left, &CLeftDialog::gameRequested, this,
            [this](const QString& game) { m_worker.RequestGameRaces(game); });
    connect(m_right, &CRightDialog::criteriaRequested, this,
            [this](const S_SEARCH_CRITERIA& c) { m_worker.RequestCriteria(c); });
    connect(m_right, &CRightDialog::raceRequested, this, [this](long id) { m_worker.RequestById(id); });
    connect(m_right, &CRightDialog::filteredRaceRequested, this,
            [this](const S_RACE_FILTER_REQUEST& r) { m_worker.RequestByIdFiltered(r); });
    connect(&m_worker, &CRaceDatabaseWorker::nameCompleted, m_left, &CLeftDialog::OnCompletion);
    // One search result feeds both panels: the left one lists the games and the right one receives
    // the same races.
    connect(&m_worker, &CRaceDatabaseWorker::racesFound, m_left, &CLeftDialog::OnRaceList);
    connect(&m_worker, &CRaceDatabaseWorker::racesFound, m_right, &CRightDialog::OnRaceList);
    connect(&m_worker, &CRaceDatabaseWorker::gameRacesFound, m_right, &CRightDialog::OnGameRaces);
    connect(&m_worker, &CRaceDatabaseWorker::serversLoaded, m_right, &CRightDialog::OnServers);
    connect(&m_worker, &CRaceDatabaseWorker::racesCounted, this,
            [this](qulonglong n) { m_races->setText(tr("%1 races").arg(n)); });
    // The loaded database's date is stored at once, not just on closing.
    connect(&m_worker, &CRaceDatabaseWorker::databaseLoaded, this, [this](qint64 date) {
        m_profile.WriteString(kSettings, QStringLiteral("VersionDate"), CRaceDatabaseWorker::FormatVersionDate(date));
    });
    connect(&m_worker, &CRaceDatabaseWorker::queryFailed, this,
            [this](const QString& text) { ShowMessage(text, CRaceDatabaseUpdater::kError); });
    connect(&m_worker, &CRaceDatabaseWorker::searchStepped, this,
            [this] { ShowPart(m_search, m_worker.Progress().Current(), m_worker.Progress().Total()); });
    // Emptied at the end, so a finished search does not leave a full bar behind.
    connect(&m_worker, &CRaceDatabaseWorker::searchDone, this, [this] { m_search->setValue(0); });
    connect(&m_updater, &CRaceDatabaseUpdater::message, this, &CMainFrame::ShowMessage);
    connect(&m_updater, &CRaceDatabaseUpdater::newVersionFound, this, [this](const AUTO::S_VERDESCRIPTOR& d) {
        // Kept as a member because the dialog runs after this handler has returned, and because
        // the download's progress is measured against its size.
        m_offer = d;
        // The dialog runs from the event loop, not inside the signal's delivery.
        QTimer::singleShot(0, this, [this] { OfferNewVersion(m_offer); });
    });
    connect(&m_updater, &CRaceDatabaseUpdater::downloadProgress, this,
            [this](qint64 received) { ShowPart(m_download, received, m_offer.size); });
    connect(&m_updater, &CRaceDatabaseUpdater::downloadReceived, this, [this] { m_download->setValue(0); });
    // Only the setting changes here: the new file becomes the one loaded at the next start.
    connect(&m_updater, &CRaceDatabaseUpdater::databaseDownloaded, this,
            [this](const QString& path) { m_profile.WriteString(kSettings, QStringLiteral("DefFile"), path); });

    // The helpers get their path, date and address before Start, and every connection above is
    // already made, so no early answer is lost. With no stored path nothing is loaded, and the
    // window opens without a database.
    const QString database = m_profile.GetString(kSettings, QStringLiteral("DefFile"));
    m_updater.SetCurrentPath(database);
    if (!database.isEmpty()) m_worker.RequestLoad(database);
    m_worker.SetVersionDate(ReadVersionDate(m_profile.GetString(kSettings, QStringLiteral("VersionDate"))));
    m_updater.SetUrlToCheck(m_profile.GetString(kSettings, QStringLiteral("UrlToCheck")));
    m_worker.Start();
    m_updater.Start();
}

// Covers a window that is destroyed without having been closed; after a close this call does
// nothing.
CMainFrame::~CMainFrame() { Shutdown(); }

// Reads month/day/year and falls back to 1 January 2000. Parts that are missing keep their
// defaults, so "5" alone means 1 May 2000. A zero from LocalMidnight is taken as no valid date and
// also replaced by the fallback.
int64_t CMainFrame::ReadVersionDate(const QString& text) {
    int month = 1, day = 1, year = 2000;
    std::sscanf(text.toLatin1().constData(), "%d/%d/%d", &month, &day, &year);
    const int64_t date = LocalMidnight(month, day, year);
    return date != 0 ? date : LocalMidnight(1, 1, 2000);
}

QString CMainFrame::StatusText() const { return m_races->text(); }

// Moves the focus to the next panel, or the previous one for a step of -1, going round at the
// ends. If no control in a panel has the focus, the first panel is chosen whatever the direction.
void CMainFrame::ActivatePane(int step) {
    const int count = m_splitter->count();
    if (count == 0) return;
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (m_splitter->widget(i)->isAncestorOf(QApplication::focusWidget())) current = i;
    // The count is added before the second remainder because C++ gives a negative remainder for a
    // negative number: from panel 0 of 2 with step -1, (-1 % 2 + 2) % 2 = 1.
    const int next = current < 0 ? 0 : ((current + step) % count + count) % count;
    QWidget* pane = m_splitter->widget(next);
    // The control that last had the focus in the panel, else its first one.
    QWidget* target = pane->focusWidget();
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the panel. It passes over widgets outside the panel and those that are disabled, hidden or
    // not reachable by Tab.
    for (QWidget* w = pane->nextInFocusChain(); !target && w != pane; w = w->nextInFocusChain())
        if (pane->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(pane))
            target = w;
    (target ? target : pane)->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void CMainFrame::ShowLockKeys() {
    const S_LOCKKEYS keys = ReadLockKeys();
    // Same order as the labels in m_locks. An empty optional means the state could not be read,
    // which the tooltip tells apart from off.
    const std::optional<bool> states[] = {keys.caps, keys.num, keys.scroll};
    for (size_t i = 0; i < m_locks.size(); ++i) {
        // Lit when on; greyed when off or when the system does not tell.
        m_locks[i]->setEnabled(states[i].value_or(false));
        m_locks[i]->setToolTip(!states[i]   ? tr("The state of this key is not known here.")
                               : *states[i] ? tr("On")
                                            : tr("Off"));
    }
}

// Returns the first candidate that exists as a file, with the ".." resolved, or an empty string if
// neither does. ShowHelp reports the empty case to the user.
QString CMainFrame::HelpPage() {
    // Beside the program in the build tree, in the shared data folder once installed.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {dir + QStringLiteral("/px-help.html"), dir + QStringLiteral("/../share/zelk/px/px-help.html")})
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    return {};
}

bool CMainFrame::ShowHelp() {
    const QString page = HelpPage();
    if (page.isEmpty()) {
        ShowMessage(tr("The help page px-help.html was not found beside the program."), CRaceDatabaseUpdater::kError);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(page);
    // A function set in m_openHelp takes the place of the desktop's own opener; its result is
    // handled the same way.
    const bool opened = m_openHelp ? m_openHelp(url) : QDesktopServices::openUrl(url);
    if (!opened) ShowMessage(tr("The help page could not be opened: %1").arg(page), CRaceDatabaseUpdater::kError);
    return opened;
}

// The updater is told as well, because its current path is also where the next file dialog starts.
// The setting is written without waiting for the load to finish.
void CMainFrame::OpenDatabase(const QString& path) {
    m_updater.SetCurrentPath(path);
    m_worker.RequestLoad(path);
    m_profile.WriteString(kSettings, QStringLiteral("DefFile"), path);
}

// A missing or unknown flag shows the window normally, in the place the constructor restored.
void CMainFrame::ShowAsStored() {
    const QString flag = m_profile.GetString(kSettings, QStringLiteral("MainFrmFlag"));
    if (flag == QLatin1String("min"))
        showMinimized();
    else if (flag == QLatin1String("max"))
        showMaximized();
    else
        show();
}

// Anything other than kError is shown as plain information. The box is modal, so the call returns
// once the user has closed it.
void CMainFrame::ShowMessage(const QString& text, int icon) {
    if (icon == CRaceDatabaseUpdater::kError)
        QMessageBox::critical(this, QStringLiteral("PX"), text);
    else
        QMessageBox::information(this, QStringLiteral("PX"), text);
}

// exec runs its own event loop until the user decides, so other signals are still delivered
// meanwhile. Cancelling or closing the dialog requests nothing.
void CMainFrame::OfferNewVersion(const AUTO::S_VERDESCRIPTOR& description) {
    CNewVersionDialog dialog(description, this);
    if (dialog.exec() == QDialog::Accepted) m_updater.RequestDownload();
}

// Called from both closeEvent and the destructor; the flag makes sure that the worker and the
// updater are stopped once.
void CMainFrame::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_worker.Stop();
    m_updater.Stop();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Stopped before the settings are written, so the address and version date saved below are
    // read after both helpers have been told to stop.
    Shutdown();
    // Tested first because a window minimized from the maximized state carries both states. In
    // either state the position and split are not written, so those of the last normal close
    // survive.
    if (isMinimized()) {
        m_profile.WriteString(kSettings, QStringLiteral("MainFrmFlag"), QStringLiteral("min"));
    } else if (isMaximized()) {
        m_profile.WriteString(kSettings, QStringLiteral("MainFrmFlag"), QStringLiteral("max"));
    } else {
        const QRect r = geometry();
        // QRect's right() and bottom() name the last pixel inside, hence the + 1: left 100 and
        // width 800 give right() 899, stored as 900, and the constructor gets 900 - 100 = 800
        // back.
        m_profile.WriteString(
            kSettings, QStringLiteral("MainFrmPos"),
            QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.right() + 1).arg(r.bottom() + 1));
        m_profile.WriteString(kSettings, QStringLiteral("MainFrmFlag"), QStringLiteral("normal"));
        m_profile.WriteString(kSettings, QStringLiteral("SplitPos"),
                              QStringLiteral("%1,%2").arg(m_splitter->sizes().value(0)).arg(m_left->minimumWidth()));
    }
    m_profile.WriteString(kSettings, QStringLiteral("UrlToCheck"), m_updater.UrlToCheck());
    m_profile.WriteString(kSettings, QStringLiteral("VersionDate"),
                          CRaceDatabaseWorker::FormatVersionDate(m_worker.VersionDate()));
    // Comes after the last write, so that it covers every setting changed above.
    m_profile.Sync();
    event->accept();
}
