/*
 * Turns the texts of one display rule into compiled expressions and runs them against a planet's
 * row. The constructor compiles the parts the rule asks for and collects the errors; Evaluate then
 * runs only the parts that compiled, so one broken text does not stop the others. Colour and
 * radius expressions yield text, which is parsed here into numbers. The evaluations share one
 * value stack, which is why an evaluator belongs to a single thread even though Evaluate is const.
 */
#include "client/mapview/MapRuleEvaluator.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "client/foundation/ObjectLock.h"
#include "client/records/MapFlags.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"

std::optional<COLORREF> ReadColorText(const QString& text, const std::map<QString, COLORREF>& namedColors) {
    const S_COLORTEXT parsed = ParseColorText(text.trimmed());
    if (!parsed.invalid) {
        // "r,g,b" from an expression may run past a byte: each part is held to 0..255
        // instead of keeping only its low byte.
        const QStringList parts = text.trimmed().split(u',');
        // For example "300, 20, -5" gives 255, 20, 0, and a part that is not a whole number counts
        // as 0. Other accepted forms have no two commas and keep the parser's colour.
        if (parts.size() == 3) {
            int c[3];
            for (int i = 0; i < 3; ++i) c[i] = std::clamp(parts[i].trimmed().toInt(), 0, 255);
            return RGB(uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]));
        }
        return parsed.color;
    }
    // The dictionary comes last, so a name that also parses as a colour text never reaches it. The
    // lookup is exact, including upper and lower case.
    auto it = namedColors.find(text.trimmed());
    if (it != namedColors.end()) return it->second;
    return std::nullopt;
}

CMapRuleEvaluator::CMapRuleEvaluator(CTableCatalog& catalog, const ::S_MAPRULE& rule,
                                     const std::map<QString, COLORREF>& namedColors, int32_t tableId)
    : m_Catalog(catalog), m_Rule(rule), m_NamedColors(namedColors), m_TableId(tableId) {
    // Four parts depend on a flag bit or the colour mode, so their text may be present yet
    // switched off. The radius parts have no flag: a non-empty text is what switches them on.
    Compile(m_Expression, rule.expression, "Expression", rule.flags & ::S_MAPRULE::FLAG_EXPRESSION);
    Compile(m_ShowIf, rule.showIf, "ShowIF", rule.flags & ::S_MAPRULE::FLAG_SHOWIF);
    const bool flag = rule.flags & ::S_MAPRULE::FLAG_SHOWFLAG;
    Compile(m_ShowFlagIf, rule.showFlagIf, "ShowFlagIF", flag);
    Compile(m_ColorExpression, rule.colorExpression, "ColorExpression",
            rule.colorMode == ::S_MAPRULE::COLOR_EXPRESSION);
    Compile(m_Radius, rule.radius, "Radius", !rule.radius.empty());
    Compile(m_RadiusColor, rule.radiusColor, "RadiusColor", !rule.radiusColor.empty());
    Compile(m_Radius2, rule.radius2, "Radius2", !rule.radius2.empty());
    Compile(m_RadiusColor2, rule.radiusColor2, "RadiusColor2", !rule.radiusColor2.empty());
}

// An unwanted part returns at once with compiled still false, which Evaluate takes as absent, and
// reports no error even if its text is broken.
void CMapRuleEvaluator::Compile(S_PART& part, const std::u16string& text, const char* field, bool wanted) {
    if (!wanted) return;
    part.code.m_message.clear();
    part.compiled = part.code.SetExpression(&m_Catalog, text, m_TableId, true) != 0 && part.code.IsCompiled();
    if (!part.compiled) {
        QString message = part.code.m_message.trimmed();
        if (message.isEmpty()) message = QStringLiteral("the expression does not compile");
        m_Errors.push_back({QString::fromLatin1(field), message});
        return;
    }
    // The compiler lets an unknown column through (it reads as empty): say which one, the
    // expression still runs.
    bool unknown = false;
    // A column token with a negative argument is one the compiler could not resolve. The program
    // holds no name for the message, so the names are searched for in the source text below.
    for (const S_VARIABLE& token : part.code.m_program)
        unknown = unknown || (token.Kind() == VK_COLUMN && token.Argument() < 0);
    if (!unknown) return;
    QStringList names;
    static const QRegularExpression braces(QStringLiteral("\\{([^{}]*)\\}"));
    const CTableHeader header = m_Catalog.FindHeader(m_TableId);
    for (auto m = braces.globalMatch(QString::fromStdU16String(text)); m.hasNext();) {
        const QString name = m.next().captured(1);
        // Each missing name is listed once: with no column Foo in the table, "{Foo} + {Foo}"
        // reports Foo a single time.
        if (header.GetColumnByName(name).m_cellIndex < 0 && !names.contains(name)) names << name;
    }
    m_Errors.push_back(
        {QString::fromLatin1(field), QStringLiteral("unknown column %1").arg(names.join(QStringLiteral(", ")))});
}

