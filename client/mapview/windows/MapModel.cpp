/*
 * Keeps a set of widgets and the current display rule in step. Create makes the editor over the
 * view's rule block, builds the widgets, fills the list and calls ShowRule. After that a user
 * action calls one of the setters, which changes the rule or the block's switch, WakeRenderer
 * announces it, and ShowRule or UpdateControls brings the widgets back in line. Apply hands all
 * expression texts over together and reports whether they compiled. Create must run before the
 * setters, which use what it makes.
 */
#include "client/mapview/windows/MapModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "client/foundation/GlobalHotKeys.h"
#include "client/foundation/StringTable.h"
#include "client/foundation/Text.h"
#include "client/mapview/MapCommands.h"
#include "client/mapview/windows/MapPanelTexts.h"
#include "client/mapview/windows/ZELKView.h"
#include "client/records/MapFlags.h"
#include "client/widgets/ExDropDown.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace MapsMode {

namespace {
// A COLORREF keeps red in its lowest byte, so the channels are taken out one by one: 0x000000FF
// gives QColor(255, 0, 0). Read as a QRgb the same number would be blue.
QColor ColourOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The rule's flag drawn in the preview colour over the map's background.
class CFlagPreview : public QWidget {
public:
    CFlagPreview(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint)
        : QWidget(parent), m_Paint(std::move(paint)) {
        setFixedSize(48, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_Paint(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> m_Paint;
};
}  // namespace

CMapModel::CMapModel(QWidget* parent) : CMapToolPanel(parent) {}

// Keeps the field histories when the panel goes away; Create reads them back. m_Editor is null if
// Create never ran, and then there is nothing to save.
CMapModel::~CMapModel() {
    if (m_Editor)
        if (CProfile* profile = CProfile::App()) m_Editor->SaveHistories(*profile);
}

QCheckBox* CMapModel::UseBox(uint8_t flag) const {
    switch (flag) {
        case ::S_MAPRULE::FLAG_EXPRESSION:
            return m_UseText;
        case ::S_MAPRULE::FLAG_SHOWIF:
            return m_UseShowIf;
        case ::S_MAPRULE::FLAG_SHOWFLAG:
            return m_UseFlag;
        default:
            return nullptr;
    }
}

bool CMapModel::Create(CZELKView* view) {
    m_View = view;
    // The editor and its histories come before the widgets, because the field loop fills each
    // combo box from History.
    m_Editor = std::make_unique<CMapRulesEditor>(view->Renderer().Catalog(), view->Renderer().RuleBlock());
    if (const CProfile* profile = CProfile::App()) m_Editor->LoadHistories(*profile);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    int row = 0;
    // The rule list (editable: its text renames the current rule), new and delete.
    grid->addWidget(new QLabel(CStringTable::Get(MAPPANELTEXT::RULE_NAME), this), row, 0);
    m_List = new QComboBox(this);
    m_List->setEditable(true);
    m_List->setInsertPolicy(QComboBox::NoInsert);
    m_List->setMinimumWidth(200);
    grid->addWidget(m_List, row, 1);
    auto* buttons = new QHBoxLayout;
    m_New = new QPushButton(CStringTable::Get(MAPPANELTEXT::RULE_NEW), this);
    m_Delete = new QPushButton(CStringTable::Get(MAPPANELTEXT::RULE_DELETE), this);
    for (QPushButton* b : {m_New, m_Delete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row++, 2);
    m_On = new QCheckBox(CStringTable::Get(MAPPANELTEXT::RULE_ON), this);
    grid->addWidget(m_On, row, 1);
    m_Key = new QKeySequenceEdit(this);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(CStringTable::Get(MAPPANELTEXT::RULE_KEY), this));
    keyRow->addWidget(m_Key);
    grid->addLayout(keyRow, row++, 2);

    // The eight expression fields, each with its history and an editor button.
    m_UseText = new QCheckBox(this);
    m_UseShowIf = new QCheckBox(this);
    m_UseFlag = new QCheckBox(this);
    for (int field = 0; field < CMapRulesEditor::FIELD_COUNT; ++field) {
        // The editor's button and the button that empties the field sit inside the box.
        auto* combo = new CExDropDown(2, field, this);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(m_Editor->History(field));
        // Filling an empty combo box makes its first item current; -1 undoes that, so old history
        // is not shown as a rule's text.
        combo->setCurrentIndex(-1);
        combo->setMinimumWidth(200);
        combo->setObjectName(QString::fromLatin1(CMapRulesEditor::HistoryKey(field)));
        QToolButton* edit = combo->Button(0);
        m_Fields[size_t(field)] = combo;
        m_EditButtons[size_t(field)] = edit;
        connect(combo, &CExDropDown::editRequested, this, [this](int id) { EditField(id); });
        // Enter in a field applies (the combo box keeps the key to itself).
        connect(combo->lineEdit(), &QLineEdit::returnPressed, this, &CMapModel::Apply);
        // Choosing a text of the history changes the rule at once.
        connect(combo, &QComboBox::activated, this, [this, field](int) {
            const QString text = m_Fields[size_t(field)]->currentText();
            m_Editor->Change([&](::S_MAPRULE& r) {
                // The table must stay in the order of the editor's field numbers, because field is
                // its index: 3 writes colorExpression. ShowRule reads with the same order.
                std::u16string* texts[] = {&r.expression, &r.showIf,  &r.showFlagIf,  &r.colorExpression,
                                           &r.radius,     &r.radius2, &r.radiusColor, &r.radiusColor2};
                *texts[field] = text.toStdU16String();
            });
            WakeRenderer();
        });
        auto* label = new QLabel(CStringTable::Get(MAPPANELTEXT::RULE_FIELD_FIRST + field), this);
        QCheckBox* use = field == CMapRulesEditor::EXPRESSION     ? m_UseText
                         : field == CMapRulesEditor::SHOW_IF      ? m_UseShowIf
                         : field == CMapRulesEditor::SHOW_FLAG_IF ? m_UseFlag
                                                                  : nullptr;
        if (use) {
            auto* both = new QHBoxLayout;
            both->addWidget(use);
            both->addWidget(label);
            grid->addLayout(both, row, 0);
        } else {
            grid->addWidget(label, row, 0);
        }
        grid->addWidget(combo, row++, 1);
        if (field == CMapRulesEditor::SHOW_FLAG_IF) {
            // The flag, its colour mode and the preview follow the flag's condition.
            grid->addWidget(new QLabel(CStringTable::Get(MAPPANELTEXT::RULE_FLAG), this), row, 0);
            m_Flag = new QComboBox(this);
            m_Flag->setEditable(false);
            m_Flag->addItems(view->Canvas().FlagNames());
            grid->addWidget(m_Flag, row, 1);
            m_Preview = new CFlagPreview(this, [this](QPainter& p, const QRect& r) {
                p.fillRect(r, m_View ? m_View->Canvas().BackgroundColour() : QColor(Qt::black));
                if (!m_View) return;
                const FlagShape flag = m_View->Canvas().FlagShapeOf(m_Flag->currentText());
                if (flag.points.empty()) return;
                // The margin on each side is a fifth of the width and a sixth of the height. In
                // the 48 by 32 preview that is 9 and 5 pixels, leaving 30 by 22.
                const QRect box = r.adjusted(r.width() / 5, r.height() / 6, -r.width() / 5, -r.height() / 6);
                QPolygon polygon(int(flag.points.size()));
                // Left plus width is the edge past the last pixel, here 39, where QRect::right()
                // would give 38; the bottom edge, 27, is found the same way.
                PlaceFlagPoints(flag, polygon.data(), flag.points.size(), box.left(), box.top(),
                                box.left() + box.width(), box.top() + box.height());
                p.setPen(QPen(m_PreviewColour, 1));
                p.setBrush(m_PreviewColour);
                p.drawPolygon(polygon);
            });
            grid->addWidget(m_Preview, row++, 2, Qt::AlignLeft);
            grid->addWidget(new QLabel(CStringTable::Get(MAPPANELTEXT::RULE_COLOUR_MODE), this), row, 0);
            m_ColourMode = new QComboBox(this);
            for (int i = 0; i < 3; ++i) m_ColourMode->addItem(CStringTable::Get(MAPPANELTEXT::RULE_COLOUR_OWN + i));
            grid->addWidget(m_ColourMode, row++, 1);
        }
    }
    auto* apply = new QPushButton(CStringTable::Get(MAPPANELTEXT::RULE_APPLY), this);
    apply->setAutoDefault(false);
    grid->addWidget(apply, row, 2);

    connect(m_New, &QPushButton::clicked, this, &CMapModel::NewRule);
    connect(m_Delete, &QPushButton::clicked, this, &CMapModel::DeleteRule);
    connect(apply, &QPushButton::clicked, this, &CMapModel::Apply);
    // The activated and clicked signals come from user actions, not from setCurrentIndex or
    // setChecked. ShowRule can therefore fill the widgets without writing the values back into the
    // rule.
    connect(m_List, &QComboBox::activated, this, [this](int index) { SelectRule(m_List->itemText(index)); });
    // editingFinished comes on Enter and also when the field loses the focus, so RenameRule must
    // cope with an unchanged name.
    connect(m_List->lineEdit(), &QLineEdit::editingFinished, this, [this] { RenameRule(m_List->currentText()); });
    connect(m_On, &QCheckBox::clicked, this, &CMapModel::SetRulesOn);
    connect(m_UseText, &QCheckBox::clicked, this, [this](bool on) { SetUse(::S_MAPRULE::FLAG_EXPRESSION, on); });
    connect(m_UseShowIf, &QCheckBox::clicked, this, [this](bool on) { SetUse(::S_MAPRULE::FLAG_SHOWIF, on); });
    connect(m_UseFlag, &QCheckBox::clicked, this, [this](bool on) { SetUse(::S_MAPRULE::FLAG_SHOWFLAG, on); });
    connect(m_ColourMode, &QComboBox::activated, this, &CMapModel::SetColourMode);
    connect(m_Flag, &QComboBox::activated, this, [this](int i) { SetFlagName(m_Flag->itemText(i)); });
    connect(m_Key, &QKeySequenceEdit::editingFinished, this, [this] {
        const QKeySequence seq = m_Key->keySequence();
        if (seq.isEmpty()) {
            SetHotKey(0);
            return;
        }
        // Only the first key press of a sequence is kept; the stored value has room for one key
        // and its modifiers.
        const QKeyCombination combo = seq[0];
        uint32_t flags = 0;
        if (combo.keyboardModifiers() & Qt::ShiftModifier) flags |= HOTKEYF_SHIFT;
        if (combo.keyboardModifiers() & Qt::ControlModifier) flags |= HOTKEYF_CONTROL;
        if (combo.keyboardModifiers() & Qt::AltModifier) flags |= HOTKEYF_ALT;
        if (combo.keyboardModifiers() & Qt::MetaModifier) flags |= HOTKEYF_EXT;
        // The low byte holds the virtual key, the next byte the HOTKEYF flags. Ctrl+Shift+A has
        // flags 3 and key 0x41, packed as 0x0341.
        SetHotKey(int32_t((flags << 8) | (QtKeyToVirtualKey(combo.key()) & 0xFF)));
    });

    // The rules in name order; the current one chosen.
    const MAPRULEMAP rules = view->Renderer().RuleBlock().Rules();
    for (const auto& [name, rule] : rules) m_List->addItem(WStringToCString(name));
    const QString current = WStringToCString(view->Renderer().RuleBlock().CurrentName());
    m_List->setCurrentIndex(current.isEmpty() ? -1 : m_List->findText(current, Qt::MatchFixedString));
    ShowRule();
    adjustSize();
    return true;
}

// Gives the names as they stand on screen. Rules made since the panel opened are at the end, so
// the order need not be sorted.
std::vector<std::u16string> CMapModel::ListOrder() const {
    std::vector<std::u16string> names;
    for (int i = 0; i < m_List->count(); ++i) names.push_back(m_List->itemText(i).toStdU16String());
    return names;
}

void CMapModel::WakeRenderer() {
    if (m_View) m_View->Panels().RulesChanged();
}

// Copies the current rule into the widgets. The expression fields are overwritten too, so text
// typed but not yet applied is replaced. Without a chosen list entry they are left empty.
void CMapModel::ShowRule() {
    // RenameRule returns at once while this is set, so filling the widgets cannot rename a rule.
    m_Showing = true;
    const ::S_MAPRULE rule = m_Editor->Current();
    const bool has = m_List->currentIndex() >= 0;
    m_On->setChecked(m_View->Renderer().RuleBlock().IsOn());
    m_UseText->setChecked(rule.flags & ::S_MAPRULE::FLAG_EXPRESSION);
    m_UseShowIf->setChecked(rule.flags & ::S_MAPRULE::FLAG_SHOWIF);
    m_UseFlag->setChecked(rule.flags & ::S_MAPRULE::FLAG_SHOWFLAG);
    const int vk = rule.hotKey & 0xFF, flags = (rule.hotKey >> 8) & 0xFF;
    Qt::KeyboardModifiers m;
    if (flags & HOTKEYF_SHIFT) m |= Qt::ShiftModifier;
    if (flags & HOTKEYF_CONTROL) m |= Qt::ControlModifier;
    if (flags & HOTKEYF_ALT) m |= Qt::AltModifier;
    if (flags & HOTKEYF_EXT) m |= Qt::MetaModifier;
    // Reverses the packing done in Create: 0x0341 gives key 0x41 with Shift and Ctrl. A key of 0
    // means no hot key, whatever the flags say.
    m_Key->setKeySequence(vk ? QKeySequence(QKeyCombination(m, Qt::Key(VirtualKeyToQtKey(uint32_t(vk)))))
                             : QKeySequence());
    const std::u16string* texts[] = {&rule.expression, &rule.showIf,  &rule.showFlagIf,  &rule.colorExpression,
                                     &rule.radius,     &rule.radius2, &rule.radiusColor, &rule.radiusColor2};
    for (int field = 0; field < CMapRulesEditor::FIELD_COUNT; ++field) {
        QComboBox* combo = m_Fields[size_t(field)];
        const QString text = has ? WStringToCString(*texts[field]) : QString();
        // The index is set first because -1 clears the text, and because the match ignores case:
        // an entry differing only in case would otherwise replace the rule's own spelling.
        combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
        combo->setEditText(text);
    }
    m_ColourMode->setCurrentIndex(std::clamp(int(rule.colorMode), 0, 2));
    // In the other modes the preview falls back to the map's default flag colour.
    m_PreviewColour =
        rule.colorMode == ::S_MAPRULE::COLOR_FIXED ? ColourOf(rule.color) : m_View->Canvas().DefaultFlagColour();
    m_Flag->setCurrentIndex(rule.flagName.empty() ? -1 : m_Flag->findText(WStringToCString(rule.flagName)));
    // A flag the map does not list is added as an extra entry, so the rule's flag name stays
    // visible.
    if (!rule.flagName.empty() && m_Flag->currentIndex() < 0) {
        m_Flag->addItem(WStringToCString(rule.flagName));
        m_Flag->setCurrentIndex(m_Flag->count() - 1);
    }
    m_Preview->update();
    m_Showing = false;
    UpdateControls();
}

// Reads the boxes and the colour mode from the widgets, so they must be set before the call. The
// first loop depends only on a rule being chosen; the lines after it narrow that and must stay
// below it. The radius fields have no box and follow the rule alone.
void CMapModel::UpdateControls() {
    const bool has = m_List->currentIndex() >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_List, m_On, m_Key, m_Delete, m_UseText, m_UseShowIf, m_UseFlag,
                                                      m_Flag, m_ColourMode})
        w->setEnabled(has);
    for (int field = 0; field < CMapRulesEditor::FIELD_COUNT; ++field) {
        bool on = has;
        if (field == CMapRulesEditor::EXPRESSION) on = has && m_UseText->isChecked();
        if (field == CMapRulesEditor::SHOW_IF) on = has && m_UseShowIf->isChecked();
        if (field == CMapRulesEditor::SHOW_FLAG_IF) on = has && m_UseFlag->isChecked();
        if (field == CMapRulesEditor::COLOR_EXPRESSION)
            on = has && m_UseFlag->isChecked() && m_ColourMode->currentIndex() == 2;
        m_Fields[size_t(field)]->setEnabled(on);
        m_EditButtons[size_t(field)]->setEnabled(on);
    }
    m_Flag->setEnabled(has && m_UseFlag->isChecked());
    m_ColourMode->setEnabled(has && m_UseFlag->isChecked());
    // The list stays usable while empty so that a name can be typed after a new rule.
    m_List->setEnabled(true);
}

// The editor chooses the name. The new entry goes to the end of the list and gets the focus, so a
// name typed next goes through RenameRule.
void CMapModel::NewRule() {
    const QString name = WStringToCString(m_Editor->NewRule());
    WakeRenderer();
    m_List->addItem(name);
    m_List->setCurrentIndex(m_List->count() - 1);
    ShowRule();
    m_List->setFocus();
}

void CMapModel::DeleteRule() {
    const int index = m_List->currentIndex();
    if (index < 0) return;
    // The names are passed in screen order while the deleted one is still among them. The answer
    // is the rule to choose next; empty means none.
    const std::u16string next = m_Editor->Delete(m_List->itemText(index).toStdU16String(), ListOrder());
    m_List->removeItem(index);
    m_List->setCurrentIndex(next.empty() ? -1 : m_List->findText(WStringToCString(next), Qt::MatchFixedString));
    WakeRenderer();
    ShowRule();
}

// The editor's selection must change before ShowRule, which reads the editor's current rule.
void CMapModel::SelectRule(const QString& name) {
    if (name.isEmpty()) return;
    m_Editor->Select(name.toStdU16String());
    m_List->setCurrentIndex(m_List->findText(name, Qt::MatchFixedString));
    ShowRule();
    // The choice shows at the view's next rule pass; a new picture is asked for at once.
    WakeRenderer();
}

// Does nothing while the widgets are being filled, without a chosen rule or for an unchanged name.
// A refused name brings a message and the old text back.
void CMapModel::RenameRule(const QString& name) {
    const int index = m_List->currentIndex();
    if (m_Showing || index < 0 || name == m_List->itemText(index)) return;
    if (!m_Editor->Rename(name.toStdU16String())) {
        QMessageBox::information(this, QString(), CStringTable::Format(MAPPANELTEXT::RULE_NAME_TAKEN, {name}));
        m_List->setEditText(m_List->itemText(index));
        return;
    }
    // The name is taken from the rule block, not from the typed text, so the list shows what is
    // really stored.
    m_List->setItemText(index, WStringToCString(m_View->Renderer().RuleBlock().CurrentName()));
    m_List->setEditText(m_List->itemText(index));
    WakeRenderer();
}

// Changes one bit and leaves the others: with flags 5, clearing 4 leaves 1. UpdateControls is
// enough here, and text typed in the fields survives it.
void CMapModel::SetUse(uint8_t flag, bool on) {
    m_Editor->Change([&](::S_MAPRULE& r) { r.flags = on ? (r.flags | flag) : (r.flags & ~flag); });
    WakeRenderer();
    UpdateControls();
}

// The switch belongs to the whole rule block, not to one rule, so it does not go through the
// editor.
void CMapModel::SetRulesOn(bool on) {
    m_View->Renderer().RuleBlock().SetOn(on);
    WakeRenderer();
}

// ShowRule is needed because the mode decides the preview colour and whether the colour expression
// can be edited.
void CMapModel::SetColourMode(int mode) {
    m_Editor->Change([&](::S_MAPRULE& r) { r.colorMode = std::clamp(mode, 0, 2); });
    WakeRenderer();
    ShowRule();
}

void CMapModel::SetFlagName(const QString& name) {
    m_Editor->Change([&](::S_MAPRULE& r) { r.flagName = name.toStdU16String(); });
    m_Preview->update();
    WakeRenderer();
    ShowRule();
}

void CMapModel::SetHotKey(int32_t hotKey) {
    m_Editor->Change([&](::S_MAPRULE& r) { r.hotKey = hotKey; });
    WakeRenderer();
}

// Returns false when there is neither a chosen rule nor a typed name, or when a text does not
// compile; true once the histories have been refreshed.
bool CMapModel::Apply() {
    std::array<QString, CMapRulesEditor::FIELD_COUNT> texts;
    for (int field = 0; field < CMapRulesEditor::FIELD_COUNT; ++field)
        texts[size_t(field)] = m_Fields[size_t(field)]->currentText();
    const QString listText = m_List->currentText();
    QString error;
    if (m_List->currentIndex() < 0 && listText.isEmpty()) return false;
    const bool compiled = m_Editor->Apply(texts, listText.toStdU16String(), &error);
    const int index = m_List->currentIndex();
    const QString current = WStringToCString(m_View->Renderer().RuleBlock().CurrentName());
    // The editor was given the list's text as well, so the current name may be new even if
    // compiling failed; the entry is brought in line before the result is looked at.
    if (index >= 0 && m_List->itemText(index) != current) m_List->setItemText(index, current);
    if (!compiled) {
        // The texts stay in the rule; nothing else changes until they compile.
        if (m_View) emit m_View->statusText(CStringTable::Format(MAPPANELTEXT::RULE_NOT_COMPILED, {error}));
        return false;
    }
    for (int field = 0; field < CMapRulesEditor::FIELD_COUNT; ++field) {
        QComboBox* combo = m_Fields[size_t(field)];
        const QString text = texts[size_t(field)];
        // The history may have changed, so the list is rebuilt. clear() also empties the edit
        // line, which is why the text was copied beforehand and is put back last.
        combo->clear();
        combo->addItems(m_Editor->History(field));
        combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString));
        combo->setEditText(text);
    }
    focusNextChild();
    WakeRenderer();
    return true;
}

