#include "client/shell/app/Application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <map>

#include "client/foundation/Log.h"
#include "client/foundation/SecureArchive.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/script/UserFunctions.h"
#include "client/script/statements/Macro.h"
#include "client/script/statements/MacroFolders.h"
#include "client/script/statements/MacroFunctions.h"
#include "client/script/statements/ScriptContext.h"
#include "client/shell/app/AppCommands.h"
#include "client/shell/app/ApplicationInstance.h"
#include "client/shell/app/FileOpening.h"
#include "client/shell/archives/GameArchive.h"
#include "client/shell/frame/MainFrame.h"
#include "client/shell/frame/MainFrameWorkers.h"
#include "client/shell/options/HotKeysTables.h"
#include "client/shell/personalserver/LocalGame.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowInterfaces.h"
#include "images/ImagesMap.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kCurrent = QStringLiteral("Current");
const QString kRecent = QStringLiteral("Recent Archive List");
const QString kAccountsFile = QStringLiteral("accounts.set");
const QString kTemplatesFile = QStringLiteral("templates.xml");

QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The files among a start's arguments (options begin with "-").
QStringList FilesOf(const QStringList& arguments) {
    QStringList files;
    for (const QString& a : arguments)
        if (!a.isEmpty() && !a.startsWith(u'-')) files << a;
    return files;
}

}  // namespace

S_APPPATHS S_APPPATHS::ForProgram(const QString& programFolder) {
    S_APPPATHS p;
    p.programFolder = WithSlash(programFolder);
    const QString portable = QDir(programFolder).filePath(QStringLiteral("ZELK.ini"));
    if (QFileInfo::exists(portable)) {
        // Portable use: the profile and the data stay beside the program.
        p.profilePath = portable;
        p.dataRoot = p.programFolder;
    } else {
        p.profilePath = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                            .filePath(QStringLiteral("Lumivex/ZELK.ini"));
        p.dataRoot = WithSlash(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath(QStringLiteral("Lumivex/ZELK")));
    }
    return p;
}

CZELKApp::CZELKApp(S_APPPATHS paths, S_OPTIONS options) : m_paths(std::move(paths)), m_options(options) {
    m_paths.programFolder = WithSlash(m_paths.programFolder);
}

CZELKApp::~CZELKApp() {
    if (!m_exited) ExitInstance();
    m_frame.reset();
    m_workers.reset();
    // The function macros go with this application; no expression may call them any more.
    if (GetUserFunctions() == &m_userFunctions) SetUserFunctions(nullptr);
    if (m_profile && CProfile::App() == m_profile.get()) CProfile::SetApp(nullptr);
}

CImagesMap& CZELKApp::Images() {
    if (!m_images) m_images = std::make_unique<CImagesMap>();
    return *m_images;
}

void CZELKApp::ShowMessage(const QString& text, QMessageBox::Icon icon) {
    m_lastMessage = text;
    if (!m_options.messages) return;
    // Over the main window once there is one, so it is said where the user acts.
    QMessageBox box(icon, QStringLiteral("ZELK"), text, QMessageBox::Ok, m_frame.get());
    box.exec();
}

