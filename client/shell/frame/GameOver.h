#pragma once
// The end of a game: every race of the game with its final status, and the
// picture of the selected race's status.
//
// CGameOverCore holds what the dialog shows without a window: status texts
// and picture keys by code, the order of the rows (races out of the game,
// whose names end in "_RIP", after all others), the own race's row, where the
// column widths are kept, and the reading of the final states from a turn
// database. CGameOver is the thin dialog over it.
//
// Threads: the user-interface thread; ReadRows wherever the caller holds the
// turn database's lock.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class CGameDB;
class CImagesMap;
class CProfile;
class QLabel;
class QTreeWidget;

// One race of a finished game.
struct S_GAMEOVERROW {
    int32_t state = 0;  // final status code, 1..7 known
    QString name;
    int32_t value = 0;  // carried along, not shown
    bool operator==(const S_GAMEOVERROW&) const = default;
};

class CGameOverCore {
public:
    enum : int { kDialogId = 299, kPictureId = 1418, kListId = 1305 };
    enum : int { kNameColumn = 0, kStateColumn = 1 };

    // "Lost in time" ... "Opposition" for codes 1..7; empty for any other code.
    static QString StatusText(int32_t state);
    // The image library's key of the status picture; empty for any other code.
    static QString PictureKey(int32_t state);
    // A race out of the game: the name ends in "_RIP", in any case.
    static bool IsOutOfGame(const QString& name);

    // Order of two rows by a column: negative, 0 or positive. By name, races
    // out of the game come last and names compare without case; by state, the
    // status texts compare without case; any other column holds all equal.
    static int Compare(const S_GAMEOVERROW& a, const S_GAMEOVERROW& b, int column);
    // Row indexes in ascending display order of the column; ties keep the rows' order.
    static std::vector<size_t> Order(const std::vector<S_GAMEOVERROW>& rows, int column);
    // Position in the order of the first row named as the own race (case ignored); -1 when none.
    static int OwnRow(const std::vector<S_GAMEOVERROW>& rows, const std::vector<size_t>& order, const QString& own);

    // Profile section of the column widths ("Dialog\299", keys "Name" and "State").
    static QString WidthSection();
    // Width of each column when the profile has none: half the client width
    // less the vertical scroll bar, less 1.
    static int DefaultWidth(int clientWidth, int scrollBarWidth);

    // The final states of a turn database, in the order stored (emptied first).
    // The caller holds the database's lock.
    static void ReadRows(CGameDB& db, std::vector<S_GAMEOVERROW>& rows);
};

class CGameOver : public QDialog {
    Q_OBJECT
public:
    // ownRace: the race whose row starts selected. images draws the status
    // pictures; profile keeps the column widths (may be null). Both outlive the dialog.
    CGameOver(const QString& ownRace, CImagesMap& images, CProfile* profile, QWidget* parent = nullptr);
    ~CGameOver() override;

    // The caller fills the rows before the dialog is shown.
    std::vector<S_GAMEOVERROW>& Rows() { return m_rows; }
    // Fills the list from the rows; done once, when the dialog is first shown.
    void Populate();

    QTreeWidget* List() const { return m_list; }
    QWidget* Picture() const;
    // The picture key of the selected row's status; empty when none is shown.
    QString PictureShown() const;
    // Names in the list's current order.
    QStringList ShownNames() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class CPicture;
    class CItem;
    // The stored widths, or half the list's client width each; once, when the list has its size.
    void ApplyWidths();
    void SaveWidths();
    void SelectionChanged();

    QString m_ownRace;
    CImagesMap& m_images;
    CProfile* m_profile;
    std::vector<S_GAMEOVERROW> m_rows;
    QTreeWidget* m_list = nullptr;
    CPicture* m_picture = nullptr;
    bool m_populated = false;
    bool m_widthsApplied = false;
    bool m_loadingWidths = false;
};
