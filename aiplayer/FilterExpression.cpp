/*
 * Turns a filter text into a tree of nodes and evaluates that tree against a context that supplies
 * field values and functions. Parsing is recursive descent with one method per precedence level,
 * from || down to literals, and happens once, in the constructor, so a syntax error surfaces there
 * and not during matching. Evaluation walks the tree afresh for every match and yields a number or
 * a text, with comparisons and logic giving 1 or 0. The conversions AsNumber, AsText and Truth let
 * the two value kinds mix in one expression.
 */
#include "aiplayer/FilterExpression.h"

#include <cmath>

#include "aiplayer/TurnData.h"

namespace TELD {

// Which members count depends on kind: number is read for Number alone, and text for the other
// kinds. Unary has one child, Binary has two in left, right order, and Call has one per argument,
// possibly none.
struct CFilterExpression::Node {
    enum Kind { Number, Text, Field, Call, Unary, Binary } kind = Number;
    double number = 0;
    QString text;  // text, field name, function name or operator
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

using Node = CFilterExpression::Node;

// Being noreturn, it lets callers end a branch here without returning a value, as Primary does on
// its last line.
[[noreturn]] void Bad(const QString& why) { Raise(E_BADDATA, QStringLiteral("filter: ") + why); }

class CParser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit CParser(const QString& text) : m_text(text) {}

