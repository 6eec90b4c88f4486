/*
 * Lets the user pick a folder in a dialog whose accept button follows a test of the folder
 * currently chosen. CDirBrowser builds a CFolderDialog and hands it its Acceptable as that test;
 * the games and relative browsers bring tests of their own. The free functions hold the path rules
 * and need no dialog.
 */
#include "client/shell/base/FolderBrowsers.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

namespace {
// Brings paths to one form, with "/" as separator and no trailing slash or "..", so that they can
// be compared as text.
QString Clean(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }
}  // namespace

bool IsServerGameFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    QFile file(Clean(folder) + QStringLiteral("/data/game.dtb"));
    // Opening the file proves that it can be read, not merely that it exists; QFile closes it
    // again on return.
    return QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly);
}

QString RelativeBrowseStart(const QString& root, const QString& start) {
    if (start.isEmpty()) return Clean(root);
    return Clean(root + QLatin1Char('/') + start);
}

// Works on the text of the paths alone. With root "/data/games", the choice "/data/games/a/b/"
// gives "a/b", and the root itself gives an empty relative path and true. On false, relative is
// left untouched.
bool RelativeToRoot(const QString& root, const QString& chosen, QString& relative) {
    const QString base = Clean(root);
    const QString path = Clean(chosen);
    if (base.isEmpty() || path.isEmpty()) return false;
    if (path == base) {
        relative.clear();
        return true;
    }
    // The slash keeps "/data/games2" from passing as a folder below "/data/games". A root of "/"
    // already ends in one and must not get a second.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!path.startsWith(prefix)) return false;
    relative = path.mid(prefix.size());
    return true;
}

CFolderDialog::CFolderDialog(QWidget* owner, const QString& title, const QString& start,
                             std::function<bool(const QString&)> acceptable)
    : QFileDialog(owner, title, start), m_Acceptable(std::move(acceptable)) {
    // The widget dialog: its accept button can be held disabled, which a
    // desktop's own dialog does not allow.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ShowDirsOnly, true);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog re-enables its button on every change; ours is applied after it.
    const auto later = [this] { QTimer::singleShot(0, this, [this] { UpdateAcceptButton(); }); };
    connect(this, &QFileDialog::currentChanged, this, later);
    connect(this, &QFileDialog::directoryEntered, this, later);
    later();
    // A folder set by a program (setDirectory) raises no signal: looked at again now and then.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] { UpdateAcceptButton(); });
    // The test runs five times a second while the dialog lives, so it has to be quick.
    poll->start(200);
}

// With nothing selected, the folder being shown is the candidate.
QString CFolderDialog::Candidate() const {
    const QStringList selected = selectedFiles();
    return selected.isEmpty() ? directory().absolutePath() : Clean(selected.front());
}

// Reports the button's present state without running the test, and answers true if there is no
// accept button to ask.
bool CFolderDialog::CanAccept() const {
    const auto* box = findChild<QDialogButtonBox*>();
    if (!box) return true;
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return b->isEnabled();
    return true;
}

void CFolderDialog::UpdateAcceptButton() {
    // Without a test the button stays under the dialog's own control.
    if (!m_Acceptable) return;
    const bool ok = m_Acceptable(Candidate());
    if (auto* box = findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setEnabled(ok);
}

void CFolderDialog::accept() {
    // Tests again because the button is updated with a delay and may still reflect an earlier
    // choice. A refused folder leaves the dialog open.
    if (m_Acceptable && !m_Acceptable(Candidate())) {
        UpdateAcceptButton();
        return;
    }
    QFileDialog::accept();
}

CDirBrowser::CDirBrowser(QWidget* owner, QString root, QString title)
    : m_Owner(owner), m_Root(std::move(root)), m_Title(std::move(title)) {}

bool CDirBrowser::Acceptable(const QString& folder) const { return QFileInfo(folder).isDir(); }

std::unique_ptr<CFolderDialog> CDirBrowser::MakeDialog() const {
    // An empty or missing root opens at the home folder, as the desktop is the top of the shell's browser.
    QString start = m_Start.isEmpty() ? m_Root : m_Start;
    // Falls back in steps: the requested start, then the root, then the home folder, taking the
    // first that is a directory.
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QFileInfo(m_Root).isDir() ? m_Root : QDir::homePath();
    // The test captures this browser, so the browser must outlive the dialog.
    return std::make_unique<CFolderDialog>(m_Owner, m_Title, start,
                                           [this](const QString& folder) { return Acceptable(folder); });
}

// Returns an empty text when the user cancels; BrowseForName and BrowseRelative rely on that.
QString CDirBrowser::BrowseForPath(const QString& start) {
    m_Start = start;
    auto dialog = MakeDialog();
    if (dialog->exec() != QDialog::Accepted) return {};
    return dialog->Candidate();
}

QString CDirBrowser::BrowseForName() {
    const QString path = BrowseForPath();
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

bool CGamesBrowser::Acceptable(const QString& folder) const { return IsServerGameFolder(folder); }

bool CRelativeDirBrowser::Acceptable(const QString& folder) const {
    QString relative;
    // RelativeToRoot is used only for its verdict here; the relative path itself is discarded.
    return QFileInfo(folder).isDir() && RelativeToRoot(m_Root, folder, relative);
}

// path is both the starting point and the result, and keeps its value when false is returned.
// Choosing the root itself succeeds with an empty path, so callers must go by the return value.
bool CRelativeDirBrowser::BrowseRelative(QString& path) {
    const QString chosen = BrowseForPath(RelativeBrowseStart(m_Root, path));
    QString relative;
    if (chosen.isEmpty() || !RelativeToRoot(m_Root, chosen, relative)) return false;
    path = relative;
    return true;
}
