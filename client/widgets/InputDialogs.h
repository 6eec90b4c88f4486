#pragma once
// Small input dialogs of the whole client: a number (an integer in a range,
// or a non-negative decimal), a text, a yes/no question about an item that
// already exists, and the base of dialogs that do long work step by step
// while showing a progress bar. User-interface thread only.
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QString>

class QPushButton;

class CNumInput : public QDialog {
public:
    // Integer mode: the value is kept within the two range ends (in either order) when spun.
    CNumInput(int promptId, int32_t initial, int32_t rangeEndA, int32_t rangeEndB, QWidget* parent = nullptr);
    // Decimal mode: values below 0 become 0.
    CNumInput(int promptId, float initial, QWidget* parent = nullptr);

    // One spin step p (+1 or -1). Decimal steps are 1, 0.01 with Ctrl, 0.1 with
    // Shift, 0.001 with both; integer steps are 1 and clamp to the range.
    void Spin(int p, Qt::KeyboardModifiers modifiers);
    // The edit text changed: read the value (integers are not clamped here).
    void OnTextChanged(const QString& text);

    QString prompt;
    int32_t rangeEndA = 0, rangeEndB = 0;
    bool isDecimal = false;
    bool nonNegative = false;
    int32_t intValue = 0;
    float decimalValue = 0;
    QLineEdit* edit = nullptr;

private:
    void Build();
    void ShowValue();
};

class CStringInput : public QDialog {
public:
    explicit CStringInput(const QString& title = {}, const QString& text = {}, QWidget* parent = nullptr);
    QString Text() const { return m_edit->text(); }
    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

// Asks what becomes of a race's turn imported before (string
// STRID::DuplicateTurnImported with the race, the game, the turn and the
// revision): Yes ends with 6 (import it again over it), No with 7 (keep both),
// Cancel, Escape or closing with 2 (import nothing).
class CQueryDuplicate : public QDialog {
public:
    enum { IDCANCEL = 2, IDYES = 6, IDNO = 7 };
    CQueryDuplicate(const QString& race, const QString& game, int turn, int revision, QWidget* parent = nullptr);
    void reject() override;
    // The button that ends the dialog with the id.
    QPushButton* Button(int id) const;
    QString message;

private:
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_cancel;
};

// A dialog doing its work in steps while its modal loop runs: Start when it
// opens, Step on every pass of the loop until it ends itself, Cancel when the
// user cancels.
class CModalProgress : public QDialog {
public:
    explicit CModalProgress(QWidget* parent = nullptr);
    QProgressBar* progress;

protected:
    virtual void Start() = 0;
    virtual void Cancel() = 0;
    virtual void Step() = 0;
    // No more Step calls: for work that goes on elsewhere and ends the dialog itself.
    void StopSteps();
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent*) override;
    void reject() override;

private:
    int m_timer = 0;
    bool m_started = false;
    bool m_stepsStopped = false;
};
