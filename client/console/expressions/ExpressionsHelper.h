#pragma once
// CExpressionsHelper: what the expression editors show beside the text - the
// objects of the table's kind in the current turn (planets, races, own ship
// types, sciences, fleets and groups, incoming groups, cargo routes and
// bombings), the fields of the picked object as the table
// would show them, the variables and functions an expression can use - and
// the evaluation of the text against the picked object's row. It copies the
// document's game key and selection when made, reopens the turn database for
// each operation under its lock, and writes nothing. User-interface thread.
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/script/CompiledExpression.h"
#include "client/script/GameKey.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameDBRecords.h"

class CGameParts;
class CTableCatalog;

class CExpressionsHelper {
public:
    enum EKind : int {
        KIND_NONE = 0,
        KIND_PLANET = 1,
        KIND_RACE = 2,
        KIND_SHIPTYPE = 3,
        KIND_SCIENCE = 4,
        KIND_GROUP = 5,
        KIND_FLEET = 6,
        KIND_INCOMING = 7,
        KIND_ROUTE = 8,
        KIND_BOMBING = 12,
    };
    struct S_FIELDROW {
        QString name;  // "{column}"
        QString value;
    };
    struct S_HELPROW {
        QString name;
        QString value;
        QString description;
    };

    // doc may be null: no objects, no fields, variables without the game's.
    // catalog: the table's column set the texts compile against; it outlives the helper.
    CExpressionsHelper(CTableCatalog& catalog, CGameParts* doc, int32_t viewId);
    virtual ~CExpressionsHelper() = default;

    static int ObjectKind(int32_t viewId);
    int Kind() const { return m_kind; }
    int32_t ViewId() const { return m_viewId; }
    CTableCatalog& Catalog() const { return m_catalog; }

    // The entries of the object list and the one to select (-1: none).
    std::vector<QString> FillObjectList(int& selected);
    // The user picked the entry (its place in the list and its text): the
    // next field list shows that object.
    void OnObjectChanged(int index, const QString& entry);
    // The field list; false when it stays as it was (no database, or a view
    // whose rows are not shown here).
    bool FillFieldList(std::vector<S_FIELDROW>& rows);
    // Game variables, system variables with their values, system functions.
    std::vector<S_HELPROW> FillHelpList();
    // The text's value on the current row; empty when it does not compile.
    // The token spans of a compiled text go to ShowTokens.
    QString EvaluateText(const QString& text);

protected:
    virtual void ShowTokens(const S_COMPILEDEXPRESSION& expression) {}

private:
    void Variables(VARIABLE_SCOPE& scope);

    CTableCatalog& m_catalog;
    CGameParts* m_doc;
    int32_t m_viewId;
    int m_kind;
    S_GAMEKEY m_key;
    std::vector<S_STORAGELINK> m_selection;
    S_STORAGELINK m_ownRace;
    std::u16string m_picked;
    // Groups by number; incoming groups and bombings by their place in the list.
    std::map<int32_t, S_STORAGELINK> m_groups;
    std::vector<S_STORAGELINK> m_entryLinks;
    // Routes by their place in the list: the walk's position at the planet, its spare the route kind.
    std::vector<S_STORAGEITERATOR> m_routes;
    S_STORAGEITERATOR m_pickedRoute;
    int32_t m_pickedGroup = -1;
    S_STORAGELINK m_pickedLink;
    CTableItem m_row;
};