void CMapModel::EditField(int field) {
    if (!m_View) return;
    const bool colour = field == CMapRulesEditor::COLOR_EXPRESSION || field == CMapRulesEditor::RADIUS_COLOR ||
                        field == CMapRulesEditor::RADIUS_COLOR2;
    const auto edited = m_View->Panels().EditRuleText(m_Fields[size_t(field)]->currentText(), colour, this);
    // No result means that the user cancelled or that no editor is available; only the second
    // brings a message.
    if (!edited) {
        if (!m_View->Panels().HasRuleTextEditors())
            QMessageBox::information(this, QString(), CStringTable::Get(MAPPANELTEXT::NOT_IMPLEMENTED));
        return;
    }
    m_Fields[size_t(field)]->setEditText(*edited);
    Apply();
}

// Starts from the rule's colour, or from the preview colour without a rule. The choice is stored
// only for a current rule, together with the fixed mode that makes the colour count.
void CMapModel::PickColour() {
    ::S_MAPRULE rule = m_Editor->Current();
    const bool has = !m_View->Renderer().RuleBlock().CurrentName().empty();
    const QColor start = has ? ColourOf(rule.color) : m_PreviewColour;
    COLORREF chosen = RGB(start.red(), start.green(), start.blue());
    if (ChooseColorWithCustomColors(chosen, this) && has) {
        m_Editor->Change([&](::S_MAPRULE& r) {
            r.color = chosen;
            r.colorMode = ::S_MAPRULE::COLOR_FIXED;
        });
        ShowRule();
    }
}

// Right presses on the preview and the labels arrive here too, because those widgets ignore them
// and Qt passes them on to the parent.
void CMapModel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        PickColour();
        return;
    }
    CMapToolPanel::mousePressEvent(e);
}

}  // namespace MapsMode
