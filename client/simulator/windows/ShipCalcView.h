#pragma once
// The ship calculator as a view of one game: the form, the new type's name,
// the two order buttons (design; design and produce at the chosen planet),
// the planet list of the race, and the context menu (the race's
// technologies, clear, the gun optimisations, adding the design to a
// simulator side, clearing the simulator, docking). Other windows drop ship
// types, planets, races, groups and simulator groups on it. Orders go to the
// game through the document. It shows in its own window (beside the race's
// ship types and the groups, planets and races tables) or docked in the main
// window's calculator bar, following the active game. Over one of the three
// custom columns the menu edits that column's expression in the filter
// string editor; every calculator of the program then shows the new column
// (the expressions are kept in the calculator's window context). UI thread only.
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/script/GameKey.h"
#include "client/simulator/windows/ShipCalculatorForm.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameFormulas.h"
#include "client/widgets/WindowInterfaces.h"

class CInputHistory;
class CProfile;
class CGameParts;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class CShipCalcPlanetCombo;
class CGameDB;
struct S_GROUPINSIMULATOR;

class CShipCalcView : public QWidget, public IContextWindow {
    Q_OBJECT
public:
    static constexpr int kViewId = VIEWID::ShipCalculator;
    static constexpr int kDockedViewId = STRID::DockedShipCalculator;
    enum Command : int {
        CMD_DESIGN = 1046,
        CMD_DESIGN_PRODUCE = 1063,
        CMD_RACE_TECH = 256,
        CMD_EDIT_CUSTOM = 259,
        CMD_CLEAR = 272,
        CMD_DOCKED = 32811,
        CMD_CLEAR_SIMULATOR = 32975,
        CMD_GUNS_FOR_BOMBING = 32981,
        CMD_GUNS_AGAINST_DEFENCE = 33007,
        CMD_FIRST_SIDE = 6144,
        CMD_AUTO_SELECTION = 273,
        CMD_OWN_PLANETS = 32976,
        CMD_KEEP_TECH = 33021,
        CMD_TECH_GAINS = 32977,
    };

    // catalog: the calculator's column set and custom columns; it outlives the view.
    // display: the program's colours (null: the built-in ones); they outlive the view.
    explicit CShipCalcView(CTableCatalog& catalog, CGameParts* document = nullptr, QWidget* parent = nullptr,
                           const CDisplaySettings* display = nullptr);
    ~CShipCalcView() override;

    // The game the calculator reads and writes orders to (null: none); its data is read again.
    void SetDocument(CGameParts* document);
    CGameParts* Document() const { return m_document; }
    // Reads the game's shown turn again: the race's technologies (the first
    // time), planets and ship type names, and the game's options. After the
    // first reading and after every drop it then applies the game's selection:
    // the first selected planet becomes the working planet and, when it builds
    // ships (and was not dropped here), its ship type becomes the design with
    // its name and its race; the technologies are those of the planet's owner
    // or the ship type's race unless drops keep them (the first reading always
    // takes them).
    void Refresh();

    CShipCalculatorForm& Form() { return *m_form; }
    CShipCalcModel& Model() { return m_form->Model(); }
    QString DesignName() const;
    void SetDesignName(const QString& name);
    // The design templates the name list offers (the program's "types.dic"), read when the view refreshes.
    using DesignTemplates = std::function<std::map<std::u16string, S_SHIPTEMPLATE>()>;
    void SetDesignTemplates(DesignTemplates templates);
    // The template of that name chosen in the name list: the design fitted to
    // what the chosen planet builds in the template's turns, under the
    // template's name; false when there is no game or no such template, or
    // the planet cannot build its fixed parts (told in the calculator log).
    bool ChooseTemplate(const QString& name);
    // The planet the production order names and the figures are worked out for
    // (the race's planets, by number); false when it has none.
    bool SelectPlanet(int32_t number);
    QPushButton* OrderButton(bool produce) const { return produce ? m_produce : m_design; }

    // Drops: only the first element counts; an empty list is ignored.
    void DropShipType(const DROP::S_DROPSHIPTYPE& type);
    void DropPlanet(const DROP::S_DROPPLANET& planet);
    void DropRace(const DROP::S_DROPRACE& race);
    void DropGroup(const DROP::S_DROPGROUP& group);
    void DropSimulatorGroup(const S_GROUPINSIMULATOR& group);

