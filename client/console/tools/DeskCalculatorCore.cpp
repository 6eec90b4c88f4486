/*
 * Keeps a running total, a pending operator and a tape whose current line mirrors the entry. An
 * operator key first carries out the operator that was waiting and then waits itself, so 2 + 3 * 4
 * = gives 5 and then 20. Entry mode 1 means digits extend the entry; mode 0 means the next digit
 * starts a new one over the number shown.
 */
#include "client/console/tools/DeskCalculatorCore.h"

#include <charconv>
#include <cmath>

#include "client/script/ObjectsAccess.h"
#include "client/script/PostfixProcException.h"

namespace {

QString Formatted(double value) { return QString::asprintf("%lf", value); }

}  // namespace

QString CDeskCalculatorCore::S_VALUE::MenuText() const {
    return name + QLatin1Char('\t') + QString::asprintf("%g", double(value));
}

CDeskCalculatorCore::CDeskCalculatorCore() : m_tape{QStringLiteral("0")}, m_entry(QStringLiteral("0")) {}

void CDeskCalculatorCore::SetEntryText(const QString& text) {
    m_entry = text;
    // All changes to the entry keep it equal to the current tape line; Apply relies on this when
    // it reads the entry back from the tape.
    if (m_current >= 0 && size_t(m_current) < m_tape.size()) m_tape[size_t(m_current)] = text;
}

void CDeskCalculatorCore::StartEntry() {
    // Already typing, so the entry must not be reset to "0".
    if (m_entryMode == 1) return;
    m_entryMode = 1;
    SetEntryText(QStringLiteral("0"));
}

void CDeskCalculatorCore::Digit(int digit) {
    if (digit < 0 || digit > 9) return;
    StartEntry();
    // The digit is appended first and the zeros cut afterwards: "0" and 7 make "07", then "7";
    // "-0" and 5 make "-05", then "-5".
    QString text = m_entry + QChar(u'0' + digit);
    // Leading zeros go, but not the zero of "0", "-0" or "0.5".
    const int start = text.startsWith(u'-') ? 1 : 0;
    while (text.size() - start > 1 && text[start] == u'0' && text[start + 1] != u'.') text.remove(start, 1);
    SetEntryText(text);
}

void CDeskCalculatorCore::DecimalPoint() {
    StartEntry();
    if (m_entry.contains(u'.')) return;
    SetEntryText(m_entry + QLatin1Char('.'));
}

void CDeskCalculatorCore::ChangeSign() {
    // Over a shown result this starts a new entry, which becomes "-0"; a 5 typed next makes it
    // "-5".
    StartEntry();
    SetEntryText(m_entry.startsWith(u'-') ? m_entry.mid(1) : QLatin1Char('-') + m_entry);
}

void CDeskCalculatorCore::Backspace() {
    // Removing the digit of "-5" would leave a bare sign, so the entry becomes "0". The entry mode
    // is not touched: after a shortened result, the next digit still starts anew.
    if (m_entry.size() == 2 && m_entry.startsWith(u'-'))
        SetEntryText(QStringLiteral("0"));
    else if (m_entry != QLatin1String("0"))
        SetEntryText(m_entry.left(m_entry.size() - 1));
}

void CDeskCalculatorCore::ClearEntry() { SetEntryText(QStringLiteral("0")); }

void CDeskCalculatorCore::Reciprocal() {
    m_entryMode = 0;
    SetEntryText(Formatted(1.0 / ReadNumber(m_entry)));
}

void CDeskCalculatorCore::SquareRoot() {
    m_entryMode = 0;
    SetEntryText(Formatted(std::sqrt(ReadNumber(m_entry))));
}

void CDeskCalculatorCore::Percent() {
    m_entryMode = 0;
    // The entry is taken as a percentage of the running total: 200 + 10 % shows 20.000000. Before
    // any operator the total is 0, and so is the result.
    SetEntryText(Formatted(ReadNumber(m_entry) * 0.01 * m_accumulator));
}

