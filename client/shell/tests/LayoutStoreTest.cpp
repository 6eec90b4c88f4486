// The layout record behind the focus mode: what the window is asked to do
// when the record is made and destroyed, and how its keys behave.
#include <gtest/gtest.h>

#include <QObject>

#include "client/shell/frame/LayoutStore.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// Follows a layout record through its life with fake windows: its constructor calls SaveLayout and
// its destructor calls RestoreLayout. The fake window writes two bar flags into the record on save
// and reads them back on restore, so the round trip passes through the record's keys. Other cases
// use a record with no window, a window that saves nothing, and a window deleted before its
// record.
enum Call { Saved, Restored };

// A window that records two bars' visibility on save and restores them.
class CFakeWindow : public QObject, public ILayoutWindow {
public:
    bool bar1 = true, bar2 = false;
    std::vector<Call> calls;

    void SaveLayout(CWindowLayout& layout) override {
        calls.push_back(Saved);
        // static_cast makes no runtime check; it holds because the layout passed in is the
        // CWindowLayoutRecord that makes the call.
        auto& record = static_cast<CWindowLayoutRecord&>(layout);
        record.SetFlag(1, QStringLiteral("toolbars_visible"), bar1);
        record.SetFlag(2, QStringLiteral("toolbars_visible"), bar2);
        // The bars are cleared only after both flags are recorded; done earlier, false would be
        // stored twice and bar1 could not come back.
        bar1 = bar2 = false;
    }
    void RestoreLayout(CWindowLayout& layout) override {
        calls.push_back(Restored);
        auto& record = static_cast<CWindowLayoutRecord&>(layout);
        bar1 = record.GetFlag(1, QStringLiteral("toolbars_visible"));
        bar2 = record.GetFlag(2, QStringLiteral("toolbars_visible"));
    }
};

TEST(LayoutStore, MakingSavesAndHidesDestroyingRestores) {
    TestApp();
    CFakeWindow w;
    {
        // The inner block ends the record while w still exists, so the restore made by the
        // destructor can be checked.
        CWindowLayoutRecord record(&w);
        EXPECT_EQ(w.calls, (std::vector<Call>{Saved}));
        EXPECT_FALSE(w.bar1);
        EXPECT_FALSE(w.bar2);
    }
    EXPECT_EQ(w.calls, (std::vector<Call>{Saved, Restored}));
    EXPECT_TRUE(w.bar1);
    EXPECT_FALSE(w.bar2);
}

TEST(LayoutStore, KeysAreIdAndNamePairsAndTheFirstValueStays) {
    CWindowLayoutRecord record(nullptr);
    record.SetFlag(7685, QStringLiteral("toolbars_visible"), true);
    record.SetFlag(7686, QStringLiteral("toolbars_visible"), false);
    record.SetFlag(7685, QStringLiteral("other"), false);
    record.SetFlag(7685, QStringLiteral("toolbars_visible"), false);  // kept: the first
    record.SetValue(129, QStringLiteral("active_child"), 40124);
    record.SetValue(129, QStringLiteral("active_child"), 1);
    EXPECT_TRUE(record.GetFlag(7685, QStringLiteral("toolbars_visible")));
    EXPECT_FALSE(record.GetFlag(7686, QStringLiteral("toolbars_visible")));
    EXPECT_FALSE(record.GetFlag(7685, QStringLiteral("other")));
    EXPECT_EQ(record.GetValue(129, QStringLiteral("active_child")), 40124);
    // Flags and values are separate maps; names compare exactly.
    EXPECT_FALSE(record.GetFlag(129, QStringLiteral("active_child")));
    // A key that was never set reads as 0 for a value and as false for a flag.
    EXPECT_EQ(record.GetValue(7685, QStringLiteral("toolbars_visible")), 0);
    EXPECT_FALSE(record.GetFlag(7685, QStringLiteral("Toolbars_visible")));
}

TEST(LayoutStore, AWindowThatRecordedNothingHidesEveryBarOnRestore) {
    TestApp();
    class CSilent : public QObject, public ILayoutWindow {
    public:
        // Starts true, so a false at the end proves that RestoreLayout ran and that the missing
        // flag read as false.
        bool restoredVisible = true;
        void SaveLayout(CWindowLayout&) override {}
        void RestoreLayout(CWindowLayout& layout) override {
            restoredVisible =
                static_cast<CWindowLayoutRecord&>(layout).GetFlag(7431, QStringLiteral("toolbars_visible"));
        }
    } w;
    { CWindowLayoutRecord record(&w); }
    EXPECT_FALSE(w.restoredVisible);
}

TEST(LayoutStore, AWindowGoneBeforeTheRecordIsNotTouched) {
    TestApp();
    auto* w = new CFakeWindow;
    auto record = std::make_unique<CWindowLayoutRecord>(w);
    delete w;
    record.reset();  // must not call the deleted window
    // Getting this far is the whole check, since the deleted window's calls list can no longer be
    // read.
    SUCCEED();
}

}  // namespace
