/*
 * Checks the widget helpers against Qt: hot keys from registration to delivery, text on the
 * clipboard, an offscreen picture, font and colour conversions, an HTML view and the colour
 * dialog. Most tests call TestApp() before they create a widget. Hot keys are pressed as simulated
 * key clicks and come back as events to a recording window, which asks the registry for their
 * owner. The colour dialog is driven by a timer that fires inside its own event loop, with the
 * profile as the store read before and after.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "TestApp.h"
#include "client/foundation/CustomColors.h"
#include "client/widgets/HotKeySystem.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {

// A window that records the hot keys it receives, as a frame's handler would.
class HotKeyWindow : public QMainWindow {
public:
    // Entry i of values and entry i of owners come from the same event, since event() pushes to
    // both.
    std::vector<int> values;
    std::vector<int> owners;
    // Not owned, and needed before the first hot key arrives, because event() uses it without a
    // null check.
    const CGlobalHotKeys* registry = nullptr;

protected:
    bool event(QEvent* e) override {
        if (e->type() == CHotKeyEvent::EventType()) {
            auto* hot = static_cast<CHotKeyEvent*>(e);
            values.push_back(hot->HotKeyValue());
            // The owner is asked for by id at delivery, so the id must still be booked when the
            // event arrives.
            owners.push_back(registry->HotKeyOwner(hot->Id()));
            return true;
        }
        return QMainWindow::event(e);
    }
};

TEST(WindowHelpers, RegisteredHotKeysReachTheirWindowUntilRemoved) {
    TestApp();
    CShortcutHotKeySystem system;
    CGlobalHotKeys hotKeys;
    hotKeys.SetSystem(&system);
    HotKeyWindow window;
    window.registry = &hotKeys;
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    HotKeyTable table;
    // Modifiers sit in the high 16 bits and the key code in the low ones: Control is 2 and 'K' is
    // 0x4B, which gives 0x0002004B. Below, Alt (4) with Shift (1) and 0x71 give 0x00050071.
    table[HOTKEYF_CONTROL << 16 | 'K'] = {HOTKEYS_MAINFRAME, 1, {}};
    table[(HOTKEYF_ALT | HOTKEYF_SHIFT) << 16 | 0x71] = {-1, 2, {}};  // Alt+Shift+F2, anywhere
    hotKeys.RegisterHotKeys(table, &window, HOTKEYS_MAINFRAME, HOTKEYS_ANYWHERE);
    // The second pass over the same table adds the entry marked -1, which is later reported as
    // owned by HOTKEYS_ANYWHERE. Two passes leave two bookings, not four.
    hotKeys.RegisterHotKeys(table, &window, -1, HOTKEYS_ANYWHERE);
    EXPECT_EQ(hotKeys.byId.size(), 2u);
    // The same combination again is refused by the system side but booked.
    const int twice = hotKeys.RegisterGlobalHotKey(&window, HOTKEYS_CONSOLE, MOD_CONTROL, 'K');
    EXPECT_FALSE(hotKeys.byId.at(twice)->registered);

    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_F2, Qt::AltModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.values, (std::vector<int>{0x0002004B, 0x00050071}));
    EXPECT_EQ(window.owners, (std::vector<int>{HOTKEYS_MAINFRAME, HOTKEYS_ANYWHERE}));

    // Ctrl+K is booked under two owners, so both are removed before the key is pressed again.
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_MAINFRAME);
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_CONSOLE);
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.values.size(), 2u) << "a removed hot key no longer fires";
    hotKeys.UnregisterGlobalHotKeys(HOTKEYS_ANYWHERE);
    EXPECT_TRUE(hotKeys.byId.empty());
}

TEST(WindowHelpers, CopiedTextReachesTheClipboard) {
    TestApp();
    QWidget w;
    // Letters outside Latin-1 would be lost if the text passed through an 8-bit form on its way.
    const QString text = QStringLiteral("Planet \u041C\u0438\u0440 #12");
    ASSERT_TRUE(CopyTextToClipboard(&w, text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    ASSERT_TRUE(CopyTextToClipboard(&w, QString()));
    // hasText() tells an empty text on the clipboard from a clipboard without text.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST(WindowHelpers, OffscreenPicturesAreDrawnAndReleasedOnce) {
    COffscreenDC dc;
    EXPECT_FALSE(dc.HasBitmap());
    QPainter& p = dc.Make(QSize(20, 10));
    p.fillRect(0, 0, 20, 10, Qt::red);
    dc.RestoreObject();
    EXPECT_EQ(dc.Image().pixelColor(5, 5), QColor(Qt::red));
    dc.ReleaseBitmap();
    EXPECT_FALSE(dc.HasBitmap());
    dc.ReleaseBitmap();  // and the destructor after it: nothing left to free twice
    // An image of size 0x0 is null in Qt and can't be painted on, so an empty size is raised to
    // 1x1.
    dc.Make(QSize(0, 0));
    EXPECT_EQ(dc.Image().size(), QSize(1, 1));
}

TEST(WindowHelpers, ProgramFontsAndColoursInQtForms) {
    TestApp();
    const QFont f = MakeProgramFont(S_FONTSETTING{13, u"DejaVu Sans", true, true});
    EXPECT_EQ(f.pixelSize(), 13);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans"));
    // A COLORREF keeps red in its low byte, so RGB(1, 2, 3) is 0x00030201, while Qt's packed form
    // has blue there. Three different channel values make a swap show.
    EXPECT_EQ(ColorFromRef(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(ColorToRef(QColor(0x74, 0xBA, 0xDC)), RGB(0x74, 0xBA, 0xDC));
}

TEST(WindowHelpers, HtmlPagesShowWithoutFollowingLinks) {
    TestApp();
    CHtmlViewCtrl view;
    view.setHtml(QStringLiteral("<h1>Scenario</h1><p>Two races. <a href='file:///etc/passwd'>x</a></p>"));
    view.resize(300, 150);
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());
    EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("Scenario")));
    GrabToPng(view, QStringLiteral("html_view"));
}

TEST(WindowHelpers, TheColourDialogKeepsItsCustomColoursInTheProfile) {
    TestApp();
    std::array<COLORREF, 16> stored{};
    // The index goes into red, so each slot differs: stored[3] is RGB(3, 0x40, 0x80).
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = RGB(uint32_t(i), 0x40, 0x80);
    const struct {
        const char* name;
        QByteArray value;  // what the profile holds before
        bool accept;
    } cases[] = {
        {"stored colours, chosen", CustomColorsToProfile(stored), true},
        {"stored colours, cancelled", CustomColorsToProfile(stored), false},
        {"a value of another size starts black", QByteArray(10, 'x'), true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        std::unique_ptr<CProfile> profile = CProfile::FromFile(dir.filePath(QStringLiteral("p.ini")));
        // ChooseColorWithCustomColors() gets no profile as an argument; it works on the one set
        // here.
        CProfile::SetApp(profile.get());
        profile->WriteBinary(QStringLiteral("Current"), QStringLiteral("CustomColors"), c.value);
        // Sixteen colours of four bytes make 64; the 10-byte value does not fit and counts as
        // nothing stored.
        const bool hasStored = c.value.size() == 64;
        QColor offered, initial;
        // Queued before the dialog opens, because the call below blocks until it closes. The
        // lambda then runs in the dialog's event loop, while the locals it captures by reference
        // are still alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            offered = QColorDialog::customColor(3);
            initial = dialog->currentColor();
            // Qt keeps custom colours for the whole process, not per dialog, so slot 5 is set
            // through a static call.
            QColorDialog::setCustomColor(5, QColor(9, 8, 7));  // the user keeps a colour of their own
            dialog->setCurrentColor(QColor(10, 20, 30));
            c.accept ? dialog->accept() : dialog->reject();
        });
        COLORREF color = RGB(200, 100, 50);
        EXPECT_EQ(ChooseColorWithCustomColors(color, nullptr), c.accept) << c.name;
        EXPECT_EQ(initial, QColor(200, 100, 50)) << c.name;
        EXPECT_EQ(offered, hasStored ? ColorFromRef(stored[3]) : QColor(0, 0, 0)) << c.name;
        // Cancelling leaves the caller's colour as it was passed in.
        EXPECT_EQ(color, c.accept ? RGB(10, 20, 30) : RGB(200, 100, 50)) << c.name;
        // Written back whether or not a colour was chosen.
        const std::array<COLORREF, 16> back =
            CustomColorsFromProfile(profile->GetBinary(QStringLiteral("Current"), QStringLiteral("CustomColors")));
        EXPECT_EQ(back[5], RGB(9, 8, 7)) << c.name;
        EXPECT_EQ(back[3], hasStored ? stored[3] : COLORREF(0)) << c.name;
        // Cleared before the profile is destroyed at the end of this round, so no dangling pointer
        // stays behind.
        CProfile::SetApp(nullptr);
    }
}

}  // namespace
