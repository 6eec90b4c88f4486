#pragma once
// CExDropDown: the editable combo box in which the user types or picks a
// filter or rule expression, with one or two small buttons between the text
// and the arrow: the first asks the dialog to open the expression editor
// (editRequested with the control id, once the click has ended), the second empties
// the box (no item selected, empty text; the combo box reports the change of
// selection as usual). A button acts only when the mouse is released over it.
// User-interface thread only.
#include <QComboBox>
#include <QToolButton>
#include <vector>

class CExDropDown : public QComboBox {
    Q_OBJECT
public:
    CExDropDown(int buttonCount, int controlId, QWidget* parent = nullptr);

    int ControlId() const { return m_controlId; }
    QToolButton* Button(int i) const { return m_buttons.at(size_t(i)); }
    int ButtonCount() const { return int(m_buttons.size()); }

signals:
    // The expression editor for this box's text (queued: the editor's modal
    // loop never runs inside the button's click).
    void editRequested(int controlId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Act(int button);
    void LayOut();
    int m_controlId;
    std::vector<QToolButton*> m_buttons;
};
