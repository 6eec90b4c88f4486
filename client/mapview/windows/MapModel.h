#pragma once
// The display-rules panel: the map view's named rules made, named, edited,
// checked and deleted. Boxes, lists, the key and the colour change the
// current rule at once; the typed expressions reach it on Enter (apply),
// which compiles them and keeps each in its field's history when all compile.
// A right click picks the rule's fixed colour. The rules themselves live in
// the view; the panel only shows copies.
#include <array>

#include "client/mapview/MapRulesEditor.h"
#include "client/mapview/windows/MapToolsDlg.h"

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QPushButton;
class QToolButton;

namespace MapsMode {

class CMapModel : public CMapToolPanel {
    Q_OBJECT
public:
    explicit CMapModel(QWidget* parent);
    ~CMapModel() override;
    bool Create(CZELKView* view) override;
    // Enter applies the typed texts; the panel stays open.
    void OnOK() override { Apply(); }
    bool Apply();

    void NewRule();
    void DeleteRule();
    void SelectRule(const QString& name);
    void RenameRule(const QString& name);
    void SetUse(uint8_t flag, bool on);
    void SetRulesOn(bool on);
    void SetColourMode(int mode);
    void SetFlagName(const QString& name);
    void SetHotKey(int32_t hotKey);
    void PickColour();

    QComboBox* RuleList() const { return m_List; }
    QComboBox* Field(int field) const { return m_Fields[size_t(field)]; }
    QCheckBox* UseBox(uint8_t flag) const;
    QCheckBox* RulesOnBox() const { return m_On; }
    QComboBox* ColourModes() const { return m_ColourMode; }
    QComboBox* FlagNames() const { return m_Flag; }
    QPushButton* NewButton() const { return m_New; }
    QPushButton* DeleteButton() const { return m_Delete; }
    const CMapRulesEditor& Editor() const { return *m_Editor; }
    QColor PreviewColour() const { return m_PreviewColour; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowRule();
    void UpdateControls();
    void WakeRenderer();
    void EditField(int field);
    std::vector<std::u16string> ListOrder() const;

    std::unique_ptr<CMapRulesEditor> m_Editor;
    QComboBox* m_List = nullptr;
    QPushButton *m_New = nullptr, *m_Delete = nullptr;
    QCheckBox *m_On = nullptr, *m_UseText = nullptr, *m_UseShowIf = nullptr, *m_UseFlag = nullptr;
    QKeySequenceEdit* m_Key = nullptr;
    std::array<QComboBox*, CMapRulesEditor::FIELD_COUNT> m_Fields{};
    std::array<QToolButton*, CMapRulesEditor::FIELD_COUNT> m_EditButtons{};
    QComboBox* m_Flag = nullptr;
    QComboBox* m_ColourMode = nullptr;
    QWidget* m_Preview = nullptr;
    QColor m_PreviewColour;
    bool m_Showing = false;
};

}  // namespace MapsMode
