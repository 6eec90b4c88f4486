#pragma once
// CDeskCalculatorCore: the desk calculator's four-function arithmetic with
// its paper tape. It works strictly left to right on its own numbers: each
// entry, operator and intermediate result is a line of the tape, the current
// line shows the entry being typed or the last result. Results are written
// with "%lf" (six decimals, C locale); an entry is read back as the number it
// starts with (0 when it starts with none). There is no all-clear and no
// memory; the tape only grows. Values of game objects reach it through
// ValuesOf (the members of a script object that are numbers) and SetEntry.
// Plain values; UI thread (the calculator form's core, testable headless).
#include <QString>
#include <vector>

class IObjectsAccess;

class CDeskCalculatorCore {
public:
    enum EOperator : int { OP_NONE = 0, OP_ADD = 1, OP_SUBTRACT = 2, OP_MULTIPLY = 3, OP_DIVIDE = 4 };
    // One numeric member of an object for the value menu.
    struct S_VALUE {
        QString name;
        float value = 0;
        // "name<tab>value" with the value in six significant digits.
        QString MenuText() const;
    };

    CDeskCalculatorCore();

    void Digit(int digit);
    void DecimalPoint();
    void ChangeSign();
    void Backspace();
    void ClearEntry();
    void Reciprocal();
    void SquareRoot();
    void Percent();
    void Operator(int op);
    void Equals();
    // A value picked from the value menu becomes the entry ("%f"); the entry
    // mode and the pending operator stay as they are.
    void SetEntry(double value);

    const std::vector<QString>& Tape() const { return m_tape; }
    const QString& Entry() const { return m_entry; }
    int CurrentLine() const { return m_current; }
    // The line to select after the last step (-1: the selection stays).
    int SelectedLine() const { return m_selected; }
    double Accumulator() const { return m_accumulator; }
    int Pending() const { return m_pending; }
    bool Typing() const { return m_entryMode == 1; }

    // The number an entry text starts with (C locale), 0 when none.
    static double ReadNumber(const QString& text);
    // The object's members, in its order, whose values are numbers.
    static std::vector<S_VALUE> ValuesOf(IObjectsAccess& object);

private:
    void SetEntryText(const QString& text);
    void StartEntry();
    void Apply(double x);
    void AddOperatorLines(const QString& sign);

    std::vector<QString> m_tape;
    QString m_entry;
    int m_current = 0;
    int m_selected = -1;
    double m_accumulator = 0;
    int m_entryMode = 0;
    int m_pending = OP_NONE;
};
