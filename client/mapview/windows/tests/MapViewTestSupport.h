#pragma once
// What the map window tests share: the application, a wait that keeps events
// flowing, a document over the sample turn as a map window sees it (its
// selection, race colours, note store and order lines recorded), and a fixture
// that shows a map window on it with the whole map in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include "client/mapview/MapSettings.h"
#include "client/mapview/tests/MapTestSupport.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/script/TableCatalog.h"
#include "testsupport/Wait.h"

inline QApplication& MapViewApp() {
    static int argc = 1;
    static char name[] = "zelk_mapview_windows_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}

// The map draws on its own thread; a picture may take long on a busy machine.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) { return WaitUntil(done, ms); }

class CTestMapDocument : public IMapDocument {
public:
    AUTO::CSmartPtr<CGameDBRegistry> GetRegistry() override { return source.GetRegistry(); }
    S_GAMEKEY GetCurrentGameKey() override { return source.GetCurrentGameKey(); }
    S_GAMEKEY GetSelection(std::list<S_STORAGELINK>& s) override { return source.GetSelection(s); }
    float GetMapScale() override { return 1.0f; }
    uint64_t NotesRevision() override { return source.NotesRevision(); }
    uint64_t CopyNotes(std::vector<S_MAPNOTE>& notes) override { return source.CopyNotes(notes); }
    bool GetRaceColors(const std::u16string&, COLORREF&, COLORREF&) override { return false; }
    void TakeChangedAnnotations(std::map<int32_t, S_MAPRULERESULT>& out) override {
        source.TakeChangedAnnotations(out);
    }
    std::u16string GameName() override { return u"Nebula"; }
    void FillScriptContext(VARIABLE_SCOPE&) override {}
    void SelectObject(const S_STORAGELINK& link, const S_GAMEKEY&) override {
        std::lock_guard<std::mutex> lock(source.m);
        source.selection = {link};
    }
    void ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY&) override {
        std::lock_guard<std::mutex> lock(source.m);
        auto it = std::find(source.selection.begin(), source.selection.end(), link);
        if (it == source.selection.end())
            source.selection.push_back(link);
        else
            source.selection.erase(it);
    }
    void AddToSelection(const std::vector<S_STORAGELINK>& links) override {
        std::lock_guard<std::mutex> lock(source.m);
        for (const auto& l : links)
            if (std::find(source.selection.begin(), source.selection.end(), l) == source.selection.end())
                source.selection.push_back(l);
    }
    bool PostOrders(const S_GAMEKEY&, const std::u16string& text) override {
        orders += text;
        return true;
    }
    void SetRaceColor(const std::u16string& race, int which, COLORREF color) override {
        colourCalls.push_back({race, which, color});
    }
    std::list<S_STORAGELINK> Selection() {
        std::lock_guard<std::mutex> lock(source.m);
        return source.selection;
    }

    int32_t AddNote(int32_t kind, float x, float y, float width, float height) override {
        std::lock_guard<std::mutex> lock(source.m);
        source.notes.push_back(S_MAPNOTE{1, kind, u"", x, y, width, height, ++nextId});
        ++source.notesRevision;
        return nextId;
    }
    bool FindNote(int32_t id, S_MAPNOTE& note) override {
        std::lock_guard<std::mutex> lock(source.m);
        for (const S_MAPNOTE& n : source.notes)
            if (n.id == id) {
                note = n;
                return true;
            }
        return false;
    }
    bool UpdateNote(const S_MAPNOTE& note) override {
        std::lock_guard<std::mutex> lock(source.m);
        for (S_MAPNOTE& n : source.notes)
            if (n.id == note.id) {
                n = note;
                ++source.notesRevision;
                return true;
            }
        return false;
    }
    bool RemoveNote(int32_t id) override {
        std::lock_guard<std::mutex> lock(source.m);
        const auto before = source.notes.size();
        std::erase_if(source.notes, [id](const S_MAPNOTE& n) { return n.id == id; });
        ++source.notesRevision;
        return source.notes.size() != before;
    }
    std::vector<S_MAPNOTE> Notes() {
        std::lock_guard<std::mutex> lock(source.m);
        return source.notes;
    }

    struct S_COLOURCALL {
        std::u16string race;
        int which;
        COLORREF color;
    };
    std::vector<S_COLOURCALL> colourCalls;
    std::u16string orders;  // every order line handed over, in order
    CFakeMapSource source;
    int32_t nextId = 0;
};

// A map window of the given size over the sample turn, the whole map in view and painted.
class CMapViewTest : public ::testing::Test {
protected:
    // The test's own tables' catalog (column sets, filters).
    CTableCatalog catalog;
    void ShowView(QSize size) {
        MapViewApp();
        InstallPlanetColumns(catalog);
        doc.source.registry = game.Registry();
        doc.source.key = game.Key();
        view = std::make_unique<CZELKView>(catalog, doc, mode, nullptr, nullptr, false, nullptr, &display);
        view->resize(size);
        view->show();
        ASSERT_TRUE(WaitFor([&] { return view->Store().Count() > 0 && view->Canvas().HasPicture(); }));
        view->Commands().Execute(MAPCMD::ZOOM_TO_FIT);
        ASSERT_TRUE(WaitForCurrentPicture());
    }
    void TearDown() override { view.reset(); }

    // A picture painted after everything asked so far (records and position).
    bool WaitForCurrentPicture() {
        QCoreApplication::processEvents();
        const uint64_t shown = view->Canvas().PicturesShown();
        view->update();
        return WaitFor([&] { return view->Canvas().PicturesShown() > shown && view->Canvas().PictureIsCurrent(); });
    }
    QPoint At(float x, float y) { return view->Viewport().MapToScreen(QPointF(x, y)); }

    CMapTestGame game;
    CTestMapDocument doc;
    S_DRAWMAPMODE mode;        // the program's map settings, which the view shares
    CDisplaySettings display;  // the program's fonts and colours, handed to the view
    std::unique_ptr<CZELKView> view;
};
