#pragma once
// The program's folder choices over the platform's folder dialog:
// CDirBrowser, a plain folder choice; CGamesBrowser, the choice of a game
// folder of the personal server (only a folder holding data/game.dtb can be
// chosen); CRelativeDirBrowser, a folder chosen below a root and given back
// relative to it. The rules are plain functions, tested without a display.
#include <QFileDialog>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// True when the folder holds a server game: "<folder>/data/game.dtb" can be read.
bool IsServerGameFolder(const QString& folder);
// Where a relative browse starts: the root, or "<root>/<start>" for a start folder.
QString RelativeBrowseStart(const QString& root, const QString& start);
// The chosen folder relative to the root: the path without its first
// (length of the root + 1) characters; "" for the root itself. False, and
// the relative path untouched, for a folder that is not the root or below it.
bool RelativeToRoot(const QString& root, const QString& chosen, QString& relative);

// The folder dialog itself; it refuses to accept a folder the browser does
// not allow, and keeps its accept button disabled on one.
class CFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    CFolderDialog(QWidget* owner, const QString& title, const QString& start,
                  std::function<bool(const QString&)> acceptable);
    // The folder the dialog would give back now.
    QString Candidate() const;
    // True when the accept button is enabled.
    bool CanAccept() const;

public slots:
    void accept() override;

private:
    void UpdateAcceptButton();
    std::function<bool(const QString&)> m_Acceptable;
};

class CDirBrowser {
public:
    CDirBrowser(QWidget* owner, QString root, QString title);
    virtual ~CDirBrowser() = default;

    // The name of the chosen folder (its last path element); "" when cancelled.
    QString BrowseForName();
    // The full path of the chosen folder, starting at the start folder (the root when empty); "" when cancelled.
    QString BrowseForPath(const QString& start = QString());

    // Whether the folder may be chosen.
    virtual bool Acceptable(const QString& folder) const;
    // The dialog as it would be shown (tests look at it without running it).
    std::unique_ptr<CFolderDialog> MakeDialog() const;

protected:
    QWidget* m_Owner;
    QString m_Root;
    QString m_Title;
    QString m_Start;
};

// Only folders of server games can be chosen.
class CGamesBrowser : public CDirBrowser {
public:
    using CDirBrowser::CDirBrowser;
    bool Acceptable(const QString& folder) const override;
};

class CRelativeDirBrowser : public CDirBrowser {
public:
    using CDirBrowser::CDirBrowser;
    // Starts at the folder relative to the root; on a choice below the root
    // the string becomes the chosen folder relative to the root (true);
    // otherwise it is unchanged (false).
    bool BrowseRelative(QString& path);
    bool Acceptable(const QString& folder) const override;
};
