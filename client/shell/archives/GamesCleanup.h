#pragma once
// The clean-up of stored chat histories: the list of the (server, game)
// histories the chat window keeps, with a tick box each, pre-ticked as the
// chat window proposes; after OK the caller's list holds exactly the ticked
// ones, which the main frame then deletes.
//
// CGamesCleanupCore is the display-free part (rows, ticks, the result);
// CGamesCleanup the thin dialog over it. The histories live in the chat
// storage folder as "<server>/<game>/": ListChatHistories reads that layout
// and DeleteChatHistory removes one history's folder, never anything outside
// the storage folder.
//
// Threads: the user-interface thread.
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class CProfile;
class QTreeWidget;

namespace CHAT {

// One stored history: the names as the chat storage keeps them (8-bit, in
// the ANSI code page) and whether the chat window proposes to delete it.
struct S_CHATHISTORY {
    std::string server;
    std::string game;
    bool flag = false;
    bool operator==(const S_CHATHISTORY&) const = default;
};

class CGamesCleanupCore {
public:
    struct S_ROW {
        QString server;
        QString game;
        bool ticked = false;
    };

    explicit CGamesCleanupCore(const std::vector<S_CHATHISTORY>& entries);

    const std::vector<S_ROW>& Rows() const { return m_rows; }
    void SetTicked(size_t row, bool ticked);
    // The ticked entries in list order, with the names exactly as given
    // (never recoded from the shown texts).
    std::vector<S_CHATHISTORY> Ticked() const;

private:
    std::vector<S_CHATHISTORY> m_entries;
    std::vector<S_ROW> m_rows;
};

class CGamesCleanup : public QDialog {
    Q_OBJECT
public:
    enum : int { kDialogId = 111, kListId = 1438 };

    // entries: the caller's list, replaced by the ticked entries on OK and
    // untouched otherwise; it and the profile (may be null) outlive the dialog.
    CGamesCleanup(std::vector<S_CHATHISTORY>& entries, CProfile* profile, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The stored widths, or half the list's client width each; once, when the list has its size.
    void ApplyWidths();
    void SaveWidths();

    std::vector<S_CHATHISTORY>& m_entries;
    CGamesCleanupCore m_core;
    CProfile* m_profile;
    QTreeWidget* m_list = nullptr;
    bool m_widthsApplied = false;
    bool m_loadingWidths = false;
};

// Every "<server>/<game>" folder below the storage folder, in name order,
// unticked. Links and names that the ANSI code page cannot carry are left out.
std::vector<S_CHATHISTORY> ListChatHistories(const QString& storageFolder);

// Removes the folder of one history and everything in it. Refused (false,
// with the reason) for an empty name, "." or "..", a name holding a path
// separator or NUL or a character the ANSI code page cannot carry, a link,
// and any path that would leave the storage folder.
bool DeleteChatHistory(const QString& storageFolder, const S_CHATHISTORY& entry, QString* why = nullptr);

}  // namespace CHAT