void CDeskCalculatorCore::AddOperatorLines(const QString& sign) {
    m_tape.push_back(sign);
    m_tape.push_back(QStringLiteral("0"));
    // Steps over the sign line to the new "0" line, which Apply then fills; it has to run before
    // Apply, or the result would overwrite the operand just typed.
    m_current += 2;
}

void CDeskCalculatorCore::Operator(int op) {
    static const char* const kSigns[] = {"", "+", "-", "*", "/"};
    if (op < OP_ADD || op > OP_DIVIDE) return;
    m_entryMode = 0;
    const double x = ReadNumber(m_entry);
    AddOperatorLines(QString::fromLatin1(kSigns[op]));
    Apply(x);
    // Set after Apply, which still needs the operator entered before this one.
    m_pending = op;
}

void CDeskCalculatorCore::Equals() {
    if (m_pending == OP_NONE) return;
    m_entryMode = 0;
    const double x = ReadNumber(m_entry);
    AddOperatorLines(QStringLiteral("="));
    Apply(x);
    m_pending = OP_NONE;
}

void CDeskCalculatorCore::Apply(double x) {
    // With nothing waiting, the entry simply becomes the running total.
    if (m_pending == OP_NONE) {
        m_accumulator = x;
        // The new line shows "0" until a digit or a result replaces it.
        m_entry = m_tape[size_t(m_current)];
        m_selected = m_current;
        return;
    }
    double result = m_accumulator;
    switch (m_pending) {
        case OP_ADD:
            result += x;
            break;
        case OP_SUBTRACT:
            result -= x;
            break;
        case OP_MULTIPLY:
            result *= x;
            break;
        case OP_DIVIDE:
            result /= x;
            break;
    }
    SetEntryText(Formatted(result));
    // The total keeps full precision while the line shows six decimals. So 1 / 3 * 3 = gives
    // 1.000000, but pressing = after 1 / 3 makes the next operator read back 0.333333, and times 3
    // that is 0.999999.
    m_accumulator = result;
    m_selected = m_current;
}

// As the entry mode stays, a digit typed next replaces the value in mode 0 and is appended to it
// in mode 1.
void CDeskCalculatorCore::SetEntry(double value) { SetEntryText(QString::asprintf("%f", value)); }

double CDeskCalculatorCore::ReadNumber(const QString& text) {
    // The longest leading number: sign, digits, a fraction and an exponent;
    // "inf" and "nan" are no numbers.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    const qsizetype digitsStart = i;
    while (i < t.size() && t[i].isDigit()) ++i;
    qsizetype mantissaDigits = i - digitsStart;
    if (i < t.size() && t[i] == u'.') {
        const qsizetype fraction = ++i;
        while (i < t.size() && t[i].isDigit()) ++i;
        mantissaDigits += i - fraction;
    }
    // A point alone or a bare sign has no digits and reads as 0, while "-.5" and "5." are numbers.
    if (mantissaDigits == 0) return 0;
    qsizetype end = i;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < t.size() && (t[j] == u'-' || t[j] == u'+')) ++j;
        const qsizetype exponent = j;
        while (j < t.size() && t[j].isDigit()) ++j;
        // An exponent counts only if it has digits: "12e+" reads as 12.
        if (j > exponent) end = j;
    }
    const QByteArray number = t.left(end).toLatin1();
    const char* first = number.constData();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    // from_chars leaves this 0 when the number is out of range for a double.
    double value = 0;
    std::from_chars(first, number.constData() + number.size(), value);
    return value;
}

std::vector<CDeskCalculatorCore::S_VALUE> CDeskCalculatorCore::ValuesOf(IObjectsAccess& object) {
    std::vector<S_VALUE> values;
    try {
        S_VARIABLE names;
        object.GetMembers(names);
        for (const std::u16string& name : names.GetElements()) {
            S_VARIABLE value;
            try {
                object.GetMember(value, name);
            } catch (const CPostfixProcException&) {
                // A member that cannot be read is left out and the rest are still offered; if
                // listing the members fails, the outer handler ends with an empty list.
                continue;
            }
            if (!value.IsNumber()) continue;
            values.push_back(S_VALUE{QString::fromStdU16String(name), value.GetNumber()});
        }
    } catch (const CPostfixProcException&) {
    }
    return values;
}
