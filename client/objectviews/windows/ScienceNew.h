#pragma once
// CScienceNew: the modal dialog that composes a new science over CScienceMix:
// a name (OK only for a name the race has not used, exact comparison) and
// four proportions, each with an edit field, a slider (a larger proportion
// stands higher) and a lock. Moving one spreads the rest over the unlocked
// others. After OK, OrderLine() holds the "H" line. UI thread only.
#include <QDialog>

#include "client/objectviews/windows/SciencesTable.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSlider;

class CScienceNew : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 188;
    explicit CScienceNew(const std::vector<DROP::S_DROPSCIENCE>& existing, QWidget* parent = nullptr);

    QLineEdit* Name() const { return m_name; }
    QLineEdit* Value(int i) const { return m_values[i]; }
    QSlider* Slider(int i) const { return m_sliders[i]; }
    QCheckBox* Lock(int i) const { return m_locks[i]; }
    QPushButton* OkButton() const;
    const CScienceMix& Mix() const { return m_mix; }
    const QStringList& ExistingNames() const { return m_existing; }
    const std::u16string& OrderLine() const { return m_order; }

    // A proportion field was left: clamped, and the others rebalanced.
    void ValueEdited(int index);
    void accept() override;

private:
    void Show();
    void NameChanged();

    CScienceMix m_mix;
    QStringList m_existing;
    QLineEdit* m_name;
    QLineEdit* m_values[4];
    QSlider* m_sliders[4];
    QCheckBox* m_locks[4];
    QDialogButtonBox* m_buttons;
    std::u16string m_order;
    bool m_showing = false;
};
