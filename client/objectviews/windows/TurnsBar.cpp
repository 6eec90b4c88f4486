/*
 * Keeps a band record and a turns tree for each open game and shows them as a stacked bar.
 * Layout() packs the client area, band heights and selection into a CTurnsBarLayout, and painting,
 * hit testing and tree placement all go through it, so they agree on where a band is. Opening,
 * importing, closing and clicking lead to SelectGame, which swaps the trees and tells the host
 * which game's windows to show. Documents are held as plain pointers and are read on repaint, so
 * GameClosed has to come before a document is destroyed.
 */
#include "client/objectviews/windows/TurnsBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "client/document/DocumentData.h"
#include "client/document/DocumentGameData.h"
#include "client/document/DocumentPaths.h"
#include "client/document/GameParts.h"
#include "client/objectviews/windows/TurnsViewCtrl.h"

// Zero minutes gives the bare name. A full day still counts as hours: 1440 gives (24:00), 1441
// gives (1 / 00:01) and 1500 gives (1 / 01:00).
QString TurnsBandText(const QString& game, unsigned m) {
    if (m == 0) return game;
    if (m <= 1440) return game + QString::asprintf(" (%02u:%02u)", m / 60, m % 60);
    return game + QString::asprintf(" (%u / %02u:%02u)", m / 1440, (m % 1440) / 60, m % 60);
}

// QRect::bottom() is the last pixel inside, hence the + 1. In a client 300 high from 0 with four
// bands of 20 and selected 1, bands 0 and 1 start at 0 and 20, and bands 3 and 2 at 280 and 260.
// With selected -1 all bands stack at the bottom.
std::vector<QRect> CTurnsBarLayout::Bands() const {
    std::vector<QRect> out(heights.size());
    int top = client.top();
    int bottom = client.bottom() + 1;
    for (int i = 0; i < int(heights.size()); ++i) {
        if (i <= selected) {
            out[size_t(i)] = QRect(client.left(), top, client.width(), heights[size_t(i)]);
            top += heights[size_t(i)];
        }
    }
    for (int i = int(heights.size()) - 1; i > selected; --i) {
        bottom -= heights[size_t(i)];
        out[size_t(i)] = QRect(client.left(), bottom, client.width(), heights[size_t(i)]);
    }
    return out;
}

// Uses the same stacking as Bands(), and the two must stay in step. In the example there, top ends
// at 40 and bottom at 260, so the tree starts at 41 and is 218 high. When the bands leave no room
// the height is held at 0.
QRect CTurnsBarLayout::TreeRect() const {
    int top = client.top(), bottom = client.bottom() + 1;
    for (int i = 0; i < int(heights.size()); ++i) {
        if (i <= selected)
            top += heights[size_t(i)];
        else
            bottom -= heights[size_t(i)];
    }
    return QRect(client.left(), top + 1, client.width(), std::max(0, bottom - top - 2));
}

int CTurnsBarLayout::HitTest(const QPoint& point) const {
    if (!client.contains(point)) return -1;
    const std::vector<QRect> bands = Bands();
    for (int i = 0; i < int(bands.size()); ++i)
        if (bands[size_t(i)].contains(point)) return i;
    return -1;
}

CTurnsBar::CTurnsBar(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { update(); });
    m_refresh.start();
}

CTurnsBar::~CTurnsBar() { m_refresh.stop(); }

// Null for an index out of range, and also when the tree was destroyed elsewhere, since the band
// holds it by QPointer.
CTurnsViewCtrl* CTurnsBar::Tree(int index) const {
    return index >= 0 && index < BandCount() ? m_bands[size_t(index)].tree.data() : nullptr;
}

CTurnsViewCtrl* CTurnsBar::TreeOf(const CGameParts* document) const {
    for (const auto& band : m_bands)
        if (band.document == document) return band.tree.data();
    return nullptr;
}

void CTurnsBar::DataChanged(CGameParts* document) {
    if (CTurnsViewCtrl* tree = TreeOf(document)) tree->DataChanged();
}

void CTurnsBar::OrdersChanged(CGameParts* document) {
    if (CTurnsViewCtrl* tree = TreeOf(document)) tree->OrdersChanged();
}

void CTurnsBar::MailChanged(CGameParts* document) {
    if (CTurnsViewCtrl* tree = TreeOf(document)) tree->MailChanged();
}

CGameParts* CTurnsBar::Document(int index) const {
    return index >= 0 && index < BandCount() ? m_bands[size_t(index)].document : nullptr;
}

