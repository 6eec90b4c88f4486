// vendrop: records the main program's interface language and starts it, or
// only brings it to the front when it already runs.
#include <QApplication>
#include <QMessageBox>

#include "languageselector/VendropApp.h"
#include "languageselector/VendropDlg.h"

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    CVendropApp app(S_VENDROPPATHS::ForSelector(QCoreApplication::applicationDirPath()));
    CVendropApp::S_HOOKS hooks;
    hooks.choose = [](int marked, const std::vector<int>& offered) -> std::optional<int> {
        CVendropDlg dialog(marked, offered);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Marked();
    };
    hooks.start = &CVendropApp::StartDetached;
    hooks.message = [](const QString& text) { QMessageBox::warning(nullptr, QStringLiteral("Vendrop"), text); };
    return app.InitInstance(hooks);
}
