/*
 * Keeps settings in an INI file through QSettings and moves the routine writes to disk onto a
 * thread of their own. A change is stored under the profile's mutex; the update event that follows
 * wakes the writer thread, which takes the same mutex to write the file. The writer's own mutex
 * guards only its flags and its start. The thread must be stopped before the settings go, and
 * without the profile's mutex held, since it may be waiting for it.
 */
#include "platform/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// Only the pointer is kept: whoever calls SetApp keeps the profile alive as long as App() may be
// used.
std::atomic<CProfile*> g_appProfile{nullptr};

// QSettings separates nested groups with "/", so "Context\3" becomes "Context/3".
QString GroupOf(const QString& section) {
    QString g = section;
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return g;
}

// The settings of a profile. QSettings writes its changes to the file when the
// event it posts itself comes back on the thread that made it, which is the
// windows' thread: the file is written whole and flushed to disk there, tens of
// milliseconds on a busy disk. Here that event only wakes the profile's own
// writer thread, which writes under the profile's lock; Sync still writes at
// once, and the profile writes what is left when it goes.
class CProfileSettings : public QSettings {
public:
    CProfileSettings(const QString& path, std::mutex& profileMutex)
        : QSettings(path, QSettings::IniFormat), m_profileMutex(profileMutex) {}
    ~CProfileSettings() override { StopWriter(); }

    // The flag is set under the lock so that the writer cannot miss it between testing its
    // condition and falling asleep; the lock is released before the join because the writer needs
    // it to wake. A second call finds nothing left to join.
    void StopWriter() {
        {
            std::lock_guard lock(m_writerMutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_writer.joinable()) m_writer.join();
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest) return QSettings::event(e);
        {
            std::lock_guard lock(m_writerMutex);
            // No thread may start again after the stop; the sync in ~CProfile writes the change.
            if (m_stop) return true;
            m_requested = true;
            if (!m_writer.joinable()) m_writer = std::thread([this] { WriterLoop(); });
        }
        m_wake.notify_all();
        return true;
    }

private:
    void WriterLoop() {
        std::unique_lock wait(m_writerMutex);
        for (;;) {
            m_wake.wait(wait, [this] { return m_requested || m_stop; });
            if (m_stop) return;  // the profile writes what is left as it goes
            // Cleared before the write, so that a change requested during it brings another round;
            // requests that come before share one write.
            m_requested = false;
            // Released during the write: event() takes this lock on the windows' thread and would
            // otherwise wait for the disk.
            wait.unlock();
            {
                std::lock_guard lock(m_profileMutex);
                sync();
            }
            wait.lock();
        }
    }

    std::mutex& m_profileMutex;
    std::mutex m_writerMutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stop = false;
    std::thread m_writer;
};

}  // namespace

CProfile::CProfile(const QString& profileName) {
    QString beside;
    // The path of the program needs the application object; without one the file beside it is not
    // looked for. For /opt/zelk/client the candidate is /opt/zelk/client.ini, whatever profileName
    // says.
    if (QCoreApplication::instance()) {
        QFileInfo exe(QCoreApplication::applicationFilePath());
        beside = exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".ini");
    }
    QString path;
    if (!beside.isEmpty() && QFileInfo::exists(beside)) {
        path = beside;
    } else {
        QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
        path = config + QStringLiteral("/Lumivex/") + profileName + QStringLiteral(".ini");
    }
    m_settings = std::make_unique<CProfileSettings>(path, m_mutex);
}

std::unique_ptr<CProfile> CProfile::FromFile(const QString& iniPath) {
    std::unique_ptr<CProfile> p(new CProfile());
    p->m_settings = std::make_unique<CProfileSettings>(iniPath, p->m_mutex);
    return p;
}

CProfile::~CProfile() {
    if (!m_settings) return;
    static_cast<CProfileSettings*>(m_settings.get())->StopWriter();
    m_settings->sync();
}

QString CProfile::FilePath() const { return m_settings->fileName(); }

QString CProfile::Key(const QString& section, const QString& key) {
    return section.isEmpty() ? key : GroupOf(section) + QLatin1Char('/') + key;
}

QString CProfile::GetString(const QString& section, const QString& key, const QString& def) const {
    std::lock_guard lock(m_mutex);
    return m_settings->value(Key(section, key), def).toString();
}

void CProfile::WriteString(const QString& section, const QString& key, const QString& value) {
    std::lock_guard lock(m_mutex);
    m_settings->setValue(Key(section, key), value);
}

int CProfile::GetInt(const QString& section, const QString& key, int def) const {
    std::lock_guard lock(m_mutex);
    bool ok = false;
    // Parsed as text, so " 42 " gives 42, while a missing value or "12abc" gives def.
    int v = m_settings->value(Key(section, key)).toString().trimmed().toInt(&ok);
    return ok ? v : def;
}

void CProfile::WriteInt(const QString& section, const QString& key, int value) {
    std::lock_guard lock(m_mutex);
    m_settings->setValue(Key(section, key), value);
}

QByteArray CProfile::GetBinary(const QString& section, const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings->value(Key(section, key)).toByteArray();
}

void CProfile::WriteBinary(const QString& section, const QString& key, const QByteArray& value) {
    std::lock_guard lock(m_mutex);
    m_settings->setValue(Key(section, key), value);
}

bool CProfile::Contains(const QString& section, const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings->contains(Key(section, key));
}

void CProfile::RemoveKey(const QString& section, const QString& key) {
    std::lock_guard lock(m_mutex);
    m_settings->remove(Key(section, key));
}

void CProfile::RemoveSection(const QString& section) {
    std::lock_guard lock(m_mutex);
    // With an empty name QSettings removes every key of the profile, as no group is open here.
    m_settings->remove(GroupOf(section));
}

QStringList CProfile::Keys(const QString& section) const {
    std::lock_guard lock(m_mutex);
    // An open group is prefixed to every key used meanwhile, so it is opened and closed under one
    // lock.
    m_settings->beginGroup(GroupOf(section));
    QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

QStringList CProfile::Subsections(const QString& section) const {
    std::lock_guard lock(m_mutex);
    m_settings->beginGroup(GroupOf(section));
    QStringList groups = m_settings->childGroups();
    m_settings->endGroup();
    return groups;
}

QStringList CProfile::GetList(const QString& section, int firstIndex) const {
    // No lock is held here: m_mutex is not recursive, and GetInt and GetString take it themselves.
    // A missing count gives an empty list, a missing value an empty string that keeps its place.
    // With firstIndex 0 and a count of 3 the keys are 0, 1 and 2.
    int count = GetInt(section, QStringLiteral("Count"), 0);
    QStringList out;
    for (int i = 0; i < count; ++i) out << GetString(section, QString::number(firstIndex + i));
    return out;
}

void CProfile::WriteList(const QString& section, const QStringList& values, int firstIndex) {
    // Without this, going from five values to two would leave 3 to 5 behind. Other keys and
    // subsections of the section go too.
    RemoveSection(section);
    WriteInt(section, QStringLiteral("Count"), int(values.size()));
    for (int i = 0; i < values.size(); ++i) WriteString(section, QString::number(firstIndex + i), values[i]);
}

void CProfile::Sync() {
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

CProfile* CProfile::App() { return g_appProfile.load(); }
void CProfile::SetApp(CProfile* profile) { g_appProfile.store(profile); }