// The time is worked out at each call and not stored, so the refresh timer needs nothing more than
// a repaint. A band without a document counts as 0 minutes and shows its name alone.
QString CTurnsBar::BandText(int index) const {
    if (index < 0 || index >= BandCount()) return QString();
    const S_GAMEBAND& band = m_bands[size_t(index)];
    return TurnsBandText(band.game, band.document
                                        ? band.document->GameData().MinutesToNextTurn(
                                              band.document->Data().GetSchedule(), QDateTime::currentDateTime())
                                        : 0);
}

CTurnsBarLayout CTurnsBar::Layout() const {
    CTurnsBarLayout layout;
    layout.client = rect();
    layout.selected = m_selected;
    const int height = fontMetrics().height() + 2;
    layout.heights.assign(m_bands.size(), height);
    return layout;
}

// Has to run after each change of selection or size, because both move the gap between the bands.
void CTurnsBar::PlaceTree() {
    if (CTurnsViewCtrl* tree = Tree(m_selected)) tree->setGeometry(Layout().TreeRect());
}

void CTurnsBar::GameOpened(CGameParts* document) {
    if (!document) return;
    for (const auto& band : m_bands)
        if (band.document == document) return;
    auto* tree = new CTurnsViewCtrl(document, this);
    // The counter never goes back, so a tree's name is not used again after games close.
    tree->setObjectName(QString::number(++m_treeCounter));
    tree->hide();
    if (m_setupTree) m_setupTree(*tree);
    // Comes after the setup hook, because filling the tree already asks for the mail state and may
    // switch the turn.
    tree->Refill();
    m_bands.push_back(S_GAMEBAND{QString::fromStdU16String(document->Paths().GetGameName()), tree, document});
    SelectGame(BandCount() - 1);
}

void CTurnsBar::GameClosed(CGameParts* document) {
    for (int i = 0; i < BandCount(); ++i) {
        if (m_bands[size_t(i)].document != document) continue;
        if (CTurnsViewCtrl* tree = m_bands[size_t(i)].tree) delete tree;
        m_bands.erase(m_bands.begin() + i);
        if (m_bands.empty()) {
            m_selected = -1;
            update();
            return;
        }
        // The band that took its place, or the new last one.
        m_selected = -1;
        // With three bands, closing band 1 selects index 1 again, formerly band 2; closing band 2
        // selects min(2, 1) = 1. The reset to -1 keeps SelectGame from returning early when the
        // index is unchanged.
        SelectGame(std::min(i, BandCount() - 1));
        return;
    }
}

void CTurnsBar::GameImported(CGameParts* document) {
    for (int i = 0; i < BandCount(); ++i)
        if (m_bands[size_t(i)].document == document) {
            if (CTurnsViewCtrl* tree = Tree(i)) tree->Refill();
            // Does nothing when the band is already selected, so the host is not told again.
            SelectGame(i);
            return;
        }
}

// Goes around SelectGame, so the show hook is not called for any game.
void CTurnsBar::AllClosed() {
    for (auto& band : m_bands)
        if (band.tree) delete band.tree.data();
    m_bands.clear();
    m_selected = -1;
    update();
}

void CTurnsBar::SelectGame(int index) {
    if (index == m_selected) return;
    const int old = m_selected;
    const bool oldValid = old >= 0 && old < BandCount();
    if (oldValid && Tree(old)) Tree(old)->hide();
    // Set before PlaceTree, which reads the selection through Layout(). The new game's windows are
    // shown before the old game's are hidden.
    m_selected = index;
    if (index >= 0 && index < BandCount()) {
        PlaceTree();
        if (CTurnsViewCtrl* tree = Tree(index)) tree->show();
        if (m_showGame) m_showGame(Document(index), true);
    }
    if (m_closing && m_closing()) return;
    if (oldValid && m_showGame) m_showGame(Document(old), false);
    update();
}

void CTurnsBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceTree();
}

void CTurnsBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const std::vector<QRect> bands = Layout().Bands();
    for (int i = 0; i < int(bands.size()); ++i) {
        const QRect r = bands[size_t(i)];
        // A pressed band swaps the light and dark edges, which makes it look pushed in.
        const bool sunken = i == m_pressed;
        p.fillRect(r, palette().button());
        p.setPen(sunken ? palette().dark().color() : palette().light().color());
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunken ? palette().light().color() : palette().dark().color());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().buttonText().color());
        const QRect inner = r.adjusted(3, 0, -3, 0);
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(BandText(i), Qt::ElideRight, inner.width()));
    }
}

void CTurnsBar::mousePressEvent(QMouseEvent* event) {
    const int band = Layout().HitTest(event->position().toPoint());
    if (band < 0 || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_pressed >= 0) return;
    m_pressed = band;
    // The game is selected on press, not on release; m_pressed serves the drawing and blocks a
    // second press until the release.
    SelectGame(band);
    update();
}

void CTurnsBar::mouseReleaseEvent(QMouseEvent* event) {
    if (m_pressed < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = -1;
    update();
}
