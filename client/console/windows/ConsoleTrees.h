#pragma once
// The two trees of the console frame's left column. CConsoleFunctions lists
// the system functions, the system variables and the user's macros, and is
// where macros are created, renamed (by editing the label), emptied, deleted
// and opened in the editor. CConsoleObjects shows the script object model.
// User-interface thread; the function tree gathers its names on its worker.
#include "client/console/ConsoleObjectsModel.h"
#include "client/foundation/StringIds.h"
#include "client/script/statements/Macro.h"
#include "client/widgets/ExTreeView.h"

class CConsoleFunctions : public CExTreeView {
    Q_OBJECT
public:
    enum ECommand : int { ID_NEW_PROCEDURE = 32967, ID_NEW_FUNCTION = 32968, ID_EMPTY = 32969, ID_DELETE = 32970 };
    // String of the question before a macro is emptied or deleted.
    static constexpr int kQuestion = STRID::MacroConfirmQuestion;

    // macros: the program's macros, which outlive the tree; macroFolder: where new macros are made.
    // display: the program's fonts and colours (null: the built-in ones); they outlive the tree.
    CConsoleFunctions(MACRO_MAP& macros, const QString& macroFolder, QWidget* parent = nullptr,
                      const CDisplaySettings* display = nullptr);
    ~CConsoleFunctions() override;

    QTreeWidgetItem* FunctionsItem() const { return topLevelItem(0); }
    QTreeWidgetItem* VariablesItem() const { return topLevelItem(1); }
    QTreeWidgetItem* MacroItem() const { return topLevelItem(2); }
    QTreeWidgetItem* FindMacro(const QString& name) const;
    // The commands on the selected item (the context menu's entries).
    void OnCommand(int command);
    // The context menu for the item, or null where it does not open (outside "Macro").
    QMenu* MakeContextMenu(QTreeWidgetItem* item);

signals:
    void showMacro(const QString& name);
    void macroDeleted(const QString& name);

protected:
    int Rebuild() override;

private:
    void Fill(const std::vector<std::u16string>& functions, const std::vector<std::u16string>& variables,
              const std::vector<std::u16string>& macros);
    void OnItemChanged(QTreeWidgetItem* item);
    bool IsMacroItem(const QTreeWidgetItem* item) const;

    MACRO_MAP& m_macros;
    QString m_folder;
    bool m_filling = false;
};

class CConsoleObjects : public CExTreeView {
public:
    explicit CConsoleObjects(const S_SCRIPTOBJECTS& objects, QWidget* parent = nullptr,
                             const CDisplaySettings* display = nullptr);
};
