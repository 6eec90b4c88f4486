#pragma once
// The "Interface Language" dialog: one radio button per language, OK and
// Cancel. OK stays disabled while no language is marked (a stored text that is
// none of the codes marks none), so it never records an unknown language.
// User-interface thread only.
#include <QDialog>
#include <vector>

class QButtonGroup;
class QPushButton;

class CVendropDlg : public QDialog {
    Q_OBJECT
public:
    // marked: the index of the language shown marked; any other index marks
    // none. offered: the indices of the languages shown (installed ones), in
    // table order; empty shows every language.
    explicit CVendropDlg(int marked, const std::vector<int>& offered = {}, QWidget* parent = nullptr);

    // The marked index, or CVendropApp::kNoLanguage.
    int Marked() const;
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The dialog's own icon, drawn at run time.
    static QIcon Icon();

private:
    QButtonGroup* m_group = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
