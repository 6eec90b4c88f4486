/*
 * Builds the options dialog's page tree from the settings record and keeps the tree, the page
 * stack and the remembered path in step. Tiles, tree items and pages are filled in the same order,
 * so one index addresses all three, and every tree item carries that index in its user data. The
 * pages edit m_config in place and report through PageModified, which enables Apply; Apply passes
 * the whole record to the apply function. A selection change runs through OnSelectionChanged,
 * which shows the page and notes its path in m_config.CurrentTile.
 */
#include "client/shell/options/OptionsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/shell/options/OptionsPages.h"
#include "client/widgets/Balloon.h"

namespace {
struct S_TILEKIND {
    const char* title;
    int templateId;
};
constexpr S_TILEKIND kTopTiles[] = {
    {"General", kOptGeneral}, {"Fonts", kOptFonts},
    {"Colors", kOptColors},   {"Background", kOptBackground},
    {"Hotkeys", kOptHotkeys}, {"Transport", kOptTransport},
    {"AI", kOptAI},           {"Confirmations", kOptConfirmations},
};
constexpr S_TILEKIND kGameTiles[] = {
    {"Passwords", kOptPasswords}, {"Race colors", kOptRaceColors}, {"Background", kOptBackground},
    {"Scheduler", kOptScheduler}, {"Transport", kOptTransport},    {"AI", kOptAI},
};
}  // namespace

// Adds parents before their children, because a child's path is built from its parent's finished
// one, for example "Games\Alpha\AI". With no game open the result has 9 tiles, indexes 0 to 8; one
// game makes 17: "Games" at 9, the game at 10 and its pages at 11 to 16.
std::vector<S_OPTIONSTILE> BuildOptionsTiles(const S_CONFIGURATION& config) {
    std::vector<S_OPTIONSTILE> tiles;
    auto add = [&tiles](const QString& title, int parent, int templateId, const std::u16string& game) {
        S_OPTIONSTILE t;
        t.title = title;
        t.parent = parent;
        t.templateId = templateId;
        t.game = game;
        t.path = parent < 0 ? title : tiles[size_t(parent)].path + QLatin1Char('\\') + title;
        tiles.push_back(std::move(t));
        return int(tiles.size()) - 1;
    };
    for (const S_TILEKIND& k : kTopTiles) {
        const int tile = add(QString::fromLatin1(k.title), -1, k.templateId, {});
        // The chat page goes in directly behind its parent, which keeps the list in pre-order.
        if (k.templateId == kOptTransport) add(QStringLiteral("Chat"), tile, kOptChat, {});
    }
    if (config.Games.empty()) return tiles;
    const int games = add(QStringLiteral("Games"), -1, kOptGames, {});
    for (const auto& [name, game] : config.Games) {
        const int branch = add(QString::fromStdU16String(name), games, kOptGame, name);
        for (const S_TILEKIND& k : kGameTiles) add(QString::fromLatin1(k.title), branch, k.templateId, name);
    }
    return tiles;
}

// Paths are compared exactly, case included. A path to a game that is no longer open gives -1, and
// the constructor then leaves the blank page up.
int FindOptionsTile(const std::vector<S_OPTIONSTILE>& tiles, const QString& path) {
    if (path.isEmpty()) return tiles.empty() ? -1 : 0;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].path == path) return int(i);
    return -1;
}

