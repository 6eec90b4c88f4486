#pragma once
// Small input dialogs of the whole client: a number (an integer in a range,
// or a non-negative decimal), a text, a yes/no question about an item that
// already exists, and the base of dialogs that do long work step by step
// while showing a progress bar. User-interface thread only.
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QString>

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

// Asks whether an item that already exists is replaced: string STRID::NumberRangePrompt with a
// text and two numbers. Yes ends with 6, No with 7.
class CQueryDuplicate : public QDialog {
public:
    enum { IDYES = 6, IDNO = 7 };
    CQueryDuplicate(const QString& text, int first, int second, QWidget* parent = nullptr);
    QString message;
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
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent*) override;
    void reject() override;

private:
    int m_timer = 0;
    bool m_started = false;
};
