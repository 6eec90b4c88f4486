#pragma once
// What the window tests of the tables share: one application object, display
// settings with the table fonts pinned to DejaVu Sans (pictures and sizes do
// not depend on the machine's font set-up) that every wired view draws with, a
// small table of five rows and the fill cycle's two stages run in line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <deque>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableView.h"
#include "client/testsupport/TableRefill.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/widgets/WindowContext.h"
#include "client/widgets/WindowHelpers.h"

namespace tabletest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "tables";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices must not be torn down by exit handlers.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The table fonts pinned, the colours at their defaults. Never destroyed, as the views drawing with it.
inline const CDisplaySettings& TableDisplay() {
    static CDisplaySettings* display = [] {
        auto* d = new CDisplaySettings;
        for (int i : {FONT_TABLE_HEADER, FONT_TABLE_GROUPING, FONT_TABLE_FOOTER, FONT_TABLE_BODY})
            d->fonts.Set(i, S_FONTSETTING{9, u"DejaVu Sans", i == FONT_TABLE_GROUPING, false});
        return d;
    }();
    return *display;
}

// The open views draw with TableDisplay() (unless they were given settings of their own).
inline void DrawWithDisplay(CTableViews& views) {
    if (views.DisplayOptions().display) return;
    S_TABLEDISPLAYOPTIONS options = views.DisplayOptions();
    options.display = &TableDisplay();
    views.SetDisplayOptions(options);
}

// Open views of one view alone, drawing with TableDisplay(); never destroyed, as the views in them.
inline CTableViews& ViewsOfOne() {
    static auto* sets = new std::deque<CTableViews>();
    DrawWithDisplay(sets->emplace_back());
    return sets->back();
}

// Name (90 px), Mass (70 px, summed), Flag (check cells, 14 px), in the test's catalog.
inline void MakeTable(CTableCatalog& catalog, int32_t table) {
    CTableHeader h;
    CStringTable::Set(9781, "Name");
    CStringTable::Set(9782, "Mass");
    CStringTable::Set(9783, "Flag");
    h.SetColumn(0, S_BUILTINCOLUMN{9781, 0, 0, 0, 0, 0, 90});
    h.SetColumn(1, S_BUILTINCOLUMN{9782, 0, 0, 0, 1, TABLE_RASTERIZATOR::AG_SUM, 70});
    h.Rebuild();
    catalog.SetHeader(table, h);
}

// Rows "Alpha".."Eps" with masses 1, 3, 5, 2, 4 (row i has page i); Alpha's mass cell is red.
inline TABLE_RASTERIZATOR::FillRoutine Rows(int count = 5) {
    return [count](TABLE_RASTERIZATOR::CTableFillContext& ctx, const TABLE_RASTERIZATOR::S_TABLEFILLPARAMS& params,
                   IDescriptionsAccess*) {
        ctx.SetGameKey(params);
        const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Eps"};
        for (int i = 0; i < count; ++i) {
            TableRow r;
            r.CreateNew();
            r->page = i;
            r->GetCell(0).SetText(i < 5 ? std::u16string(names[i]) : u"Row" + QString::number(i).toStdU16String());
            r->GetCell(1).SetInt((i * 7) % 5 + 1);
            if (i == 0) {
                r->GetCell(1).m_defaultBackground = 0;
                r->GetCell(1).m_background = 0x0000FF;  // own colour: red
            }
            ctx.AddItem(r);
        }
    };
}

// A view wired to run its passes and refills in line; alone, it draws with TableDisplay().
inline void WirePasses(CTableView& view) {
    view.SetViewPassRequest([](CTableView& v) { ViewPassInLine(v); });
    view.SetRefillRequest([](CTableView& v) { RefillInLine(v); });
}
inline void Wire(CTableView& view) {
    WirePasses(view);
    if (!view.DisplayOptions().display) view.SetTableViews(&ViewsOfOne());
}

// The same, the view keeping its state in the test's window contexts (shared by every view so wired).
inline void Wire(CTableView& view, CWindowContexts& contexts) {
    Wire(view);
    view.SetWindowContexts(&contexts);
}

// The same, the view one of the test's open views (every view so wired follows the others and shows their options).
inline void Wire(CTableView& view, CWindowContexts& contexts, CTableViews& views) {
    WirePasses(view);
    view.SetWindowContexts(&contexts);
    DrawWithDisplay(views);
    view.SetTableViews(&views);
}

inline std::vector<int> Masses(CTableView& view) {
    std::vector<int> out;
    for (auto& r : view.State().Rows()) out.push_back(r->m_cells[1].m_int);
    return out;
}

// A mouse event as the window system delivers it (buttons held included).
inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

}  // namespace tabletest