COptions::COptions(S_CONFIGURATION config, ApplyFn apply, QWidget* parent)
    : QDialog(parent), m_config(std::move(config)), m_apply(std::move(apply)) {
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(LoadResString(STRID::OptionsTitle));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("control1146"));
    m_tree->header()->hide();
    m_tree->setMinimumWidth(170);
    m_tree->setMaximumWidth(230);
    body->addWidget(m_tree);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("control1147"));
    m_stack->setMinimumSize(480, 420);
    body->addWidget(m_stack, 1);
    layout->addLayout(body, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_applyButton = buttons->addButton(LoadResString(STRID::OptionsApply), QDialogButtonBox::ApplyRole);
    m_applyButton->setObjectName(QStringLiteral("control3"));
    m_applyButton->setEnabled(false);
    // OK applies even when the Apply button is disabled, so the record is handed over whether or
    // not a page reported a change.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_applyButton, &QPushButton::clicked, this, &COptions::Apply);
    layout->addWidget(buttons);

    // The tree and its pages; the pages keep pointers into the record, whose
    // maps do not change size while the dialog shows but by the pages themselves.
    m_tiles = BuildOptionsTiles(m_config);
    for (const S_OPTIONSTILE& tile : m_tiles) {
        // The parent's item is already in m_items because the tiles come in pre-order, and
        // m_items.size() before the push is this tile's own index.
        auto* item = tile.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(m_items[size_t(tile.parent)]);
        item->setText(0, tile.title);
        item->setData(0, Qt::UserRole, int(m_items.size()));
        m_items.push_back(item);
        COptPage* page = MakePage(tile);
        m_pages.push_back(page);
        m_stack->addWidget(page);
    }
    // Without this empty page the stack would show the first page while the tree has no item
    // selected.
    auto* blank = new QWidget(this);
    m_stack->addWidget(blank);
    m_stack->setCurrentWidget(blank);
    m_tree->expandAll();
    // Connected before the first selection, so that selection also brings up its page;
    // m_initializing keeps it from rewriting CurrentTile.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &COptions::OnSelectionChanged);
    const int selected = FindOptionsTile(m_tiles, m_config.CurrentTile);
    if (selected >= 0) m_tree->setCurrentItem(m_items[size_t(selected)]);
    m_initializing = false;
    resize(760, 520);
}

COptions::~COptions() {
    // An editor still open commits when it loses the focus: let it do so while
    // the dialog is whole, then take the pages down before the dialog's base goes.
    disconnect(m_tree, nullptr, this, nullptr);
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
    // The pages point into m_config, a member that is destroyed before QDialog deletes its child
    // widgets, so they have to go here.
    for (COptPage* page : m_pages) delete page;
    m_pages.clear();
    // The balloons that pointed at the pages' entries go with them.
    CBalloonMessage::CloseAll();
}

COptPage* COptions::MakePage(const S_OPTIONSTILE& tile) {
    S_GAMECONFIGURATION* game = nullptr;
    // The key was taken from this map when the tiles were built, so the lookup finds the entry and
    // adds none. At application level game stays null.
    if (!tile.game.empty()) game = &m_config.Games[tile.game];
    switch (tile.templateId) {
        case kOptGeneral:
            return new COptPageMain(*this, game);
        case kOptFonts:
            return new COptPageFont(*this, game);
        case kOptColors:
            return new COptPageColors(*this, game);
        case kOptBackground:
            return new COptPageBkgImage(*this, game);
        case kOptHotkeys:
            return new COptPageHotkeys(*this, game);
        case kOptTransport:
            return new COptPageTransport(*this, game);
        case kOptChat:
            return new COptPageChat(*this);
        case kOptAI:
            return new COptPageAI(*this, game);
        case kOptConfirmations:
            return new COptPageConfirmations(*this, game);
        case kOptGames:
            return new COptPageGames(*this, game);
        case kOptGame:
            return new COptPageGameMain(*this, game);
        case kOptPasswords:
            return new COptPageGamePassword(*this, game);
        case kOptRaceColors:
            return new COptPageGameColor(*this, game);
        case kOptScheduler:
            return new COptPageGameScheduler(*this, game);
        default:
            return nullptr;
    }
}

COptPage* COptions::Page(int tile) const {
    return tile >= 0 && tile < int(m_pages.size()) ? m_pages[size_t(tile)] : nullptr;
}

int COptions::CurrentTile() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

// Goes through the tree, so OnSelectionChanged switches the page and records the path as for a
// click; an index out of range is ignored.
void COptions::SelectTile(int tile) {
    if (tile >= 0 && tile < int(m_items.size())) m_tree->setCurrentItem(m_items[size_t(tile)]);
}

bool COptions::ApplyEnabled() const { return m_applyButton->isEnabled(); }

void COptions::Apply() {
    m_applyButton->setEnabled(false);
    // The function gets the record by reference and may change it.
    if (m_apply) m_apply(m_config);
}

void COptions::OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    if (!current) return;
    const int tile = current->data(0, Qt::UserRole).toInt();
    if (COptPage* page = Page(tile)) m_stack->setCurrentWidget(page);
    if (!m_initializing) m_config.CurrentTile = m_tiles[size_t(tile)].path;
}

// The dialog is the call's context object, so Qt drops a queued call that is still waiting when
// the dialog is destroyed.
void COptions::PageModified() {
    QMetaObject::invokeMethod(
        this, [this] { m_applyButton->setEnabled(true); }, Qt::QueuedConnection);
}
