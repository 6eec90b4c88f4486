/*
 * Lets the user compose a science by name and four proportions, with m_mix as the single source of
 * the numbers. A slider or field edit calls m_mix.Set, and Show then rewrites all fields and
 * sliders, so the rebalanced others appear at once. The name is judged separately, at each change
 * and again in accept, which stores the order line before the dialog closes.
 */
#include "client/objectviews/windows/ScienceNew.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "client/foundation/StringIds.h"
#include "client/objectviews/ObjectViewStrings.h"

CScienceNew::CScienceNew(const std::vector<DROP::S_DROPSCIENCE>& existing, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ObjectViewText(kDialogId));
    for (const auto& s : existing) {
        const QString name = QString::fromStdU16String(s.name);
        // Names are kept once each and compared with case, the same comparison NameAllowed makes.
        if (!m_existing.contains(name, Qt::CaseSensitive)) m_existing << name;
    }
    m_existing.sort(Qt::CaseSensitive);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(ObjectViewText(STRID::NewNamePrompt), this), 0, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("1253"));
    grid->addWidget(m_name, 0, 1, 1, 3);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(ObjectViewText(STRID::PureDriveScience + i), this), 1, i, Qt::AlignHCenter);
        m_sliders[i] = new QSlider(Qt::Vertical, this);
        m_sliders[i]->setRange(0, 100);
        m_sliders[i]->setTickInterval(10);
        m_sliders[i]->setTickPosition(QSlider::TicksRight);
        m_sliders[i]->setInvertedAppearance(true);  // position 100 - value: a larger value stands higher
        m_sliders[i]->setMinimumHeight(120);
        grid->addWidget(m_sliders[i], 2, i, Qt::AlignHCenter);
        m_values[i] = new QLineEdit(this);
        // The range is wider than 0 to 100, so an entry of 150 still passes the validator and
        // reaches Set, which clamps it to 100.
        auto* validator = new QDoubleValidator(-1000, 1000, 2, m_values[i]);
        validator->setLocale(QLocale::c());  // numbers in orders and fields use the C locale
        m_values[i]->setValidator(validator);
        m_values[i]->setMaximumWidth(70);
        grid->addWidget(m_values[i], 3, i);
        m_locks[i] = new QCheckBox(ObjectViewText(STRID::LockProportion), this);
        grid->addWidget(m_locks[i], 4, i);
        connect(m_sliders[i], &QSlider::sliderMoved, this, [this, i](int position) {
            // Show may move the slider that is still held down, and Qt then emits sliderMoved
            // again; without this guard the rounded position would be fed back into the mix.
            if (m_showing) return;
            m_mix.Set(i, float(100 - position));
            Show();
        });
        // On release the handle is put where the mix settled, which can be below the drop point
        // when locked proportions take up the rest.
        connect(m_sliders[i], &QSlider::sliderReleased, this, [this] { Show(); });
        connect(m_values[i], &QLineEdit::editingFinished, this, [this, i] { ValueEdited(i); });
        // A lock only sets the flag; no proportion moves until the next Set.
        connect(m_locks[i], &QCheckBox::toggled, this, [this, i](bool on) { m_mix.locked[size_t(i)] = on; });
    }
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(m_buttons, 5, 0, 1, 4);
    connect(m_name, &QLineEdit::textChanged, this, [this] { NameChanged(); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CScienceNew::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Show();
    NameChanged();
}

QPushButton* CScienceNew::OkButton() const { return m_buttons->button(QDialogButtonBox::Ok); }

void CScienceNew::Show() {
    m_showing = true;
    for (int i = 0; i < 4; ++i) {
        m_values[i]->setText(QString::asprintf("%.2f", double(m_mix.values[size_t(i)])));
        // The slider shows whole percents, upside down: 33.33 gives position 67. The mix keeps its
        // hundredths.
        m_sliders[i]->setValue(100 - int(std::lround(m_mix.values[size_t(i)])));
    }
    m_showing = false;
}

void CScienceNew::NameChanged() { OkButton()->setEnabled(CScienceMix::NameAllowed(m_name->text(), m_existing)); }

void CScienceNew::ValueEdited(int index) {
    bool ok = false;
    const float value = QLocale::c().toFloat(m_values[index]->text(), &ok);
    // Text that does not parse leaves the mix alone, and Show puts the old number back.
    if (ok) m_mix.Set(index, value);
    Show();
}

void CScienceNew::accept() {
    // accept is public and can be called without the button, so the disabled OK alone does not
    // guard the name.
    if (!CScienceMix::NameAllowed(m_name->text(), m_existing)) return;
    m_order = m_mix.Order(m_name->text());
    QDialog::accept();
}
