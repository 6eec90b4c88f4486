#pragma once
// CMailFoldersCore: the folders of a game's mail box on disk, without a
// window. A rebuild walks the folder tree below the mail folder (links are
// not followed), keeps every folder's "index.xml" in step with its files
// (drops entries without a file name and repeated entries of one file, adds
// an entry for each message file that has none, classified by its first
// line or its name) and answers the tree of folder names. Each index is
// changed under the game's index lock and written only when it changed.
//
// New, rename and delete work on folders inside the mail folder only; names
// typed by the user must be plain folder names. Any thread; the index lock
// serialises it with the other mail operations.
#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/StringIds.h"

struct S_FOLDERNODE {
    QString name;
    std::vector<S_FOLDERNODE> children;  // sorted by name
};

class CMailFoldersCore {
public:
    static constexpr int IDS_DELETE_FOLDER_QUESTION = STRID::DeleteMessagesQuestion;

    // mailFolder: the game's mail folder (a trailing "/" is optional).
    CMailFoldersCore(const QString& mailFolder, S_MAILINDEX& index);

    const QString& MailFolder() const { return m_folder; }  // ends with "/"

    // Brings every index of the tree up to date; the root node stands for the
    // mail folder ("Root"). An empty node when there is no mail folder.
    S_FOLDERNODE RebuildAll();
    // One folder (ending with "/") and, depth first, its subfolders.
    S_FOLDERNODE RebuildFolder(const QString& folder, const QString& name);

    // Fills an index entry from a message file of the folder: "file",
    // "received" (the file's creation time) and what its first line or name
    // tells. False when the file cannot be read or a private message's
    // second line does not match (the file then gets no entry).
    static bool FillEntryFromFile(const QString& folder, const QString& fileName, pugi::xml_node entry);

    // The folder of levels below the mail folder, ending with "/".
    QString FolderPath(const QStringList& levels) const;

    // Creates "Unnamed.<n>" (the first free n from 1) in the folder; its name, or empty.
    QString CreateFolder(const QString& parent);
    // Renames a folder (never onto an existing name); the new path, or empty.
    QString RenameFolder(const QString& folder, const QString& newName);
    // Files other than the index in the folder and every folder below it.
    int CountMessages(const QString& folder) const;
    // Removes the folder with everything in it, links themselves rather than
    // what they point to; the mail folder itself is never removed. False at the first failure.
    bool DeleteFolder(const QString& folder);
    // True for a name that can be one folder: not empty, no separator, not "." or "..", no control character.
    static bool IsFolderName(const QString& name);

private:
    bool Inside(const QString& folder, bool allowRoot) const;
    QString m_folder;
    S_MAILINDEX& m_index;
};
