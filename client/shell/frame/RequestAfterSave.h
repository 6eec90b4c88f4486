#pragma once
// CRequestAfterSave: the question after a game's orders or message were
// saved as a file in its output folder for the player to deliver: "Browse"
// opens that folder, and "Do not show this dialog in the future" is the
// player's choice to be asked no more, which the caller keeps in the game's
// settings. UI thread only.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

class CRequestAfterSave : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 3007;
    static constexpr int kDoNotShow = 3043;
    static constexpr int kText = 3044;

    // path: the saved file; showQuestion: the setting the dialog was shown under (its box shows the opposite).
    CRequestAfterSave(const QString& path, bool showQuestion, QWidget* parent = nullptr);

    // The setting as the player leaves it: false once the box is checked.
    bool ShowQuestion() const;
    QString Path() const { return m_path; }
    QString Text() const;
    QCheckBox* DoNotShowBox() const { return m_doNotShow; }
    QPushButton* BrowseButton() const { return m_browse; }

private:
    QString m_path;
    QLabel* m_text;
    QCheckBox* m_doNotShow;
    QPushButton* m_browse;
};
