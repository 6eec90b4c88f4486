#pragma once
// CPopupNotify: the small modeless window that lists notices for the player,
// one row each, and remembers its place on the screen (profile "Dialog\311":
// "WndPosition" = "left,top,width,height", "Text" = the column's width). The
// main frame creates it hidden; each delivery appends rows, keeping the old
// ones, and shows the window; the player hides it with its button.
//
// Deliver may be called from any thread: the rows are added and the window is
// shown on the user-interface thread (the thread the window lives on). Every
// other call belongs to that thread.
#include <QDialog>
#include <QStringList>

class CProfile;
class QTreeWidget;
class QPushButton;

class CPopupNotify : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 311;

    // profile: where the place and the column width are kept (may be null).
    CPopupNotify(CProfile* profile, QWidget* parent);
    ~CPopupNotify() override;

    // Appends the texts as rows in order and shows the window.
    void AddNotices(const QStringList& texts);
    // AddNotices on the window's thread, from any thread; returns at once.
    void Deliver(const QStringList& texts);
    QStringList Rows() const;
    QTreeWidget* List() const { return m_list; }
    QPushButton* HideButton() const { return m_hide; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SavePlace();

    CProfile* m_profile;
    QTreeWidget* m_list;
    QPushButton* m_hide;
};