    // The order of the button to the game; false when the button is disabled or there is no game.
    bool Order(bool produce);
    // The design into the side of the menu's position (a new side after the last).
    bool AddToSide(size_t position);
    void RunCommand(int command);
    void BuildMenu(QMenu& menu);
    // The program's settings: "AutoSelection" (the planet chosen on the map or in a
    // table becomes the calculator's) and "YourPlanetInDesigner" (only the race's
    // own planets are offered) under "Settings"; read again at every refresh.
    // Switched in one calculator, every open calculator of the program takes
    // the new value (own planets: its list is read and measured again).
    void SetProfile(CProfile* profile) { m_profile = profile; }
    // The application's input history the custom columns' filter editor lists and extends (null: none).
    void SetFilterHistory(CInputHistory* history) { m_filterHistory = history; }
    bool AutoSelection() const { return m_autoSelection; }
    bool OwnPlanetsOnly() const { return m_ownPlanetsOnly; }
    // Drops keep the calculator's technologies (the program keeps the choice for every calculator).
    void SetKeepTechnologies(bool keep) { m_keepTech = keep; }
    bool KeepTechnologies() const { return m_keepTech; }
    // Command 32977: the race's technologies with the rise its special sciences give this turn.
    bool AddTechnologyGains();
    // Whether the view's menu shows the calculator docked.
    void SetDocked(bool docked) { m_docked = docked; }

    // The custom column the menu was opened over (-1: none); the edit command works on it.
    int MenuCustomColumn() const { return m_menuCustom; }
    void SetMenuCustomColumn(int column) { m_menuCustom = column; }
    // The filter string editor on the column's expression, until it is
    // cancelled or gives one that compiles (an error is shown and the editor
    // opens again on the text).
    void EditCustomColumn(int column);
    // A new expression for the column: kept, stored in the calculator's
    // context and shown by every calculator; false (the old one kept, the
    // error in message) when it does not compile.
    bool SetCustomColumn(int column, const QString& text, QString* message = nullptr);
    // The custom columns' expressions from the calculator's context (defaults where it has none).
    void RestoreCustomColumns();
    // The custom columns live in the calculators' window context: a store handed over is read at once.
    void SetWindowContexts(CWindowContexts* contexts) override;
    void SaveToContext() override {}
    void RestoreFromContext() override { RestoreCustomColumns(); }

signals:
    // The simulator's sides changed (side: the side shown, -1 none).
    void simulatorChanged(int side);
    // The user asked for the docked calculator (or for its window).
    void dockToggled(bool docked);
    // The user switched keeping the technologies on drops.
    void keepTechnologiesToggled(bool keep);
    // A line for the calculator's log (ends with a line break).
    void calculatorLog(const QString& line);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The planet entry becomes the working planet.
    void ApplyPlanet(int index);
    void UpdateButtons();
    void Show();
    void TakeRaceTechnologies(bool always);
    // The race's technologies of the shown turn read again and taken (with
    // gains: what its special sciences add next turn); false without a game.
    bool ReadRaceTechnologies(float gains[4]);
    void ReadSettings();
    void FillTemplateNames();
    // Every other open calculator takes this one's two settings.
    void ShareSettings(bool ownPlanetsChanged);
    void ApplySelection(CGameDB& db);

    CGameParts* m_document = nullptr;
    S_GAMEKEY m_key;
    bool m_techTaken = false;
    bool m_keepTech = false;
    bool m_docked = false;
    bool m_autoSelection = false;
    bool m_ownPlanetsOnly = false;
    // The selection is applied at the next refresh (set at the start and by every drop).
    bool m_applyPending = true;
    bool m_firstLoad = true;
    // The working planet came with a drop: the selection's ship type does not replace the design.
    bool m_planetFromDrop = false;
    CProfile* m_profile = nullptr;
    CInputHistory* m_filterHistory = nullptr;
    int m_menuCustom = -1;
    std::set<QString> m_ownNames;
    struct S_PLANETENTRY {
        int32_t number = 0;
        QString name, owner;
        S_PLANETSTATE planet;
        S_STORAGELINK link;
    };
    std::vector<S_PLANETENTRY> m_planets;
    CShipCalculatorForm* m_form;
    DesignTemplates m_templates;
    QComboBox* m_name;
    CShipCalcPlanetCombo* m_planet;
    QPushButton* m_design;
    QPushButton* m_produce;
};