    std::unique_ptr<Node> Parse() {
        Skip();
        // A blank text gives a null tree, which Matches treats as a filter that accepts
        // everything.
        if (m_pos >= m_text.size()) return nullptr;
        auto root = Or();
        Skip();
        // Text left after a complete expression is an error, so "1 2" fails at "2". The message
        // quotes at most ten characters.
        if (m_pos < m_text.size()) Bad(QStringLiteral("unexpected \"%1\"").arg(m_text.mid(m_pos, 10)));
        return root;
    }

private:
    void Skip() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace()) ++m_pos;
    }
    // Skips blanks, then consumes op if it comes next. On a mismatch only the blanks are consumed,
    // so callers can try one operator after another.
    bool Eat(const char* op) {
        Skip();
        const QString s = QString::fromLatin1(op);
        if (m_text.mid(m_pos, s.size()) != s) return false;
        m_pos += s.size();
        return true;
    }
    static std::unique_ptr<Node> Make(Node::Kind kind, const QString& text) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->text = text;
        return n;
    }
    std::unique_ptr<Node> Binary(const QString& op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = Make(Node::Binary, op);
        n->children.push_back(std::move(a));
        n->children.push_back(std::move(b));
        return n;
    }
    // Lowest precedence: a || b && c groups as a || (b && c), because the operands are read by
    // And.
    std::unique_ptr<Node> Or() {
        auto left = And();
        while (Eat("||")) left = Binary(QStringLiteral("||"), std::move(left), And());
        return left;
    }
    std::unique_ptr<Node> And() {
        auto left = Compare();
        while (Eat("&&")) left = Binary(QStringLiteral("&&"), std::move(left), Compare());
        return left;
    }
    // Takes at most one comparison, so a < b < c leaves "< c" unread and is rejected unless
    // parentheses group it.
    std::unique_ptr<Node> Compare() {
        auto left = Sum();
        // The two-character operators must come first: if "<" were tried before "<=", the "="
        // would be left over and fail as an operand.
        for (const char* op : {"==", "!=", "<=", ">=", "<", ">"})
            if (Eat(op)) return Binary(QString::fromLatin1(op), std::move(left), Sum());
        return left;
    }
    // The loop folds to the left, so 10 - 3 - 2 becomes (10 - 3) - 2 = 5.
    std::unique_ptr<Node> Sum() {
        auto left = Product();
        for (;;) {
            if (Eat("+"))
                left = Binary(QStringLiteral("+"), std::move(left), Product());
            else if (Eat("-"))
                left = Binary(QStringLiteral("-"), std::move(left), Product());
            else
                return left;
        }
    }
    std::unique_ptr<Node> Product() {
        auto left = Unary();
        for (;;) {
            if (Eat("*"))
                left = Binary(QStringLiteral("*"), std::move(left), Unary());
            else if (Eat("/"))
                left = Binary(QStringLiteral("/"), std::move(left), Unary());
            else
                return left;
        }
    }
    // Binds tighter than the binary operators, so !{a} == 1 means (!{a}) == 1. It calls itself for
    // the operand, which allows !!x and --x.
    std::unique_ptr<Node> Unary() {
        Skip();
        if (m_pos < m_text.size() && (m_text[m_pos] == u'!' || m_text[m_pos] == u'-') &&
            m_text.mid(m_pos, 2) != QStringLiteral("!=")) {
            const QString op(m_text[m_pos++]);
            auto n = Make(Node::Unary, op);
            n->children.push_back(Unary());
            return n;
        }
        return Primary();
    }
    std::unique_ptr<Node> Primary() {
        Skip();
        if (m_pos >= m_text.size()) Bad(QStringLiteral("the expression ends early"));
        const QChar c = m_text[m_pos];
        if (c == u'(') {
            ++m_pos;
            auto inner = Or();
            if (!Eat(")")) Bad(QStringLiteral("missing \")\""));
            return inner;
        }
        if (c == u'{') {
            // Everything up to the next "}" is the field name, so it may hold spaces and operator
            // characters; outer blanks are trimmed.
            const int end = m_text.indexOf(u'}', m_pos);
            if (end < 0) Bad(QStringLiteral("missing \"}\""));
            auto n = Make(Node::Field, m_text.mid(m_pos + 1, end - m_pos - 1).trimmed());
            m_pos = end + 1;
            return n;
        }
        if (c == u'"') {
            QString text;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) Bad(QStringLiteral("unterminated string"));
                QChar ch = m_text[m_pos++];
                if (ch == u'"') break;
                // A backslash takes the next character literally: \" gives a quote and \n gives
                // the letter n, not a line break.
                if (ch == u'\\') {
                    if (m_pos >= m_text.size()) Bad(QStringLiteral("unterminated string"));
                    ch = m_text[m_pos++];
                }
                text += ch;
            }
            return Make(Node::Text, text);
        }
        // The whole run of digits and points is taken first, so 1.2.3 is reported as one bad
        // number. Signs belong to Unary, and exponents are not read.
        if (c.isDigit() || c == u'.') {
            int end = m_pos;
            while (end < m_text.size() && (m_text[end].isDigit() || m_text[end] == u'.')) ++end;
            bool ok = false;
            auto n = Make(Node::Number, QString());
            n->number = m_text.mid(m_pos, end - m_pos).toDouble(&ok);
            if (!ok) Bad(QStringLiteral("bad number \"%1\"").arg(m_text.mid(m_pos, end - m_pos)));
            m_pos = end;
            return n;
        }
        // A bare word is valid only as a function name; fields need braces and texts need quotes.
        // The name itself is not checked until evaluation.
        if (c.isLetter() || c == u'_') {
            int end = m_pos;
            while (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == u'_')) ++end;
            auto n = Make(Node::Call, m_text.mid(m_pos, end - m_pos));
            m_pos = end;
            if (!Eat("(")) Bad(QStringLiteral("\"%1\" is not a function call").arg(n->text));
            if (!Eat(")")) {
                do n->children.push_back(Or());
                while (Eat(","));
                if (!Eat(")")) Bad(QStringLiteral("missing \")\" after the arguments of %1").arg(n->text));
            }
            return n;
        }
        Bad(QStringLiteral("unexpected \"%1\"").arg(c));
    }

    const QString& m_text;
    int m_pos = 0;
};

bool IsNumber(const FilterValue& v) { return std::holds_alternative<double>(v); }

// A text is true when it is not empty, so the text "0" is true while the number 0 is false.
bool Truth(const FilterValue& v) { return IsNumber(v) ? std::get<double>(v) != 0 : !std::get<QString>(v).isEmpty(); }