CZELKApp::EStart CZELKApp::InitInstance(const QStringList& arguments) {
    // One client per user: a second start hands its arguments over and ends.
    m_instance = std::make_unique<CSingleInstance>(m_paths.instanceName);
    // The running client has its own working folder: a relative file name
    // handed over must already name the file this start was pointed at.
    QStringList handed = arguments;
    for (QString& a : handed)
        if (!a.isEmpty() && !a.startsWith(u'-')) a = QFileInfo(a).absoluteFilePath();
    if (!m_instance->Start(handed)) return EStart::SecondInstance;
    connect(m_instance.get(), &CSingleInstance::activated, this, [this](const QStringList& args) {
        if (m_frame) m_frame->RestoreFromTray();
        // The files a later start was given open here, in the one running client.
        if (const QStringList files = FilesOf(args); !files.isEmpty() && m_frame) OpenFiles(files);
        emit activated(args);
    });

    if (m_options.showSplash) Images().InitSplash();
    // Every real number the program reads or writes uses a point.
    std::setlocale(LC_NUMERIC, "C");

    // The profile. A profile that exists but cannot be read is kept aside
    // before anything is written to its name.
    QString profilePath = m_paths.profilePath;
    if (profilePath.isEmpty()) profilePath = S_APPPATHS::ForProgram(m_paths.programFolder).profilePath;
    if (QFileInfo::exists(profilePath)) {
        QSettings check(profilePath, QSettings::IniFormat);
        if (check.status() != QSettings::NoError) {
            const QString kept = profilePath + QStringLiteral(".damaged");
            QFile::remove(kept);
            QFile::copy(profilePath, kept);
            WriteLog(QStringLiteral("! The settings file \"%1\" could not be read; it was kept as \"%2\".")
                         .arg(profilePath, kept));
        }
    }
    QDir().mkpath(QFileInfo(profilePath).absolutePath());
    m_profile = CProfile::FromFile(profilePath);
    CProfile::SetApp(m_profile.get());

    // The string table of the user's language.
    QString locale = m_profile->GetString(kSettings, QStringLiteral("locale"), QStringLiteral("eng"));
    if (locale.isEmpty() || locale.contains(QLatin1Char('/')) || locale.contains(QLatin1String("..")))
        locale = QStringLiteral("eng");
    // A language whose table is not installed starts the program in English
    // (the notice is shown once the frame stands); only a missing English
    // table ends the start.
    const auto tableOf = [this](const QString& code) {
        return m_paths.programFolder + QStringLiteral("loc/ZELK_") + code + QStringLiteral(".xml");
    };
    m_languageNotice.clear();
    if (!CStringTable::Load(tableOf(locale))) {
        const QString english = QStringLiteral("eng");
        if (locale == english || !CStringTable::Load(tableOf(english))) {
            ShowMessage(QStringLiteral("Can't open \"") + QDir::toNativeSeparators(tableOf(english)) +
                        QStringLiteral("\" resource file."));
            return EStart::NoStringTable;
        }
        m_languageNotice =
            QStringLiteral("The interface language \"%1\" is not installed (no \"%2\"); ZELK runs in English.")
                .arg(locale, QDir::toNativeSeparators(tableOf(locale)));
    }
    m_profile->WriteString(kSettings, QStringLiteral("AppRoot"), m_paths.programFolder);

    m_dictionaries.Load(m_paths.programFolder);
    // The first start asks its one question before anything else is read.
    std::function<int()> ask = m_options.firstStartChoice;
    if (!ask && m_options.messages)
        ask = [] {
            CFirstStart dialog;
            dialog.exec();
            return dialog.Choice();
        };
    m_firstStart.Run(*m_profile, ask);

    // Folders, settings, tables. From here on the settings were read, so exit writes them back.
    QString dataRoot = m_paths.dataRoot;
    if (dataRoot.isEmpty()) dataRoot = S_APPPATHS::ForProgram(m_paths.programFolder).dataRoot;
    m_settings.LoadFolders(*m_profile, dataRoot);
    m_settings.LoadSettings(*m_profile);
    for (const QString& failed : m_settings.CreateFolders())
        WriteLog(QStringLiteral("! The folder \"%1\" could not be created.").arg(failed));
    m_started = true;

    // The message templates: the program's file is copied into the games folder on the first start.
    const QString dbFolder = m_settings.folders.db.Get();
    const QString templates = dbFolder + kTemplatesFile;
    const QString shipped = m_paths.programFolder + kTemplatesFile;
    if (!QFileInfo::exists(templates) && QFileInfo::exists(shipped)) QFile::copy(shipped, templates);
    m_templatesLoaded = m_templates.Load(templates);

    LoadAccounts();
    m_settings.LoadTables(*m_profile);
    // A profile without hot keys gets the default set.
    if (m_settings.hotKeys.empty()) LoadDefaultHotkeys(m_settings.hotKeys);
    m_firstStart.ApplyToColumns(m_settings.tableCatalog);
    m_extraLoaded.assign(m_extraStores.size(), false);
    for (size_t i = 0; i < m_extraStores.size(); ++i) {
        if (m_extraStores[i].load) m_extraStores[i].load(*m_profile);
        m_extraLoaded[i] = true;
    }

    // The script's table names: the lower-cased title of every table. A query names its table
    // by one word, so a title of several words is known run together as well ("shiptypes").
    {
        CObjectLock lock(&m_settings.tableCatalog.names);
        for (const auto& [nameId, tableId] : m_tableNames) {
            const QString name = LoadResString(nameId).toLower();
            m_settings.tableCatalog.names.Value()[name.toStdU16String()] = tableId;
            QString joined = name;
            joined.remove(QLatin1Char(' '));
            if (joined != name && !joined.isEmpty())
                m_settings.tableCatalog.names.Value()[joined.toStdU16String()] = tableId;
        }
    }
    m_macroMessages =
        LoadMacroFolder(m_settings.tableCatalog, m_macros, m_settings.folders.macro.Get().toStdU16String());
    // A macro's "open" reads and writes files of the macro folder, and nowhere else.
    CMacroFolders::SetFolders({m_settings.folders.macro.Get()});
    // From here on every expression (filters, colour rules, map rules) can call the user's function macros.
    SetUserFunctions(&m_userFunctions);

    // The main frame.
    CZELKMainFrame::S_HOOKS hooks;
    hooks.about = [this] {
        CAboutDlg about(Images(), m_frame.get());
        about.exec();
    };
    hooks.fileOpen = [this] {
        const QStringList files = QFileDialog::getOpenFileNames(
            m_frame.get(), QString(), m_settings.defDir,
            QStringLiteral("%1 (*.gds *.txt *.rep *.zip *.nga);;%2 (*.nga);;%3 (*)")
                .arg(LoadResString(STRID::FilterGamesAndReports), LoadResString(STRID::FilterGameArchives),
                     LoadResString(STRID::FilterAllFiles)));
        if (!files.isEmpty()) OpenFiles(files);
    };
    hooks.importArchive = [this](const QString& path) {
        if (path.isEmpty())
            OnImportArchive();
        else
            ImportGameArchive(path);
    };
    if (m_fillHooks) m_fillHooks(hooks);
    if (!hooks.options) hooks.options = [this] { OnOptions(*this); };
    if (!hooks.scenarioGame) hooks.scenarioGame = [this] { OnNewScenarioGame(*this); };
    if (m_options.personalServer) {
        hooks.serverNewGame = [this] {
            if (m_workers) NewServerGame(*m_workers);
        };
        hooks.serverRuns = [this] { return m_workers && PersonalServerRuns(*m_workers); };
    }
    hooks.saveAllModified = [this] { return SaveAllModified(); };
    hooks.accounts = &m_accounts;
    hooks.createJoinedGames = [this](const std::map<CRequestKey, CRequestItem>& requests) {
        return CreateJoinedGames(requests);
    };
    hooks.images = [this]() -> CImagesMap& { return Images(); };
    if (m_options.askJoinedGames)
        hooks.askJoinedGames = m_options.askJoinedGames;
    else if (!m_options.messages)
        hooks.askJoinedGames = [](const QString&) { return int(QMessageBox::Cancel); };
    m_frame = std::make_unique<CZELKMainFrame>(m_profile.get(), &m_settings, m_games, std::move(hooks));
    // Its workers: report import, personal server, game archiving; they stop
    // in that order when the frame goes, before the transport.
    S_FRAMEWORKERS workers;
    workers.transportFolder = m_settings.folders.transport.Get();
    workers.archiveFolder = m_settings.folders.archive.Get();
    workers.serverFolder = m_settings.folders.server.Get();
    workers.personalServer = m_options.personalServer;
    workers.serverLibrary = m_options.serverLibrary;
    // A newcomer sees a game at once: one is made on the personal server when there is none yet.
    m_localGameRequested = m_options.localGame && m_options.personalServer && m_games && NoGameYet(arguments);
    workers.localGame = m_localGameRequested;
    workers.addRecentArchive = [this](const QString& path) { AddRecentArchive(path); };
    workers.askServerGame = m_options.askServerGame;
    m_workers = MakeFrameWorkers(*m_frame, m_games, std::move(workers));
    StartFrameWorkers(*m_workers);
    m_frame->AddStopStep([this] { StopFrameWorkers(*m_workers); });
    if (m_frameSetup) m_frameSetup(*m_frame);
    m_frame->SetLinks(m_dictionaries.links);
    m_frame->RebuildLinksMenu();
    m_settings.windowContexts.SetMainWindowClientRect([this]() -> std::optional<QRect> {
        // Before the main window is laid out its area is 100 x 30: a window kind first seen
        // then would keep a place of a quarter of that for good.
        if (!m_frame || !m_frame->MdiArea()->isVisible()) return std::nullopt;
        return m_frame->MdiArea()->rect();
    });

    if (m_options.showSplash) Images().ShowSplash();
    ApplyPlacement();
    ReopenGames();
    if (m_profile->GetInt(kSettings, QStringLiteral("MaxMode"), 0) != 0)
        if (QMdiSubWindow* active = m_frame->MdiArea()->activeSubWindow()) active->showMaximized();
    if (m_options.showSplash) Images().HideSplash();
    if (m_options.showFrame) m_frame->show();
    for (const QString& line : m_macroMessages) WriteLog(line);
    if (!m_languageNotice.isEmpty()) {
        WriteLog(QStringLiteral("! ") + m_languageNotice);
        m_frame->SetStatusText(0, m_languageNotice);
    }
    if (const QStringList files = FilesOf(arguments); !files.isEmpty()) OpenFiles(files);
    // Join requests accepted while the program did not run become games now;
    // after the first-start question the web game search follows.
    m_frame->PostWebJoinAccepted(m_firstStart.Shown());
    return EStart::Started;
}

