#pragma once
// CMapRuleEvaluator: one display rule compiled once against the planets
// table and evaluated for each planet's row into an S_MAPRULERESULT.
// Expressions that do not compile are left out and listed in Errors() with
// the field they belong to and the compiler's message; references to columns
// the planets table lacks are listed too (those expressions still run).
//
// Threads: build and evaluate on one thread (the renderer's); compiling reads
// the program's column sets under their own locks.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "client/foundation/StringIds.h"
#include "client/mapview/MapObject.h"
#include "client/mapview/MapRule.h"
#include "client/script/CompiledExpression.h"

class CEvent;
class CTableCatalog;
class CTableItem;

// A colour text: "#RRGGBB", "r,g,b" or a name of the dictionary of named
// colours. Empty when it reads as none of them.
std::optional<COLORREF> ReadColorText(const QString& text, const std::map<QString, COLORREF>& namedColors);

struct S_MAPRULEERROR {
    QString field;    // "Expression", "ShowIF", "ShowFlagIF", "ColorExpression", "Radius", ...
    QString message;  // the compiler's text
};

class CMapRuleEvaluator {
public:
    // The expressions compile against the table's columns in the catalog.
    CMapRuleEvaluator(CTableCatalog& catalog, const ::S_MAPRULE& rule, const std::map<QString, COLORREF>& namedColors,
                      int32_t tableId = STRID::PlanetsTable);

    const ::S_MAPRULE& Rule() const { return m_Rule; }
    const std::vector<S_MAPRULEERROR>& Errors() const { return m_Errors; }
    // One line per broken expression: "<field>: <message>".
    QStringList ErrorTexts() const;

    // What the rule gives for the row of one planet. stop (may be null) cuts
    // a long evaluation short; a run-time error gives the empty answer of its
    // expression.
    S_MAPRULERESULT Evaluate(CTableItem& row, CEvent* stop) const;

private:
    struct S_PART {
        S_COMPILEDEXPRESSION code;
        bool compiled = false;
    };
    void Compile(S_PART& part, const std::u16string& text, const char* field, bool wanted);
    std::u16string Text(const S_PART& part, CTableItem& row, CEvent* stop) const;
    bool Truth(const S_PART& part, CTableItem& row, CEvent* stop) const;

    CTableCatalog& m_Catalog;
    ::S_MAPRULE m_Rule;
    std::map<QString, COLORREF> m_NamedColors;
    int32_t m_TableId;
    S_PART m_Expression, m_ShowIf, m_ShowFlagIf, m_ColorExpression;
    S_PART m_Radius, m_RadiusColor, m_Radius2, m_RadiusColor2;
    std::vector<S_MAPRULEERROR> m_Errors;
    mutable VALUE_STACK m_Stack;
};