FilterValue Evaluate(const Node& n, IFilterContext& context) {
    switch (n.kind) {
        case Node::Number:
            return n.number;
        case Node::Text:
            return n.text;
        case Node::Field:
            return context.Field(n.text);
        case Node::Call: {
            // Arguments are evaluated in order before the function is chosen, so functions do not
            // short-circuit.
            std::vector<FilterValue> args;
            for (const auto& c : n.children) args.push_back(Evaluate(*c, context));
            if (n.text.compare(QStringLiteral("Right"), Qt::CaseInsensitive) == 0) {
                if (args.size() != 2) Bad(QStringLiteral("Right takes two arguments"));
                // A negative count becomes 0 and a fraction is cut off: Right("Alpha", 2.9) gives
                // "ha".
                const auto count = static_cast<qsizetype>(std::max(0.0, AsNumber(args[1])));
                return AsText(args[0]).right(count);
            }
            return context.Call(n.text, args);
        }
        case Node::Unary: {
            const FilterValue v = Evaluate(*n.children[0], context);
            if (n.text == u'!') return Truth(v) ? 0.0 : 1.0;
            return -AsNumber(v);
        }
        case Node::Binary: {
            const QString& op = n.text;
            if (op == QStringLiteral("&&")) {
                // The right side is evaluated only when the left is true, so its fields and
                // functions are not asked for otherwise; || likewise stops at a true left side.
                if (!Truth(Evaluate(*n.children[0], context))) return 0.0;
                return Truth(Evaluate(*n.children[1], context)) ? 1.0 : 0.0;
            }
            if (op == QStringLiteral("||")) {
                if (Truth(Evaluate(*n.children[0], context))) return 1.0;
                return Truth(Evaluate(*n.children[1], context)) ? 1.0 : 0.0;
            }
            const FilterValue a = Evaluate(*n.children[0], context);
            const FilterValue b = Evaluate(*n.children[1], context);
            if (op == u'+' || op == u'-' || op == u'*' || op == u'/') {
                const double x = AsNumber(a), y = AsNumber(b);
                if (op == u'+') return x + y;
                if (op == u'-') return x - y;
                if (op == u'*') return x * y;
                // Division by zero yields 0, so the filter still gets a plain number.
                return y == 0 ? 0.0 : x / y;
            }
            int order = 0;
            bool equal = false;
            if (IsNumber(a) && IsNumber(b)) {
                const double x = std::get<double>(a), y = std::get<double>(b);
                // Numbers closer than 0.005 count as equal. With 1.0 and 1.004, == and <= hold
                // while < does not, since the strict operators also require !equal.
                equal = std::fabs(x - y) < 0.005;
                order = x < y ? -1 : x > y ? 1 : 0;
            } else {
                // One text operand makes this a text comparison, case-sensitive and by character:
                // "10" sorts before "9", and the number 5 differs from the text "5.0".
                order = AsText(a).compare(AsText(b));
                equal = order == 0;
            }
            bool r = false;
            if (op == QStringLiteral("=="))
                r = equal;
            else if (op == QStringLiteral("!="))
                r = !equal;
            else if (op == QStringLiteral("<"))
                r = order < 0 && !equal;
            else if (op == QStringLiteral(">"))
                r = order > 0 && !equal;
            else if (op == QStringLiteral("<="))
                r = order < 0 || equal;
            else
                r = order > 0 || equal;
            return r ? 1.0 : 0.0;
        }
    }
    return 0.0;
}

}  // namespace

// Text that does not parse as a number counts as 0, so arithmetic on it does not fail.
double AsNumber(const FilterValue& v) {
    if (IsNumber(v)) return std::get<double>(v);
    bool ok = false;
    const double d = std::get<QString>(v).toDouble(&ok);
    return ok ? d : 0.0;
}

// Up to 12 significant digits without trailing zeros, so 3.0 becomes "3" and can equal the text
// "3".
QString AsText(const FilterValue& v) {
    if (!IsNumber(v)) return std::get<QString>(v);
    return QString::number(std::get<double>(v), 'g', 12);
}

CFilterExpression::CFilterExpression(const QString& text) : m_root(CParser(text).Parse()) {}
// Defaulted here, where Node is a complete type, as destroying the tree requires.
CFilterExpression::~CFilterExpression() = default;
CFilterExpression::CFilterExpression(CFilterExpression&&) noexcept = default;

bool CFilterExpression::Matches(IFilterContext& context) const { return !m_root || Truth(Evaluate(*m_root, context)); }

}  // namespace TELD
