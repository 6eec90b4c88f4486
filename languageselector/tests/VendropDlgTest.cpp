// The dialog: the stored language shown marked, OK only with a language marked.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "VendropTestSupport.h"
#include "languageselector/VendropApp.h"
#include "languageselector/VendropDlg.h"

namespace {

// The buttons come in the order they were created, so a position here counts the languages shown
// and is not a table index.
QList<QRadioButton*> Radios(const CVendropDlg& dialog) { return dialog.findChildren<QRadioButton*>(); }

TEST(VendropDlg, MarksTheGivenLanguage) {
    TestApp();
    // 3 is kNoLanguage, and -1 and 99 lie outside the table too. For these the expected 3 matches
    // none of the positions 0 to 2, so the loop demands that all three buttons are unchecked.
    const struct {
        int marked;
        int expected;
        bool okEnabled;
    } cases[] = {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 3, false}, {-1, 3, false}, {99, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marked);
        CVendropDlg dialog(c.marked);
        const QList<QRadioButton*> radios = Radios(dialog);
        ASSERT_EQ(radios.size(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->isChecked(), i == c.expected);
        EXPECT_EQ(dialog.Marked(), c.expected);
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.okEnabled);
    }
}

TEST(VendropDlg, ShowsOnlyTheOfferedLanguages) {
    TestApp();
    // English and Ukrainian installed; choosing Ukrainian gives its own index.
    CVendropDlg dialog(CVendropApp::kNoLanguage, {0, 2});
    const QList<QRadioButton*> radios = Radios(dialog);
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), QStringLiteral("English"));
    EXPECT_EQ(radios[1]->text(), QStringLiteral("Українська"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // The second button has the id 1003, so the mark is 2 (1003 - 1001) although its position is
    // 1.
    radios[1]->click();
    EXPECT_EQ(dialog.Marked(), 2);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // A marked language that is not offered marks nothing.
    CVendropDlg other(1, {0, 2});
    EXPECT_EQ(other.Marked(), CVendropApp::kNoLanguage);
}

TEST(VendropDlg, ShowsTheLanguagesInTheirOwnNames) {
    TestApp();
    CVendropDlg dialog(0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Interface Language"));
    QStringList texts;
    for (QRadioButton* r : Radios(dialog)) texts << r->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("English"), QStringLiteral("Русский"), QStringLiteral("Українська")}));
    EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(dialog.OkButton()->icon().isNull());
    EXPECT_FALSE(dialog.CancelButton()->icon().isNull());
    EXPECT_FALSE(dialog.windowIcon().isNull());
    // Asks for this one flag, since the window carries others beside it.
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(VendropDlg, MarkingALanguageAllowsOk) {
    TestApp();
    CVendropDlg dialog(CVendropApp::kNoLanguage);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    // click() does nothing on a disabled button, so the dialog stays open and the same object can
    // go on to the accepted case.
    dialog.OkButton()->click();
    EXPECT_EQ(accepted.count(), 0);
    Radios(dialog)[2]->click();
    EXPECT_EQ(dialog.Marked(), 2);
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    // The same click now goes through, because marking a language has enabled OK.
    dialog.OkButton()->click();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(VendropDlg, CancelRejects) {
    TestApp();
    CVendropDlg dialog(1);
    dialog.show();
    // Moves the mark away from the given language first, so the cancel comes after a real change.
    Radios(dialog)[0]->click();
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Saves a picture for a person to look at. The test itself checks just that it could be saved and
// that the dialog has a minimum width.
TEST(VendropDlg, PictureForALook) {
    TestApp();
    CVendropDlg dialog(1);
    dialog.show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    const QString path = QStringLiteral(ZELK_BINARY_DIR "/vendrop_dialog.png");
    ASSERT_TRUE(dialog.grab().save(path));
    EXPECT_GE(dialog.width(), 200);
}

}  // namespace
