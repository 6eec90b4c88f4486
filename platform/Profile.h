#pragma once
// The program's settings profile: an INI file named after the program beside
// its executable when one stands there, otherwise ~/.config/Lumivex/<name>.ini.
// Sections may nest with "\" ("Context\3"); lists are a "Count" value followed
// by numbered values or numbered subsections. Thread-safe.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class QSettings;

class CProfile {
public:
    // Opens the profile of the given name (e.g. "ZELK") as described above.
    explicit CProfile(const QString& profileName);
    // Opens an explicit INI file (tests, tools).
    static std::unique_ptr<CProfile> FromFile(const QString& iniPath);
    ~CProfile();

    QString FilePath() const;

    QString GetString(const QString& section, const QString& key, const QString& def = {}) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    int GetInt(const QString& section, const QString& key, int def = 0) const;
    void WriteInt(const QString& section, const QString& key, int value);
    QByteArray GetBinary(const QString& section, const QString& key) const;
    void WriteBinary(const QString& section, const QString& key, const QByteArray& value);
    bool Contains(const QString& section, const QString& key) const;
    void RemoveKey(const QString& section, const QString& key);
    // Removes the section with its keys and subsections.
    void RemoveSection(const QString& section);
    QStringList Keys(const QString& section) const;
    QStringList Subsections(const QString& section) const;

    // "Count" then values "1".."n" (numbering from 1 unless firstIndex says otherwise).
    QStringList GetList(const QString& section, int firstIndex = 1) const;
    void WriteList(const QString& section, const QStringList& values, int firstIndex = 1);

    void Sync();

    // The application's profile, set once at start; null until then.
    static CProfile* App();
    static void SetApp(CProfile* profile);

private:
    CProfile() = default;
    static QString Key(const QString& section, const QString& key);
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
