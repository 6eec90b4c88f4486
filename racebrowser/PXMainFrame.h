#pragma once
// CMainFrame: the race database browser's window: the filter panel and the
// race details panel side by side, a tool bar and a status bar with the race
// count, the download and search progress and the Caps, Num and Scroll Lock
// indicators; F6 and Shift+F6 move the focus to the next and the previous
// panel. It owns the database worker
// and the update checker and joins both when it closes, and keeps its
// place, state and split in the profile. Interface thread only.
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "racebrowser/RaceDatabaseUpdater.h"
#include "racebrowser/RaceDatabaseWorker.h"

class CLeftDialog;
class CProfile;
class CRightDialog;
class QLabel;
class QProgressBar;
class QSplitter;
class QUrl;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // profile: the browser's settings (kept by the caller for the frame's life).
    explicit CMainFrame(CProfile& profile, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CLeftDialog* Left() const { return m_left; }
    CRightDialog* Right() const { return m_right; }
    CRaceDatabaseWorker& Worker() { return m_worker; }
    CRaceDatabaseUpdater& Updater() { return m_updater; }
    QString StatusText() const;
    // Moves the focus to the next (step 1) or previous (step -1) panel, as F6 and Shift+F6 do.
    void ActivatePane(int step);
    QSplitter* Splitter() const { return m_splitter; }
    // The version date read at start ("VersionDate", 1 January 2000 by default).
    static int64_t ReadVersionDate(const QString& text);
    // Shows the window as it was closed ("MainFrmFlag": exactly "min" or "max").
    void ShowAsStored();

    void OpenDatabase(const QString& path);

    // The help page shipped with PX (empty when it is missing).
    static QString HelpPage();
    // Help Topics and F1: opens the help page in the desktop's browser (or
    // through the opener set here); says so when the page is missing or
    // cannot be opened.
    bool ShowHelp();
    void SetHelpOpener(std::function<bool(const QUrl&)> open) { m_openHelp = std::move(open); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Shutdown();
    void ShowLockKeys();
    void ShowMessage(const QString& text, int icon);
    void OfferNewVersion(const AUTO::S_VERDESCRIPTOR& description);

    CProfile& m_profile;
    CRaceDatabaseWorker m_worker;
    CRaceDatabaseUpdater m_updater{m_worker};
    CLeftDialog* m_left;
    CRightDialog* m_right;
    QSplitter* m_splitter;
    QLabel* m_races;
    QProgressBar* m_download;
    QProgressBar* m_search;
    std::array<QLabel*, 3> m_locks{};
    AUTO::S_VERDESCRIPTOR m_offer;
    bool m_shutDown = false;
    std::function<bool(const QUrl&)> m_openHelp;
};
