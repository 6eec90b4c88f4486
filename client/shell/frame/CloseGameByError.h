#pragma once
// The question asked about a game whose connection keeps failing: close it,
// archive it and close it, keep it, or open its transport settings. The
// question says why it is asked (the last failure), and keeping the game is
// chosen when it opens, so a Return typed before it was read loses nothing.
// The option is 0 until OK stores the chosen one, so a dialog that ends any
// other way leaves it at 0; the main frame decides what such an end means.
//
// Threads: the user-interface thread.
#include <QDialog>
#include <QString>
#include <array>

class QRadioButton;

class CCloseGameByError : public QDialog {
    Q_OBJECT
public:
    enum : int { kDialogId = 320, kFirstOptionId = 1026 };
    enum EOption : int { kClose = 0, kArchive = 1, kNothing = 2, kSettings = 3 };

    explicit CCloseGameByError(QWidget* parent = nullptr);

    // The game asked about; the title names it.
    void SetGame(const QString& game);
    // Why the question is asked (the failure the transport reported last); empty: none is known.
    void SetReason(const QString& reason);
    const QString& Game() const { return m_game; }
    // The option OK stored (0 until then).
    int Option() const { return m_option; }
    QRadioButton* OptionButton(int option) const;

public slots:
    void accept() override;

private:
    QString m_game;
    int m_option = kClose;
    std::array<QRadioButton*, 4> m_options{};
};
