#pragma once
// An XML file the program keeps for itself, opened in one of four modes and
// written back when the object is destroyed (or by Save). Saving writes a
// temporary file and renames it into place, so a crash never leaves half a
// file. A file that exists but cannot be parsed is never replaced silently:
// before a save replaces it, it is kept beside as "<name>.damaged".
// One thread uses an object at a time; callers serialise access to one file.
#include <QString>
#include <pugixml.hpp>

class CXMLDataFile {
public:
    enum Mode {
        modeOpen = 0,          // load; saved on destruction when loaded
        modeOpenReadOnly = 1,  // load or start empty; never saved
        modeCreate = 2,        // start empty, discarding the file; saved
        modeOpenOrCreate = 3,  // load or start empty; saved when loaded
    };

    CXMLDataFile(const QString& path, int mode);
    ~CXMLDataFile();
    CXMLDataFile(const CXMLDataFile&) = delete;
    CXMLDataFile& operator=(const CXMLDataFile&) = delete;

    pugi::xml_document& Document() { return m_document; }
    pugi::xml_node Root() { return m_document.document_element(); }
    bool IsLoaded() const { return m_loaded; }
    const QString& Path() const { return m_path; }

    // Writes the document now (when loaded and the mode saves); false on failure,
    // with a line in the program log. The destructor saves only when not saved since.
    bool Save();
    // Drops the pending save on destruction.
    void DiscardChanges() { m_saveOnClose = false; }

    static const char* const kEmptyDocument;

private:
    bool LoadFile();
    bool ParseEmpty();

    pugi::xml_document m_document;
    bool m_loaded = false;
    bool m_saveOnClose = false;
    bool m_fileDamaged = false;
    QString m_path;
};
