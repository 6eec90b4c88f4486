/*
 * Turns a planet record into display texts and shows them in a form of selectable labels.
 * PlanetInfoTexts decides the text for each control id, and the pane merely copies these texts
 * into the labels it created under the same ids. The constructor and Fill both go through that
 * function, so an empty pane and a cleared one look alike. Escape is announced by a signal and
 * also closes the nearest enclosing frame.
 */
#include "client/objectviews/windows/PlanetsInfo.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QTimer>

#include "client/foundation/StringIds.h"
#include "client/objectviews/ObjectViewStrings.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/readers/RowFillers.h"
#include "client/widgets/BaseFrame.h"

namespace {

QString Number(float value) { return QString::asprintf("%.02f", double(value)); }

// The text fields; every other field is a number.
bool IsTextField(int id) {
    // This choice decides how a field looks without data: text fields go blank, the others show a
    // placeholder figure. 1010 counts as text although it holds a percentage, so it goes blank
    // too.
    return id == 1058 || id == 1055 || id == 1010 || id == 1063 || id == 1064 || id == 1067 || id == 1253;
}

}  // namespace

float PlanetInfoProduction(const DROP::S_DROPPLANET& planet, uint32_t options) {
    // Bit 0x10000 overrides bit 0x10. With industry 100 and population 200, options 0x10 gives 90
    // + 20 = 110, while 0 or 0x10010 gives 75 + 50 = 125.
    const bool weighted = (options & 0x10) && !(options & 0x10000);
    const float i = planet.planet.industry, p = planet.planet.population;
    return weighted ? i * 0.9f + p * 0.1f : i * 0.75f + p * 0.25f;
}

// Each of the three return paths fills the full set of ids in kPlanetInfoFields. The constructor
// looks every id up with at(), which throws on a missing one, so a new field needs a text in each
// path.
std::map<int, QString> PlanetInfoTexts(const DROP::S_DROPPLANET& planet, bool clear, uint32_t options) {
    std::map<int, QString> t;
    // The planet is not looked at here, which lets the constructor pass a default record.
    if (clear) {
        for (int id : kPlanetInfoFields) t[id] = IsTextField(id) ? QString() : QStringLiteral("0.00");
        return t;
    }
    const S_PLANETSTATE& s = planet.planet;
    // Its place and the ships there are known of every planet.
    t[1063] = Number(s.x);
    t[1064] = Number(s.y);
    t[1067] = QStringLiteral("#%1").arg(s.number);
    t[1253] = QString::fromStdU16String(planet.name);
    t[1065] = Number(s.ownMass);
    t[1066] = Number(s.peaceMass);
    t[1068] = Number(s.warMass);
    if (s.state == 0) {
        // An unidentified planet: its figures are not known.
        const QString unknown = QString::fromUtf16(kUnknownFigure);
        // The contains test protects the seven texts set above; of the other twelve, three go
        // blank and nine show the unknown figure.
        for (int id : kPlanetInfoFields)
            if (!t.contains(id)) t[id] = IsTextField(id) ? QString() : unknown;
        return t;
    }
    t[1050] = Number(s.size);
    t[1056] = Number(s.resources);
    t[1051] = Number(s.population);
    t[1052] = Number(s.industry);
    t[1053] = Number(PlanetInfoProduction(planet, options));
    t[1054] = Number(s.materials);
    t[1057] = Number(ComputeProducibleMass(options, s, 1));
    t[1058] = QString::fromStdU16String(planet.owner.raceName);
    t[1055] = QString::fromStdU16String(planet.production);
    t[1010] = QString::asprintf("%.02f%%", double(planet.productionFigure));
    t[1232] = Number(s.capital);
    t[1233] = Number(s.colonists);
    return t;
}

CPlanetsInfo::CPlanetsInfo(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(4, 4, 4, 4);
    form->setVerticalSpacing(1);
    const std::map<int, QString> initial = PlanetInfoTexts(DROP::S_DROPPLANET(), true, 0);
    for (size_t i = 0; i < kPlanetInfoFields.size(); ++i) {
        const int id = kPlanetInfoFields[i];
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(id));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setText(initial.at(id));
        m_fields[id] = label;
        // Captions are found by position: the string ids must run on from PlanetInfoFirstLabel in
        // the order of kPlanetInfoFields. Field 1052 at index 3 takes the first label id plus 3.
        form->addRow(ObjectViewText(STRID::PlanetInfoFirstLabel + int(i)), label);
    }
    // A plain QWidget takes no keyboard focus by default, and without focus Escape would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

void CPlanetsInfo::Fill(const S_PLANETINFORECORD& record) {
    for (const auto& [id, text] : PlanetInfoTexts(record.planet, record.clear != 0, uint32_t(record.options)))
        m_fields.at(id)->setText(text);
}

QString CPlanetsInfo::FieldText(int controlId) const {
    auto it = m_fields.find(controlId);
    return it == m_fields.end() ? QString() : it->second->text();
}

void CPlanetsInfo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit CloseRequested();
        // The frame around the pane closes once this key press is over.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* frame = dynamic_cast<CBaseFrame*>(w)) {
                // Closing is deferred to the event loop so that the frame is not torn down while
                // its child still handles the key. With the frame as the timer's context, the call
                // is dropped if the frame is destroyed first.
                QTimer::singleShot(0, frame, [frame] { frame->CloseFrame(); });
                break;
            }
        return;
    }
    QWidget::keyPressEvent(event);
}