QStringList CMapRuleEvaluator::ErrorTexts() const {
    QStringList out;
    for (const S_MAPRULEERROR& e : m_Errors) out << e.field + QStringLiteral(": ") + e.message;
    return out;
}

// The stack is a reused member, cleared first so that values left by the previous expression
// cannot enter this one.
std::u16string CMapRuleEvaluator::Text(const S_PART& part, CTableItem& row, CEvent* stop) const {
    m_Stack.clear();
    return part.code.EvaluateToString(m_Stack, &row, m_TableId, stop, nullptr);
}

bool CMapRuleEvaluator::Truth(const S_PART& part, CTableItem& row, CEvent* stop) const {
    m_Stack.clear();
    return part.code.IsTrue(m_Stack, &row, m_TableId, stop, nullptr);
}

namespace {
// A radius text as a decimal number; anything else, and a negative radius, is 0.
float ReadRadius(const std::u16string& text) {
    const QString t = QString::fromStdU16String(text).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The conversion also accepts "inf" and "nan" as numbers, so the finite test is needed besides
    // ok.
    if (!ok || !std::isfinite(v) || v < 0) return 0;
    return float(v);
}
}  // namespace

S_MAPRULERESULT CMapRuleEvaluator::Evaluate(CTableItem& row, CEvent* stop) const {
    S_MAPRULERESULT r;
    if (m_ShowIf.compiled) r.hidden = Truth(m_ShowIf, row, stop) ? 0 : 1;
    if (m_Expression.compiled) r.text = Text(m_Expression, row, stop);
    // A circle needs both its radius and its colour expression; with either one missing or broken,
    // neither is run and the result keeps its defaults. A colour text that cannot be read leaves
    // only the default colour, and the radius is still set.
    if (m_Radius.compiled && m_RadiusColor.compiled) {
        if (auto c = ReadColorText(QString::fromStdU16String(Text(m_RadiusColor, row, stop)), m_NamedColors))
            r.radiusColor = int32_t(ColorRefToArgb(*c));
        r.radius = ReadRadius(Text(m_Radius, row, stop));
    }
    if (m_Radius2.compiled && m_RadiusColor2.compiled) {
        if (auto c = ReadColorText(QString::fromStdU16String(Text(m_RadiusColor2, row, stop)), m_NamedColors))
            r.radiusColor2 = int32_t(ColorRefToArgb(*c));
        r.radius2 = ReadRadius(Text(m_Radius2, row, stop));
    }
    if (m_Rule.flags & ::S_MAPRULE::FLAG_SHOWFLAG) {
        // This is set before the colour is chosen, because a colour expression that did not
        // compile takes the flag away again below.
        if (m_ShowFlagIf.compiled) r.flagged = Truth(m_ShowFlagIf, row, stop) ? 1 : 0;
        switch (m_Rule.colorMode) {
            case ::S_MAPRULE::COLOR_FIXED:
                r.color = int32_t(ColorRefToArgb(m_Rule.color));
                r.defaultColor = 0;
                break;
            case ::S_MAPRULE::COLOR_EXPRESSION:
                if (m_ColorExpression.compiled) {
                    if (auto c =
                            ReadColorText(QString::fromStdU16String(Text(m_ColorExpression, row, stop)), m_NamedColors))
                        r.color = int32_t(ColorRefToArgb(*c));
                } else {
                    r.flagged = 0;
                }
                // Reached even when the colour text could not be read: color then keeps its
                // initial value and the planet's default colour is still not used.
                r.defaultColor = 0;
                break;
            default:
                r.defaultColor = 1;
                break;
        }
    }
    return r;
}
