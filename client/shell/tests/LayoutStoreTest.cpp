// The layout record behind the focus mode: what the window is asked to do
// when the record is made and destroyed, and how its keys behave.
#include <gtest/gtest.h>

#include <QObject>

#include "client/shell/frame/LayoutStore.h"
#include "client/widgets/WindowMessages.h"
#include "client/widgets/tests/TestApp.h"

namespace {

// A window that records two bars' visibility on save and restores them.
class CFakeWindow : public QObject {
public:
    bool bar1 = true, bar2 = false;
    std::vector<int> messages;

protected:
    bool event(QEvent* e) override {
        const int m = CWindowMessage::MessageOf(e);
        if (m != WM_SAVELAYOUT && m != WM_RESTORELAYOUT) return QObject::event(e);
        messages.push_back(m);
        auto* layout = reinterpret_cast<CWindowLayout*>(static_cast<CWindowMessage*>(e)->lParam);
        auto* record = static_cast<CWindowLayoutRecord*>(layout);
        if (m == WM_SAVELAYOUT) {
            record->SetFlag(1, QStringLiteral("toolbars_visible"), bar1);
            record->SetFlag(2, QStringLiteral("toolbars_visible"), bar2);
            bar1 = bar2 = false;
        } else {
            bar1 = record->GetFlag(1, QStringLiteral("toolbars_visible"));
            bar2 = record->GetFlag(2, QStringLiteral("toolbars_visible"));
        }
        return true;
    }
};

TEST(LayoutStore, MakingSavesAndHidesDestroyingRestores) {
    TestApp();
    CFakeWindow w;
    {
        CWindowLayoutRecord record(&w);
        EXPECT_EQ(w.messages, (std::vector<int>{WM_SAVELAYOUT}));
        EXPECT_FALSE(w.bar1);
        EXPECT_FALSE(w.bar2);
    }
    EXPECT_EQ(w.messages, (std::vector<int>{WM_SAVELAYOUT, WM_RESTORELAYOUT}));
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
    EXPECT_EQ(record.GetValue(7685, QStringLiteral("toolbars_visible")), 0);
    EXPECT_FALSE(record.GetFlag(7685, QStringLiteral("Toolbars_visible")));
}

TEST(LayoutStore, AWindowThatRecordedNothingHidesEveryBarOnRestore) {
    TestApp();
    class CSilent : public QObject {
    public:
        bool restoredVisible = true;

    protected:
        bool event(QEvent* e) override {
            if (CWindowMessage::MessageOf(e) == WM_RESTORELAYOUT) {
                auto* record = static_cast<CWindowLayoutRecord*>(
                    reinterpret_cast<CWindowLayout*>(static_cast<CWindowMessage*>(e)->lParam));
                restoredVisible = record->GetFlag(7431, QStringLiteral("toolbars_visible"));
                return true;
            }
            return QObject::event(e);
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
    record.reset();  // must not send to the deleted window
    SUCCEED();
}

}  // namespace
