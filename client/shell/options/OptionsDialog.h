#pragma once
// COptions: the modal options dialog. A tree of pages on the left, the page
// of the selected item on the right, and OK, Cancel and Apply. The dialog
// owns the settings record the pages edit; Apply and OK hand it to the apply
// function (the application writes it back), Cancel keeps what an earlier
// Apply wrote. The tree's layout is computed by BuildOptionsTiles, so it is
// testable without a window.
// User-interface thread only.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "client/shell/options/OptionsRecord.h"

class COptPage;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// One item of the page tree, in pre-order.
struct S_OPTIONSTILE {
    QString title;
    QString path;  // the titles from the top down joined by "\"
    int parent = -1;
    int templateId = 0;
    std::u16string game;  // the game whose record the page edits; empty at application level
};

// The page templates.
enum OptionsTemplate : int {
    kOptGeneral = 208,
    kOptFonts = 209,
    kOptColors = 210,
    kOptTransport = 211,
    kOptGames = 233,
    kOptGame = 234,
    kOptPasswords = 253,
    kOptRaceColors = 254,
    kOptConfirmations = 277,
    kOptAI = 280,
    kOptHotkeys = 300,
    kOptScheduler = 306,
    kOptBackground = 343,
    kOptChat = 1209,  // the transport library's chat panel (its template 209) under "Transport"
};

// Eight application pages ("Transport" with its "Chat" page), then "Games" with a branch of seven pages per
// game (in the order of the record's Games map) when any game is open.
std::vector<S_OPTIONSTILE> BuildOptionsTiles(const S_CONFIGURATION& config);
// The item to select for a remembered path: the first item for an empty
// path, -1 when the path names no item.
int FindOptionsTile(const std::vector<S_OPTIONSTILE>& tiles, const QString& path);

class COptions : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 169;
    using ApplyFn = std::function<void(S_CONFIGURATION&)>;

    COptions(S_CONFIGURATION config, ApplyFn apply, QWidget* parent = nullptr);
    ~COptions() override;

    S_CONFIGURATION& Config() { return m_config; }
    const std::vector<S_OPTIONSTILE>& Tiles() const { return m_tiles; }
    // The page of a tile (for tests and the grabs).
    COptPage* Page(int tile) const;
    int CurrentTile() const;
    void SelectTile(int tile);
    bool ApplyEnabled() const;
    void Apply();
    // A page's value changed: Apply is enabled once the change that caused
    // it has run to its end (a queued call), so a page that sets its controls
    // while it is made leaves Apply as it was.
    void PageModified();

private:
    void OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    COptPage* MakePage(const S_OPTIONSTILE& tile);

    S_CONFIGURATION m_config;
    ApplyFn m_apply;
    std::vector<S_OPTIONSTILE> m_tiles;
    std::vector<QTreeWidgetItem*> m_items;
    std::vector<COptPage*> m_pages;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_applyButton = nullptr;
    bool m_initializing = true;
};
