#pragma once
// CMapPanels: the tool panels the strip's buttons open over the map (switches, search,
// bookmarks, display rules, grid circles), one at a time above its button; a press
// anywhere outside the open panel closes it. Also what the panels keep in the map: the
// circles around the last selected point, the bookmarks' pictures and the program's rule
// text editors. Owned by the map window; user-interface thread only.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "client/mapview/MapViewport.h"
#include "client/mapview/windows/MapToolsDlg.h"

class CZELKView;

// One picture of the bookmarks panel: a bookmark's position, its 64 x 64
// picture of the map and the bookmark's digit (-1: the placeholder shown when
// no bookmark is stored).
struct S_MAPTHUMBNAIL {
    S_SNAPSHOT snapshot;
    QImage image;
    int index = -1;
};

class CMapPanels : public QObject {
    Q_OBJECT
public:
    explicit CMapPanels(CZELKView& map);
    ~CMapPanels() override;

    // Opens the panel of a strip button (0 switches, 1 search, 2 bookmarks, 3 rules, 4 circles)
    // over the map above its button; an open panel closes first. False (a beep) for no panel.
    bool Open(int index);
    void Close();
    MapsMode::CMapToolPanel* Panel() const { return m_Panel; }
    int PanelIndex() const { return m_Panel ? m_PanelIndex : -1; }
    // The bookmarks panel's pictures: one for each stored bookmark, or the crossed placeholder.
    void FillThumbnails(std::vector<S_MAPTHUMBNAIL>& out);
    // The circles drawn around the last selected point: radius in map units and their switch.
    float CircleRadius() const { return m_CircleRadius; }
    bool CirclesOn() const { return m_CirclesOn; }
    void SetCircles(float radius, bool on);
    // The display rules changed: the rule in force is evaluated again.
    void RulesChanged();
    // The expression and colour-rule editors the rules panel opens (the program's); none: no editing.
    using RuleTextEditor = std::function<std::optional<QString>(const QString& text, bool colourRule, QWidget* from)>;
    void SetRuleTextEditor(RuleTextEditor editor) { m_RuleEditor = std::move(editor); }
    bool HasRuleTextEditors() const { return bool(m_RuleEditor); }
    std::optional<QString> EditRuleText(const QString& text, bool colourRule, QWidget* from);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CZELKView& m_Map;
    QPointer<MapsMode::CMapToolPanel> m_Panel;
    int m_PanelIndex = -1;
    float m_CircleRadius = 0;
    bool m_CirclesOn = false;
    RuleTextEditor m_RuleEditor;
};
