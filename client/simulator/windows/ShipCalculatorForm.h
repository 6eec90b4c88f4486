#pragma once
// The ship calculator's form: a thin window over CShipCalcModel. Every edit
// that loses the focus (or Enter) reads the form into the model, applies the
// limits of the field, takes the values into the records and computes the
// figures again; the form then shows the model's values, the mode captions
// with their signs and the three custom columns. In a target mode the edit
// solves the design for the target instead. The design's blocks, the load
// and the seven results have spins that step by the calculator's rules;
// typing into a result chooses its target mode. User-interface thread.
#include <QWidget>
#include <map>

#include "client/simulator/shipcalc/ShipCalcModel.h"

class CDisplaySettings;
class QAbstractSpinBox;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CShipCalculatorForm : public QWidget {
    Q_OBJECT
public:
    // Control ids of the fields, as the calculator's commands name them.
    enum Field {
        IDC_DRIVE = 1204,
        IDC_GUNS = 1205,
        IDC_WEAPONS = 1206,
        IDC_SHIELDS = 1018,
        IDC_CARGO = 1019,
        IDC_LOAD = 1061,
        IDC_TECH_DRIVE = 1248,
        IDC_TECH_CARGO = 1249,
        IDC_TECH_WEAPONS = 1250,
        IDC_TECH_SHIELDS = 1251,
        IDC_SPEED = 1025,
        IDC_LOADED_SPEED = 1030,
        IDC_ATTACK = 1031,
        IDC_BOMBING = 1032,
        IDC_DEFENCE = 1043,
        IDC_MASS = 1040,
        IDC_CAPACITY = 1225,
        IDC_POPULATION = 1051,
        IDC_INDUSTRY = 1052,
        IDC_PRODUCTION = 1053,
        IDC_MATERIALS = 1054,
        IDC_RESOURCES = 1059,
        IDC_REDUCTION = 1087
    };

    // catalog: the calculator's column set; it outlives the form.
    // display: the program's colours of the design's picture (null: the built-in ones); they outlive the form.
    explicit CShipCalculatorForm(CTableCatalog& catalog, QWidget* parent = nullptr,
                                 const CDisplaySettings* display = nullptr);

    CShipCalcModel& Model() { return m_model; }
    // Computes the figures from the records and shows them.
    void Refresh();
    // The same as the focus leaving that field.
    void FieldLeft(int field);
    QDoubleSpinBox* FloatField(int field) const;
    QSpinBox* GunsField() const { return m_guns; }
    QString ValueText(int field) const;
    QString CustomText(int column) const;
    QLabel* CustomLabel(int column) const { return m_custom[column]; }
    // The custom column shown at the point (global coordinates); -1 when none.
    int CustomColumnAt(const QPoint& global) const;
    QString ModeCaption(int mode) const;
    // The design drawn from its blocks, its technologies and load (control 1379).
    QWidget* Picture() const { return m_picture; }
    // One click of a field's spin with the keys held: the field's step rule,
    // or with Shift and Control the search for the limit of the planet's
    // build time; a result field's click also chooses its target mode. The
    // design is then solved as after an edit of the field.
    void SpinClicked(int field, int direction, Qt::KeyboardModifiers modifiers);
    // The form read and the template fitted to what the working planet builds
    // in its turns, then solved for the target of the mode; false (nothing
    // changed) when the planet cannot build the template's fixed parts.
    bool ApplyTemplate(const S_SHIPTEMPLATE& tpl);

signals:
    // The figures were computed again (after an edit, a solve or a refresh).
    void changed();

private:
    QDoubleSpinBox* AddFloat(int field, double minimum = 0);
    QLineEdit* AddShown();
    void ReadForm();
    void WriteForm();
    void WriteModeAndLocks();
    void UpdateLockState();
    void SetFieldValue(int field, double value);
    // Typing into a result field (spinField: its SHIPCALC::ESpinField) chooses its mode or lock.
    void ResultTyped(int spinField);

    CShipCalcModel m_model;
    std::map<int, QDoubleSpinBox*> m_floats;
    QSpinBox* m_guns = nullptr;
    QButtonGroup* m_modes = nullptr;
    QRadioButton* m_modeButtons[8] = {};
    QCheckBox* m_attackLock = nullptr;
    QCheckBox* m_defenceLock = nullptr;
    QCheckBox* m_cargoLock = nullptr;
    QLineEdit* m_size = nullptr;
    QLineEdit* m_thresholds[5] = {};
    QLineEdit* m_producible = nullptr;
    QLineEdit* m_shipsPerTurn = nullptr;
    QLineEdit* m_turnsPerShip = nullptr;
    QLabel* m_custom[CShipCalcModel::kCustomColumns] = {};
    QWidget* m_picture = nullptr;
};
