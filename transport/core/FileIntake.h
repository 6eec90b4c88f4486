#pragma once
// Temporary files and folders of the transport, folder-tree helpers and
// numbered names. Temporary items live in a per-user folder of mode 0700
// ($XDG_RUNTIME_DIR/zelk-transport, else <temp>/zelk-transport-<uid>) under
// unpredictable names.
#include <QFile>
#include <QString>
#include <memory>
#include <pugixml.hpp>

// The per-user temporary folder, created 0700 when missing; empty when it
// cannot be made or is not ours alone.
QString TransportTempRoot();

class CTempFile {
public:
    // Creates and opens a new temporary file "zkt*.tmp" for writing.
    CTempFile();
    // Moves an existing file into a new temporary file and opens it for reading.
    explicit CTempFile(const QString& source);
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    bool IsValid() const { return !m_path.isEmpty() && m_file.isOpen(); }
    QString Path() const { return m_path; }
    QFile& File() { return m_file; }
    // Closes the file and keeps it on disk; returns its path.
    QString Keep();
    // The moved file's own name, safe to stand as a message's identifier.
    QString GetSourceName() const { return m_sourceName; }

private:
    bool m_delete = true;
    QString m_path;
    QString m_sourceName;
    QFile m_file;
};

// A fresh folder under the temporary root; empty on failure.
QString CreateTempFolder();
// Deletes a folder with everything in it; links are removed, never followed.
void DeleteFolderTree(const QString& folder);

// Deletes its folder tree when it goes out of scope.
class CTempFolderGuard {
public:
    explicit CTempFolderGuard(QString folder) : m_folder(std::move(folder)) {}
    ~CTempFolderGuard() {
        if (!m_folder.isEmpty()) DeleteFolderTree(m_folder);
    }
    CTempFolderGuard(const CTempFolderGuard&) = delete;
    CTempFolderGuard& operator=(const CTempFolderGuard&) = delete;
    const QString& Path() const { return m_folder; }

private:
    QString m_folder;
};

// Loads an XML file; a file that is missing or not well formed gives an empty
// document (callers look for their elements), *ok tells which.
std::unique_ptr<pugi::xml_document> LoadXMLDocument(const QString& path, bool* ok = nullptr);

// Numbered names: Server gives Server1, Server2...; Server7 gives Server8...
class CUniqueName {
public:
    explicit CUniqueName(const QString& name);
    QString Current() const { return m_current; }
    QString Next();

private:
    QString m_base;
    QString m_current;
    qint64 m_number = 0;
};

// Limits of the archive intake.
struct SZipLimits {
    qint64 maxEntries = 20000;
    qint64 maxTotalBytes = qint64(2) << 30;
};
void SetZipLimits(const SZipLimits& limits);
SZipLimits ZipLimits();