std::vector<CRequestKey> CZELKApp::CreateJoinedGames(const std::map<CRequestKey, CRequestItem>& requests) {
    std::vector<CRequestKey> made;
    if (!m_games) return made;
    for (const auto& [key, item] : requests) {
        m_newGame.Mode = 2;
        m_newGame.GameName = QString::fromStdU16String(key.game);
        m_newGame.RaceName = QString::fromStdU16String(item.race);
        m_newGame.Password = QString::fromStdU16String(item.racePassword);
        m_newGame.Server = QString::fromStdU16String(item.accessPoint);
        if (m_games->CreateJoinedGame(m_newGame.GameName, m_newGame.RaceName, m_newGame.Password))
            made.push_back(key);
        else
            WriteLog(QStringLiteral("! The game \"%1\" of an accepted join request could not be created.")
                         .arg(m_newGame.GameName));
    }
    m_newGame = S_NEWGAMEREQUEST();
    return made;
}

namespace {
// The part of the screen a window may take: the screen under the rectangle
// (the primary one when it is on none), without the desktop's panels.
QRect AvailableFor(const QRect& r) {
    QScreen* screen = r.isValid() ? QGuiApplication::screenAt(r.center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The rectangle moved, and shrunk where it must be, to lie wholly on the area.
QRect FitInto(QRect r, const QRect& area) {
    if (area.isEmpty()) return r;
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}
}  // namespace

void CZELKApp::ApplyPlacement() {
    S_WINDOWPLACEMENT placement;
    if (!placement.FromBytes(m_profile->GetBinary(kSettings, QStringLiteral("ZELKMainFrame")))) {
        // Nothing kept yet: the window takes most of the screen it opens on,
        // leaving room for the window manager's frame around it.
        const QRect area = AvailableFor(QRect());
        if (area.isEmpty()) return;
        const QSize size(area.width() * 24 / 25, area.height() * 24 / 25);
        m_frame->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
        return;
    }
    const QRect r = placement.NormalRect();
    // A place kept on a larger or another screen is brought onto this one.
    if (r.width() > 100 && r.height() > 100) m_frame->setGeometry(FitInto(r, AvailableFor(r)));
    if (placement.showCmd == SW_SHOWMAXIMIZED) m_frame->setWindowState(m_frame->windowState() | Qt::WindowMaximized);
}

void CZELKApp::ReopenGames() {
    if (!m_games) return;
    const int count = m_profile->GetInt(kCurrent, QStringLiteral("Count"), 0);
    const QString current = m_profile->GetString(kCurrent, QStringLiteral("Current"));
    bool currentListed = false;
    for (int n = 1; n <= count; ++n) {
        const QString path = m_profile->GetString(kCurrent, QStringLiteral("Game.%1").arg(n));
        if (path.isEmpty()) continue;
        if (path.compare(current, Qt::CaseInsensitive) == 0) {
            currentListed = true;
            continue;
        }
        m_games->OpenGame(path, m_frame->MdiArea());
    }
    // The game that was active opens last, so it is active again.
    if (currentListed) m_games->OpenGame(current, m_frame->MdiArea());
}

bool CZELKApp::NoGameYet(const QStringList& arguments) const {
    if (!FilesOf(arguments).isEmpty()) return false;
    if (CLocalGame::GamesFolderHasGame(m_settings.folders.db.Get())) return false;
    const int count = m_profile->GetInt(kCurrent, QStringLiteral("Count"), 0);
    for (int n = 1; n <= count; ++n) {
        const QString path = m_profile->GetString(kCurrent, QStringLiteral("Game.%1").arg(n));
        if (!path.isEmpty() && QFileInfo::exists(path)) return false;
    }
    return true;
}

bool CZELKApp::SaveAllModified() {
    if (!m_profile || !m_frame) return true;
    const QStringList games = m_games ? m_games->OpenGamePaths() : QStringList();
    for (int n = 0; n < games.size(); ++n)
        m_profile->WriteString(kCurrent, QStringLiteral("Game.%1").arg(n + 1), games[n]);
    m_profile->WriteInt(kCurrent, QStringLiteral("Count"), int(games.size()));
    QMdiSubWindow* active = m_frame->MdiArea()->activeSubWindow();
    m_profile->WriteInt(kSettings, QStringLiteral("MaxMode"), active && active->isMaximized() ? 1 : 0);
    if (active) {
        m_profile->WriteString(kCurrent, QStringLiteral("Current"),
                               m_games ? m_games->ActiveGamePath(m_frame->MdiArea()) : QString());
        for (QMdiSubWindow* w : m_frame->MdiArea()->subWindowList()) SaveContextOf(w->widget());
    }
    S_WINDOWPLACEMENT placement;
    placement.showCmd = m_frame->isMaximized()   ? SW_SHOWMAXIMIZED
                        : m_frame->isMinimized() ? SW_SHOWMINIMIZED
                                                 : SW_SHOWNORMAL;
    placement.SetNormalRect(m_frame->normalGeometry().isValid() ? m_frame->normalGeometry() : m_frame->geometry());
    m_profile->WriteBinary(kSettings, QStringLiteral("ZELKMainFrame"), placement.ToBytes());
    if (m_settings.IsLoaded(CAppSettings::Contexts)) m_settings.windowContexts.Save(*m_profile);
    m_profile->Sync();
    return m_games ? m_games->SaveModified() : true;
}

int CZELKApp::ExitInstance() {
    if (m_exited) return 0;
    m_exited = true;
    if (m_frame) {
        m_frame->Shutdown();
        m_frame.reset();
    }
    m_workers.reset();
    if (!m_started || !m_profile) return 0;  // nothing was read, so nothing is written
    m_settings.globalHotKeys.UnregisterGlobalHotKeys(HOTKEYS_MAINFRAME);
    m_settings.globalHotKeys.UnregisterGlobalHotKeys(HOTKEYS_ANYWHERE);
    m_settings.Save(*m_profile);
    for (size_t i = 0; i < m_extraStores.size(); ++i)
        if (i < m_extraLoaded.size() && m_extraLoaded[i] && m_extraStores[i].save) m_extraStores[i].save(*m_profile);
    SaveAccounts();
    if (m_templatesLoaded) m_templates.Save(m_settings.folders.db.Get() + kTemplatesFile);
    m_profile->Sync();
    return 0;
}

int CZELKApp::Run(const QStringList& arguments) {
    const EStart start = InitInstance(arguments);
    int code = start == EStart::SecondInstance ? 0 : 1;
    if (start == EStart::Started) code = QApplication::exec();
    ExitInstance();
    return code;
}

// ---- File Open --------------------------------------------------------------------------------

QStringList CZELKApp::OpenFiles(const QStringList& paths) {
    QString folder = m_settings.defDir;
    std::map<QString, QString> reasons;  // why a file failed, where it is known
    const QStringList failed = CFileOpening::OpenAll(paths, folder, [&](const QString& path, bool& failedOne) {
        QString error;
        switch (CFileOpening::Classify(path, &error)) {
            case CFileOpening::GameDocument:
                if (m_games && m_frame && m_games->OpenGame(path, m_frame->MdiArea())) return true;
                if (m_games) reasons[path] = m_games->LastOpenError();
                failedOne = true;
                return false;
            case CFileOpening::Zip:
                failedOne = !(m_zipIntake && m_zipIntake(path));
                return false;
            case CFileOpening::GameArchive:
                // A failure is told by the archive's own message, which says why.
                return ImportGameArchive(path);
            case CFileOpening::ServerInfo:
                failedOne = !(m_games && m_games->ApplyServerInfo(path));
                return false;
            case CFileOpening::Unreadable:
                WriteLog(QStringLiteral("! ") + error);
                reasons[path] = error;
                failedOne = true;
                return false;
            default:  // reports and orders go through the import worker
                if (m_workers) QueueFileForImport(*m_workers, path);
                return false;
        }
    });
    m_settings.defDir = folder;
    if (!failed.isEmpty()) {
        // Each file with the reason it failed, so the user need not look for it in a log.
        QStringList lines;
        for (const QString& path : failed) {
            const QString reason = reasons.count(path) ? reasons[path].trimmed() : QString();
            lines << (reason.isEmpty() ? path : QStringLiteral("%1\n%2").arg(path, reason));
        }
        ShowMessage(CStringTable::Format(STRID::FilesNotOpened, {lines.join(QLatin1Char('\n'))}), QMessageBox::Warning);
    }
    return failed;
}

// ---- accounts -------------------------------------------------------------------------------

bool CZELKApp::LoadAccounts() {
    const QString path = m_settings.folders.db.Get() + kAccountsFile;
    m_accountsTail.clear();
    const SecureFileLoad result = LoadSecureFile(path, [this](CArchive& ar) {
        {
            CSingleLock lock(m_accounts.m_cs);
            m_accounts.Serialize(ar);
        }
        if (!m_accountRecords.empty()) {
            for (S_ACCOUNTRECORD& r : m_accountRecords) r.serialize(ar);
        } else {
            // Records this program does not read yet are kept as they are.
            char buffer[4096];
            for (size_t n; (n = ar.ReadSome(buffer, sizeof buffer)) > 0;) m_accountsTail.append(buffer, qsizetype(n));
            // The file pads its body with 1 to 4 zero bytes; they are not part
            // of the records, and the next save pads the same length again.
            for (int pad = 0; pad < 4 && m_accountsTail.endsWith('\0'); ++pad) m_accountsTail.chop(1);
        }
    });
    // A damaged file was kept aside by the loader, so a new one may be written.
    m_accountsLoaded = true;
    return result != SecureFileLoad::Damaged;
}

bool CZELKApp::SaveAccounts() {
    if (!m_accountsLoaded) return false;
    const QString folder = m_settings.folders.db.Get();
    if (folder.isEmpty()) return false;
    return SaveSecureFile(folder + kAccountsFile, [this](CArchive& ar) {
        {
            CSingleLock lock(m_accounts.m_cs);
            m_accounts.Serialize(ar);
        }
        if (!m_accountRecords.empty()) {
            for (S_ACCOUNTRECORD& r : m_accountRecords) r.serialize(ar);
        } else if (!m_accountsTail.isEmpty()) {
            ar.Write(m_accountsTail.constData(), size_t(m_accountsTail.size()));
        }
    });
}

// ---- recent archives -------------------------------------------------------------------------

QStringList CZELKApp::RecentArchives() const {
    QStringList out;
    if (!m_profile) return out;
    for (int n = 1;; ++n) {
        const QString p = m_profile->GetString(kRecent, QStringLiteral("File%1").arg(n));
        if (p.isEmpty()) break;
        out << p;
    }
    return out;
}

void CZELKApp::AddRecentArchive(const QString& path) {
    if (!m_profile || path.isEmpty()) return;
    QStringList list = RecentArchives();
    list.removeAll(path);
    list.prepend(path);
    for (int n = 0; n < list.size(); ++n) m_profile->WriteString(kRecent, QStringLiteral("File%1").arg(n + 1), list[n]);
    m_profile->Sync();
}

bool CZELKApp::ImportGameArchive(const QString& path) {
    const CGameArchive::S_IMPORT result =
        CGameArchive::ImportArchive(path, m_settings.folders.db.Get(), m_settings.folders.transport.Get());
    if (!result.ok) {
        WriteLog(QStringLiteral("! ") + result.error);
        ShowMessage(result.error);
        // An archive whose game is already here stays listed for a later try.
        if (result.game.isEmpty()) RemoveRecentArchive(path);
        return false;
    }
    // The game is whole in the games folder: its archive has done its work.
    QFile::remove(path);
    RemoveRecentArchive(path);
    m_settings.folders.archive.Set(WithSlash(QFileInfo(path).absolutePath()));
    WriteLog(QStringLiteral("The game %1 was restored from \"%2\".").arg(result.game, path));
    if (m_games && m_frame) return m_games->OpenGame(result.documentPath, m_frame->MdiArea());
    return false;
}

void CZELKApp::OnImportArchive() {
    const QString path = QFileDialog::getOpenFileName(
        m_frame.get(), QString(), m_settings.folders.archive.Get(),
        QStringLiteral("%1 (*.nga);;%2 (*)")
            .arg(LoadResString(STRID::FilterGameArchives), LoadResString(STRID::FilterAllFiles)));
    if (!path.isEmpty()) ImportGameArchive(path);
}

void CZELKApp::RemoveRecentArchive(const QString& path) {
    if (!m_profile) return;
    const QStringList old = RecentArchives();
    QStringList list = old;
    list.removeAll(path);
    for (int n = 0; n < list.size(); ++n) m_profile->WriteString(kRecent, QStringLiteral("File%1").arg(n + 1), list[n]);
    for (int n = int(list.size()); n < old.size(); ++n)
        m_profile->RemoveKey(kRecent, QStringLiteral("File%1").arg(n + 1));
    m_profile->Sync();
}
