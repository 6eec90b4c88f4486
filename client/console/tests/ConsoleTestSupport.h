/*
 * Stands in for the game behind a console and keeps its data in memory. Tests add rows with
 * AddPlanet; RunQuery then filters them with the compiled condition of a select, and
 * SimulatorRunDone notes each finished run under a mutex. The column texts and the console's
 * messages go into CStringTable, which the fakes of a test share through static calls. CTestMacros
 * fills a macro map of its own, which a test passes by reference to the code that runs macros.
 */
#pragma once
// A game for the console tests: a small planets table that the select
// command queries, shared variables, and a record of simulator results. Plus
// the string texts the console prints and helpers for macros in a temporary
// folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "client/console/ConsoleGame.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/tests/CoreTestApp.h"
#include "client/script/QueryParser.h"
#include "client/script/TableCatalog.h"
#include "client/script/TableItem.h"
#include "client/script/statements/CommonVariables.h"
#include "client/script/statements/Macro.h"

// Turns UTF-16 into UTF-8, so that texts can be compared with plain literals and gtest prints them
// readably.
inline std::string N(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

class CFakeConsoleGame : public IConsoleGame {
public:
    static constexpr int32_t kPlanets = 9301;

    CFakeConsoleGame() {
        CStringTable::Set(9311, QStringLiteral("Name"));
        CStringTable::Set(9312, QStringLiteral("Size"));
        CStringTable::Set(9313, QStringLiteral("Owner"));
        CTableHeader header;
        // Column i takes the text id 9311 + i, so columns 0, 1 and 2 are Name, Size and Owner.
        // AddPlanet must fill its cells in this same order.
        for (int i = 0; i < 3; ++i) header.SetColumn(i, S_BUILTINCOLUMN{9311 + i, 0, 0, 0, 0, 0, 40});
        tables.SetHeader(kPlanets, header);
        {
            // The name map is changed only under its lock; the inner block lets go of it as soon
            // as the name is in.
            CObjectLock lock(&tables.names);
            tables.names.Value()[u"planets"] = kPlanets;
        }
    }
    // Rows of (name, size, owner).
    void AddPlanet(const std::u16string& name, float size, const std::u16string& owner) {
        CTableItem row;
        row.GetCell(0).SetText(name);
        row.GetCell(1).SetFloat(size);
        row.GetCell(2).SetText(owner);
        m_rows.push_back(std::move(row));
    }

    void FillScriptContext(VARIABLE_SCOPE& scope) override {
        // The scope gets a pointer to the game's own member, so the game must outlive the use of
        // the scope.
        scope[u"common"] = S_VARIABLE(static_cast<IBasicAccess*>(&common));
        scope[u"racename"] = S_VARIABLE(std::u16string(u"Zorg"));
        scope[u"motto"] = S_VARIABLE(std::u16string(u"hello"));
    }
    // False means the query was refused: the refuse flag is set or the table is not kPlanets. A
    // condition that matches no row still gives true, with nothing added to the list.
    bool RunQuery(int32_t tableId, const S_COMPILEDEXPRESSION* condition, AUTO::CSmartPtr<CItemsList> list) override {
        if (refuse || tableId != kPlanets) return false;
        for (CTableItem& row : m_rows) {
            // A fresh stack for each row keeps one evaluation's leftovers out of the next. Without
            // a condition the row is taken unevaluated.
            VALUE_STACK stack;
            if (!condition || condition->IsTrue(stack, &row, tableId, nullptr, nullptr)) list->AddRow(row);
        }
        return true;
    }
    void SimulatorRunDone(const CSimulatorsOptimizationContext& context, bool restart) override {
        // Both vectors grow under one lock, so entry i of results and of sidesSeen belong to the
        // same run.
        std::lock_guard lock(mutex);
        results.push_back(restart);
        sidesSeen.push_back(context.sides.size());
    }

    std::vector<bool> Results() {
        // The copy is made while the lock is held, so the caller can compare it without locking.
        std::lock_guard lock(mutex);
        return results;
    }

    // The table catalog the consoles of a test are handed: the planets table.
    CTableCatalog tables;
    CCommonVariables common;
    bool refuse = false;
    std::mutex mutex;
    std::vector<bool> results;
    std::vector<size_t> sidesSeen;

private:
    std::vector<CTableItem> m_rows;
};

// The console's texts with visible placeholders.
inline void SetConsoleTexts() {
    const std::vector<std::pair<int, const char*>> texts{
        {40233, "Unknown command or procedure %s"},
        {40234, "Usage: screen <columns>x<rows>"},
        {40235, "%d item(s) selected"},
        {40074, "Refused"},
        {40319, "%d item(s) saved as %s"},
        {40439, "Usage: common print|clear [name]"},
        {40443, "Usage: savelist <name>"},
        {40440, "Usage: getlist <name>"},
        {40445, "%d item(s) kept as %s"},
        {40441, "%d item(s) taken from %s"},
        {40442, "No list %s"},
        {40444, "Nothing selected"},
        {40447, "%s not selected"},
        {40303, "shows this help"},
        {40304, "clears the screen"},
        {40305, "sets the screen size"},
        {40306, "shows the value of an expression"},
        {40307, "adds up an expression over the selection"},
        {40314, "selects rows"},
        {40320, "ends the selection"},
        {40435, "shows or clears shared variables"},
        {40436, "shows the selection"},
        {40437, "keeps the selection under a name"},
        {40438, "takes a kept list"},
        {40308, "Macro"},
        {STRID::QueryNoFrom, "No from"},
        {STRID::QueryNoTable, "No table %s"},
        {STRID::QueryBadWord, "Bad word"},
        {STRID::QueryNoColumn, "No column %s in %s"},
    };
    // The placeholders stay in the stored text: 40235 with two rows selected appears as "2 item(s)
    // selected".
    for (const auto& [id, text] : texts) CStringTable::Set(id, QString::fromUtf8(text));
}

// Macros of a test, kept in a temporary folder and in the macro map the test hands the code.
class CTestMacros {
public:
    void Add(const std::u16string& name, const std::u16string& text) {
        S_MACRO macro;
        macro.m_name = name;
        macro.m_text = text;
        // Only the path is put together, such as up.mcr in the folder for a macro named up; no
        // file is written here.
        macro.m_path =
            (m_dir.path() + u'/' + QString::fromStdU16String(name) + QStringLiteral(".mcr")).toStdU16String();
        CObjectLock lock(&m_macros);
        // The map is indexed by S_MACRO::Key, not by the plain name, so a second macro with an
        // equal key replaces the first.
        m_macros.Value()[S_MACRO::Key(name)] = macro;
    }
    QString Folder() const { return m_dir.path(); }
    MACRO_MAP& Map() { return m_macros; }

private:
    // The folder is removed with this object, so paths from Folder() are good only while it lives.
    QTemporaryDir m_dir;
    MACRO_MAP m_macros;
};
