#include "languageselector/VendropApp.h"

#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString kLocaleKey = QStringLiteral("Settings/locale");
const QString kDefaultCode = QStringLiteral("eng");
const QString kProfileFile = QStringLiteral("ZELK.ini");
const QString kMainProgram = QStringLiteral("zelk");
// The stored text is read into room for 19 characters; a longer one reads as the default.
constexpr qsizetype kMaxStoredLength = 19;
// What the main program's single-instance socket expects from a later start:
// this mark, then the start's arguments (none from here).
constexpr quint32 kHandOverMagic = 0x5A454C4B;

const std::array<S_LANGUAGE, CVendropApp::kLanguageCount> kLanguages = {{
    {"eng", u"English"},
    {"rus", u"Русский"},
    {"ukr", u"Українська"},
}};

}  // namespace

S_VENDROPPATHS S_VENDROPPATHS::ForSelector(const QString& selectorFolder) {
    S_VENDROPPATHS p;
    const QFileInfo beside(QDir(selectorFolder).filePath(kMainProgram));
    p.mainProgram = beside.exists() ? beside.canonicalFilePath() : beside.absoluteFilePath();
    const QString programFolder = QFileInfo(p.mainProgram).absolutePath();
    const QString portable = QDir(programFolder).filePath(kProfileFile);
    if (QFileInfo::exists(portable)) {
        p.profilePath = portable;
    } else {
        QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
        p.profilePath = QDir(config).filePath(QStringLiteral("Lumivex/") + kProfileFile);
    }
    p.instanceName = CVendropApp::DefaultInstanceName();
    p.tableFolder = QDir(programFolder).filePath(QStringLiteral("loc"));
    return p;
}

const std::array<S_LANGUAGE, CVendropApp::kLanguageCount>& CVendropApp::Languages() { return kLanguages; }

int CVendropApp::IndexOf(const QString& code) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (code == QLatin1String(kLanguages[size_t(i)].code)) return i;
    return kNoLanguage;
}

QString CVendropApp::CodeOf(int index) {
    if (index < 0 || index >= kLanguageCount) return {};
    return QLatin1String(kLanguages[size_t(index)].code);
}

QString CVendropApp::TableNameOf(int index) {
    const QString code = CodeOf(index);
    return code.isEmpty() ? QString() : QStringLiteral("ZELK_") + code + QStringLiteral(".xml");
}

std::vector<int> CVendropApp::Offered() const {
    std::vector<int> offered;
    if (m_paths.tableFolder.isEmpty()) return offered;
    const QDir folder(m_paths.tableFolder);
    for (int i = 0; i < kLanguageCount; ++i)
        if (QFileInfo(folder.filePath(TableNameOf(i))).isFile()) offered.push_back(i);
    return offered;
}

QString CVendropApp::DefaultInstanceName() { return QStringLiteral("ZELKSharedActivator-%1").arg(uint(getuid())); }

bool CVendropApp::RaiseRunning(const QString& instanceName, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(instanceName);
    if (!socket.waitForConnected(waitMs)) return false;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kHandOverMagic << QStringList();
    }
    socket.write(bytes);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(waitMs)) break;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(waitMs);
    // It answered, so it runs, even if the hand-over was cut short.
    return true;
}

CVendropApp::CVendropApp(S_VENDROPPATHS paths) : m_paths(std::move(paths)) {}

int CVendropApp::ReadChoice() const {
    QString code = kDefaultCode;
    if (QFileInfo::exists(m_paths.profilePath)) {
        QSettings settings(m_paths.profilePath, QSettings::IniFormat);
        const QVariant value = settings.value(kLocaleKey);
        if (value.isValid()) {
            const QString stored = value.toString();
            if (stored.size() <= kMaxStoredLength) code = stored;
        }
    }
    return IndexOf(code);
}

bool CVendropApp::WriteChoice(int index) const {
    const QString code = CodeOf(index);
    if (code.isEmpty() || m_paths.profilePath.isEmpty()) return false;
    QDir().mkpath(QFileInfo(m_paths.profilePath).absolutePath());
    QSettings settings(m_paths.profilePath, QSettings::IniFormat);
    // A settings file that cannot be read would be written back without what it held.
    if (settings.status() != QSettings::NoError) return false;
    settings.setValue(kLocaleKey, code);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CVendropApp::StartDetached(const QString& program) {
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable()) return false;
    return QProcess::startDetached(program, {});
}

int CVendropApp::InitInstance(const S_HOOKS& hooks) {
    m_exitCode = 0;
    // The main program keeps to one instance: when it runs, it only comes forward.
    if (RaiseRunning(m_paths.instanceName)) return m_exitCode;

    const std::vector<int> offered = Offered();
    const auto isOffered = [&offered](int index) {
        return std::find(offered.begin(), offered.end(), index) != offered.end();
    };
    if (offered.empty()) {
        if (hooks.message)
            hooks.message(QStringLiteral("No interface language is installed in \"%1\".")
                              .arg(QDir::toNativeSeparators(m_paths.tableFolder)));
        m_exitCode = kStartFailed;
        return m_exitCode;
    }
    // A stored language that is not installed is not offered, so it marks none.
    int marked = ReadChoice();
    if (!isOffered(marked)) marked = kNoLanguage;
    const std::optional<int> chosen = hooks.choose ? hooks.choose(marked, offered) : std::nullopt;
    if (!chosen) {
        m_exitCode = kCancelled;
        return m_exitCode;
    }
    // A settings file that cannot be written leaves the old language; the main
    // program starts all the same. Only an offered language is recorded.
    if (isOffered(*chosen)) WriteChoice(*chosen);
    const bool started = hooks.start ? hooks.start(m_paths.mainProgram) : StartDetached(m_paths.mainProgram);
    if (!started) {
        if (hooks.message)
            hooks.message(QStringLiteral("Can't start \"%1\".").arg(QDir::toNativeSeparators(m_paths.mainProgram)));
        m_exitCode = kStartFailed;
    }
    return m_exitCode;
}
