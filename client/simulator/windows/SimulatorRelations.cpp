/*
 * Lets the user lay out the sides of a simulated battle as small windows, join them with relation
 * lines, and run the simulation over them. The document's sides, the side windows and the
 * relations are kept in step here: an edit changes them, SyncSetup copies relations and mode into
 * the shared set-up, and the worker is then reloaded or started. Statistics come back as signals
 * and are passed to the run control and the side windows. Relations name both side numbers, which
 * the simulation uses, and window ids, which drawing and clicking use. The document's sides are
 * touched under their lock.
 */
#include "client/simulator/windows/SimulatorRelations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/records/SimulatorArchives.h"
#include "client/script/statements/Macro.h"
#include "client/simulator/BattleFiles.h"
#include "client/simulator/SimulatorGroups.h"
#include "client/simulator/SimulatorRules.h"
#include "client/simulator/windows/SimulatorDrops.h"
#include "client/widgets/InputDialogs.h"

namespace {

// Colours of the program's colour table the simulator paints with.
enum : int32_t {
    kInactiveRelation = 5,
    kActiveRelation = 6,
    kBackground = 8,
    kSideBackground = 9,
    kFocusedBackground = 10,
    kSideText = 12,
    kFocusedText = 13
};

// The program colour of the display settings (null: the built-in one); fallback when they lack it.
QColor Screen(const CDisplaySettings* display, int32_t id, const QColor& fallback) {
    // When settings are given but lack the id, the caller's fallback is used and the built-in
    // table is not asked.
    const std::optional<S_COLORITEM> item = display ? display->colors.Find(id) : DefaultColor(id);
    if (!item) return fallback;
    const COLORREF c = item->screen;
    return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
}

QString Number(double value) { return QString::number(value, 'f', 2); }

}  // namespace

// ---- batch settings ----------------------------------------------------------------------------

CBatchSimulationsConfig::CBatchSimulationsConfig(const S_CALCULATION_MODE& mode, MACRO_MAP* macros, QWidget* parent)
    : QDialog(parent), m_mode(mode) {
    setWindowTitle(LoadResString(STRID::SimBatchTitle));
    auto* form = new QFormLayout(this);
    m_macro = new QComboBox(this);
    m_macro->setEditable(true);
    if (macros) {
        // The lock is held while the map is walked. Only compiled macros of the function kind are
        // offered, but the box is editable, so another name can still be typed.
        CObjectLock lock(macros);
        for (const auto& [key, macro] : macros->Value())
            if (macro.m_compiled && macro.m_kind == S_MACRO::KIND_FUNCTION)
                m_macro->addItem(QString::fromStdU16String(macro.m_name));
    }
    // The box being editable, this keeps the mode's macro name even when the list above has no
    // such entry.
    m_macro->setCurrentText(mode.macro);
    m_count = new QSpinBox(this);
    m_count->setRange(1, 1048575);
    // A count of 0 or less in the mode comes up as 1, the lowest value the box accepts.
    m_count->setValue(std::max(1, mode.count));
    m_console = new QCheckBox(LoadResString(STRID::SimConsole), this);
    m_console->setChecked(mode.flag != 0);
    form->addRow(LoadResString(STRID::SimMacro), m_macro);
    form->addRow(LoadResString(STRID::SimBattleCountPrompt), m_count);
    form->addRow(m_console);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

S_CALCULATION_MODE CBatchSimulationsConfig::Mode() const {
    // Starting from the mode the dialog was opened with carries over whatever the dialog has no
    // control for.
    S_CALCULATION_MODE mode = m_mode;
    mode.mode = 2;
    mode.count = std::max(1, m_count->value());
    mode.macro = m_macro->currentText().trimmed();
    mode.flag = m_console->isChecked() ? 1 : 0;
    return mode;
}

// ---- run control -------------------------------------------------------------------------------

CSimulatorControl::CSimulatorControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SimulatorControl"));
    // The widget is a square for the picture with one line of text below it. The painting uses the
    // same split, with the count box starting at y = kWidth.
    const int text = fontMetrics().height() + 4;
    setFixedSize(kWidth, kWidth + text);
    move(10, 10);
}

void CSimulatorControl::SetMode(const S_CALCULATION_MODE& mode) { m_mode = mode; }

void CSimulatorControl::Progress() {
    // Frames 1 to 4 are the filling disc and are passed once after a reset. From then on the
    // counter goes round from 6 to 20, so a long run shows only the turning arc.
    if (++m_frame > 20) m_frame = 6;
    update();
}

void CSimulatorControl::ResetAnimation() {
    m_frame = 0;
    update();
}

void CSimulatorControl::SetBattles(int battles) {
    // The cast shows a count that has passed the int range as a large positive number: -2147483648
    // reads 2147483648.
    m_count = QString::number(uint32_t(battles));
    update();
}

void CSimulatorControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The toggle flips first: the run it starts or stops may set it again.
    const int toggle = m_toggle;
    m_toggle = toggle ? 0 : 1;
    if (toggle == 0)
        emit startRequested();
    else
        emit stopRequested();
}

void CSimulatorControl::RunCommand(int command, const std::function<std::optional<int>()>& ask,
                                   const std::function<std::optional<S_CALCULATION_MODE>()>& askBatch) {
    // A choice takes effect in m_mode and is then announced. The two callbacks stand in for the
    // dialogs when they are set, and an empty answer from either means cancelled: the mode stays
    // as it was and no signal goes out.
    switch (command) {
        case CMD_UNTIL_STOPPED:
            m_mode.mode = 0;
            break;
        case CMD_FIXED_COUNT: {
            std::optional<int> count;
            if (ask) {
                count = ask();
            } else {
                CNumInput input(STRID::SimBattleCountPrompt, m_mode.count, 0, 1048575, this);
                if (input.exec() == QDialog::Accepted) count = input.intValue;
            }
            if (!count) return;
            m_mode.mode = 1;
            m_mode.count = *count;
            break;
        }
        case CMD_BATCH: {
            std::optional<S_CALCULATION_MODE> mode;
            if (askBatch) {
                mode = askBatch();
            } else {
                CBatchSimulationsConfig dialog(m_mode, m_macros, this);
                if (dialog.exec() == QDialog::Accepted) mode = dialog.Mode();
            }
            if (!mode) return;
            m_mode = *mode;
            // Mode and count are set again here because a callback's answer need not have them
            // right: a batch is mode 2 with at least one battle.
            m_mode.mode = 2;
            m_mode.count = std::max(1, m_mode.count);
            break;
        }
        default:
            return;
    }
    // The relations view answers by passing the mode to its set-up and reloading the worker;
    // choosing a mode does not itself start a run.
    emit modeChanged();
}

void CSimulatorControl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const std::pair<int, QString> items[] = {
        {CMD_UNTIL_STOPPED, LoadResString(STRID::SimUntilStopped)},
        {CMD_FIXED_COUNT, CStringTable::Format(STRID::SimRunCount, {QString::number(m_mode.count)})},
        {CMD_BATCH, LoadResString(STRID::SimBatch)},
    };
    const int checked = m_mode.mode == 0 ? CMD_UNTIL_STOPPED : m_mode.mode == 1 ? CMD_FIXED_COUNT : CMD_BATCH;
    for (const auto& [id, text] : items) {
        QAction* a = menu.addAction(text);
        a->setData(id);
        a->setCheckable(true);
        a->setChecked(id == checked);
    }
    // exec returns null when the menu is dismissed, and the mode then stays.
    if (QAction* chosen = menu.exec(event->globalPos())) RunCommand(chosen->data().toInt());
}

void CSimulatorControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(rect(), face);
    // The picture: a disc that fills in frames 1 to 4, then a turning arc.
    const QRectF disc(8, 8, kWidth - 16, kWidth - 16);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(230, 230, 230));
    p.drawEllipse(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 60));
    if (m_frame > 0 && m_frame <= 4) {
        // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // start of 90 * 16 is therefore the top, and a negative span runs clockwise: frame 2
        // covers 180 degrees, the right half of the disc.
        p.drawPie(disc, 90 * 16, -m_frame * 90 * 16);
    } else if (m_frame > 4) {
        // Sixteen steps make a full turn: frame 5 gives 0 degrees, frame 6 gives 22 and frame 20
        // gives 337. The arc itself is 120 degrees wide.
        const int turn = (m_frame - 5) * 360 / 16;
        p.drawPie(disc, (90 - turn) * 16, -120 * 16);
    }
    // The run count under it, in a sunken box.
    const QRect box(0, kWidth, kWidth, height() - kWidth);
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_count);
}

// ---- side window -------------------------------------------------------------------------------

CSimulatorSideWindow::CSimulatorSideWindow(int id, uint8_t side, QWidget* parent, const CDisplaySettings* display)
    : QWidget(parent), m_display(display), m_id(id), m_side(side) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // change between edge and middle on hovering.
    setMouseTracking(true);
    setWindowTitle(QString::fromStdWString(GetSideLetters(side)));
    setObjectName(QStringLiteral("SimulatorSide") + windowTitle());
}

void CSimulatorSideWindow::SetDescription(const QString& text) {
    m_description = text;
    update();
}

void CSimulatorSideWindow::SetStatistics(const S_SIMULATOR_STATISTICS& s) {
    m_battles = s.battles;
    m_undecided = s.undecided;
    // A side the statistics do not mention gets empty figures, so numbers of an earlier run do not
    // stay on show.
    auto it = s.sides.find(m_side);
    m_figures = it == s.sides.end() ? S_SIMULATOR_SIDE_FIGURES() : it->second;
    update();
}

QString CSimulatorSideWindow::MassText() const {
    return CStringTable::Format(STRID::SimMass, {Number(m_figures.survivingMass), Number(m_figures.massAtStart)});
}

QString CSimulatorSideWindow::GunsText() const {
    return CStringTable::Format(STRID::SimGuns,
                                {QString::number(m_figures.survivingGuns), QString::number(m_figures.gunsAtStart)});
}

QString CSimulatorSideWindow::WinText() const {
    // Before the first battle there is nothing to divide by.
    if (m_battles <= 0) return QStringLiteral("0.0%");
    return QString::number(m_figures.wins * 100.0 / m_battles, 'f', 1) + QLatin1Char('%');
}

QColor CSimulatorSideWindow::WinColor(int percent) {
    // The colour runs from red over yellow to green. At 0 the result is (255, 0, 0), at 25 green
    // is 510 * 25 / 100 = 127, and at 50 it is 255, full yellow. Above that red falls: at 75 it is
    // 511 * 25 / 100 = 127, at 100 it is 0.
    if (percent <= 50) return QColor(255, std::clamp(510 * percent / 100, 0, 255), 0);
    return QColor(std::clamp(511 * (100 - percent) / 100, 0, 255), 255, 0);
}

bool CSimulatorSideWindow::OnEdge(const QPoint& p) const {
    // The last pixel is width() - 1, so >= makes the right and bottom bands kEdge pixels wide,
    // just like the left and top ones.
    return p.x() < kEdge || p.y() < kEdge || p.x() >= width() - kEdge || p.y() >= height() - kEdge;
}

void CSimulatorSideWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    // Taking the focus also reports this side through focusInEvent, and raising the window keeps
    // it above others it overlaps while it is dragged.
    setFocus();
    raise();
    if (OnEdge(p)) {
        // The anchor: the middle of the nearest edge, just outside the window.
        QPoint anchor;
        const int left = p.x(), right = width() - p.x(), top = p.y(), bottom = height() - p.y();
        // In a corner two distances can be equal; the tests below then prefer left, right, top and
        // bottom in that order.
        const int nearest = std::min({left, right, top, bottom});
        if (nearest == left)
            anchor = QPoint(-1, height() / 2);
        else if (nearest == right)
            anchor = QPoint(width(), height() / 2);
        else if (nearest == top)
            anchor = QPoint(width() / 2, -1);
        else
            anchor = QPoint(width() / 2, height());
        m_drag = Drag::Relation;
        // The drag signals carry points in the parent's coordinates, since the relations view
        // draws the dashed line and looks for the target window there.
        emit relationDragStarted(m_id, mapToParent(anchor));
    } else {
        m_drag = Drag::Move;
        // Keeping the grabbed point lets the window follow the mouse without jumping its corner to
        // the cursor.
        m_pressOffset = p;
    }
}

void CSimulatorSideWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_drag == Drag::None) {
        setCursor(OnEdge(p) ? Qt::CrossCursor : Qt::SizeAllCursor);
        return;
    }
    if (m_drag == Drag::Move) {
        // p is relative to the window, so its difference from the grabbed point is the step to
        // take: a window at x = 100 grabbed at 30 with the mouse now at 45 goes to 115. The view
        // grows only to the right and down, so positions stop at 0.
        move(QPoint(std::max(0, x() + p.x() - m_pressOffset.x()), std::max(0, y() + p.y() - m_pressOffset.y())));
        emit moved();
    } else {
        emit relationDragMoved(mapToParent(p));
    }
}

void CSimulatorSideWindow::mouseReleaseEvent(QMouseEvent* event) {
    // The state is cleared before the signal, so whatever the drop sets off finds this window
    // idle.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Relation) emit relationDragEnded(mapToParent(event->position().toPoint()));
}

void CSimulatorSideWindow::mouseDoubleClickEvent(QMouseEvent*) {
    CStringInput input(LoadResString(STRID::SimDescriptionTitle), m_description, this);
    if (input.exec() != QDialog::Accepted) return;
    // The window takes the text first, then the relations view writes it to the document's side
    // and keeps the set-up.
    SetDescription(input.Text());
    emit descriptionChanged(m_side, m_description);
}

void CSimulatorSideWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* remove = menu.addAction(LoadResString(STRID::SimRemoveSide));
    if (menu.exec(event->globalPos()) == remove) emit removeRequested(m_side);
}

void CSimulatorSideWindow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    emit focused(m_side);
    update();
}

void CSimulatorSideWindow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CSimulatorSideWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (QWidget* top = window()) top->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CSimulatorSideWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool focus = hasFocus();
    p.fillRect(rect(), focus ? Screen(m_display, kFocusedBackground, QColor(255, 250, 220))
                             : Screen(m_display, kSideBackground, QColor(245, 245, 245)));
    p.setPen(QColor(90, 90, 90));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(focus ? Screen(m_display, kFocusedText, Qt::black) : Screen(m_display, kSideText, Qt::black));
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height();
    const int w = width() - 8;
    int y = 3;
    const QString lines[] = {
        windowTitle(),
        m_description,
        MassText(),
        GunsText(),
    };
    // Each line is cut with an ellipsis to the window's inner width, as the window has a fixed
    // size and the description can be of any length.
    for (const QString& text : lines) {
        p.drawText(QRect(4, y, w, line), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, w));
        y += line;
    }
    // Two bars at the bottom: wins and undecided of this side, and its share of all undecided battles.
    const int barHeight = line + 6;
    const QRect lower(4, height() - barHeight - 4, w, barHeight);
    const QRect upper = lower.translated(0, -barHeight - 2);
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(Qt::NoBrush);
    p.drawRect(lower.adjusted(0, 0, -1, -1));
    if (m_battles > 0) {
        // 64-bit products: a run left going counts tens of millions of battles.
        const int percent = int(int64_t(m_figures.wins) * 100 / m_battles);
        // Both parts are fractions of the bar's width over all battles: with a width of 100, 30
        // wins out of 120 battles fill 25 pixels, and 60 undecided ones add a frame of 50 pixels
        // right behind them.
        const int wins = int(int64_t(lower.width()) * m_figures.wins / m_battles);
        p.fillRect(QRect(lower.left(), lower.top(), wins, lower.height()), WinColor(percent));
        const int undecided = int(int64_t(lower.width()) * m_figures.undecided / m_battles);
        p.drawRect(QRect(lower.left() + wins, lower.top(), undecided, lower.height() - 1));
    }
    p.setPen(Qt::black);
    p.drawText(lower, Qt::AlignCenter, WinText());
    p.setPen(palette().color(QPalette::Dark));
    if (m_undecided > 0) {
        // This share is taken of the undecided battles and not of all battles: 5 of 20 undecided
        // ones fill a quarter of the bar and read 25.0%. With no undecided battle at all the bar
        // is hatched instead.
        const int part = int(int64_t(upper.width()) * m_figures.undecided / m_undecided);
        p.drawRect(QRect(upper.left(), upper.top(), part, upper.height() - 1));
        p.setPen(Qt::black);
        p.drawText(upper, Qt::AlignCenter,
                   QString::number(m_figures.undecided * 100.0 / m_undecided, 'f', 1) + QLatin1Char('%'));
    } else {
        p.setBrush(QBrush(QColor(160, 160, 160), Qt::DiagCrossPattern));
        p.drawRect(upper.adjusted(0, 0, -1, -1));
    }
}

// ---- relations view ----------------------------------------------------------------------------

CSimulatorRelations::CSimulatorRelations(CLockedMap<uint8_t, CSimulatorSide>* sides, int32_t* counter, bool rockets,
                                         std::optional<uint32_t> seed, CEvent* shutdown, QWidget* parent,
                                         const CDisplaySettings* display)
    : QWidget(parent), m_display(display), m_sides(sides), m_counter(counter), m_setup(sides) {
    setObjectName(QStringLiteral("SimulatorRelations"));
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
    AcceptRowDrops(*this);
    m_control = new CSimulatorControl(this);
    connect(m_control, &CSimulatorControl::startRequested, this, &CSimulatorRelations::Start);
    connect(m_control, &CSimulatorControl::stopRequested, this, &CSimulatorRelations::Stop);
    // false here means that a run with a fixed count is not restarted merely because its mode was
    // edited.
    connect(m_control, &CSimulatorControl::modeChanged, this, [this] { SettingsChanged(false); });

    // The worker holds a pointer to m_setup, so it must not outlive that member; Shutdown sees to
    // this.
    m_worker = std::make_unique<CSimulationWorker>(&m_setup, rockets, seed, shutdown);
    connect(m_worker.get(), &CSimulationWorker::statisticsReady, this, [this](const S_SIMULATOR_STATISTICS& s) {
        m_statistics = s;
        m_control->SetBattles(s.battles);
        for (CSimulatorSideWindow* w : SideWindows()) w->SetStatistics(s);
        emit statisticsShown(s);
    });
    connect(m_worker.get(), &CSimulationWorker::sideResultsReady, this,
            [this](uint8_t side, const std::vector<S_SIMULATOR_GROUP_RESULT>& results) {
                if (m_sides) ApplyGroupResults(*m_sides, side, results);
                // The last side's results complete a report.
                if (!m_sides) return;
                // The map is ordered by side number, so its last key marks the end of a report:
                // with sides 0, 1 and 4 the results of 0 and 1 pass quietly and those of 4 emit.
                // Comparing with >= still completes the report when the highest side has been
                // removed meanwhile. The lock ends before the signal, so the slots do not run
                // under it.
                uint8_t last = 0;
                {
                    CObjectLock lock(m_sides);
                    if (m_sides->Value().empty()) return;
                    last = m_sides->Value().rbegin()->first;
                }
                if (side >= last) emit groupsChanged();
            });
    connect(m_worker.get(), &CSimulationWorker::runStateChanged, m_control, &CSimulatorControl::ResetAnimation);
    connect(m_worker.get(), &CSimulationWorker::progressTick, m_control, &CSimulatorControl::Progress);
    // A run that ends by itself must release the toggle, or the next click would ask for a stop
    // instead of a start.
    connect(m_worker.get(), &CSimulationWorker::runFinished, this, [this] { m_control->SetToggle(0); });
    connect(m_worker.get(), &CSimulationWorker::batchComplete, this, &CSimulatorRelations::batchComplete);

    // One side window per side of the document, in a row right of the run control.
    std::vector<std::pair<uint8_t, QString>> existing;
    if (m_sides) {
        CObjectLock lock(m_sides);
        for (const auto& [number, side] : m_sides->Value()) existing.emplace_back(number, side.description);
    }
    QPoint at = NextToControl();
    for (const auto& [number, description] : existing) {
        CSimulatorSideWindow* w = MakeWindow(number, at);
        w->SetDescription(description);
        at.rx() += w->width() + 10;
    }
    UpdateSize();
    Reload();
}

CSimulatorRelations::~CSimulatorRelations() { Shutdown(); }

void CSimulatorRelations::Shutdown() {
    // The frame calls this and the destructor calls it again; the second call ends here. Once the
    // worker is gone the other methods still work on the view and skip the simulation.
    if (!m_worker) return;
    // The worker reads the set-up: it goes first.
    m_worker.reset();
    KeepSetup();
}

void CSimulatorRelations::KeepSetup() const {
    // Without a keeper the set-up is not stored anywhere.
    if (!m_keepSetup) return;
    S_BATCHSETUP setup;
    StoreState(setup);
    m_keepSetup(setup);
}

void CSimulatorRelations::StoreState(S_BATCHSETUP& setup) const {
    const S_CALCULATION_MODE mode = m_control->Mode();
    // This is the kind RestoreState asks for before it reads anything else.
    setup.kind = 2;
    setup.mode = mode.mode;
    setup.count = mode.count;
    setup.name = mode.macro;
    setup.check = mode.flag != 0;
    // Places and descriptions are stored by side number and relations without window ids, since
    // ids are handed out anew whenever windows are made.
    setup.keyed.clear();
    for (CSimulatorSideWindow* w : SideWindows())
        setup.keyed[w->Side()] = S_BATCHKEYENTRY{w->x(), w->y(), w->Description()};
    setup.relations.clear();
    for (const S_VIEWSIMULATOR_RELATION& r : m_relations) setup.relations.emplace_back(r.from, r.to, r.state);
}

void CSimulatorRelations::RestoreState(const S_BATCHSETUP& setup) {
    // A set-up of another kind leaves the view untouched.
    if (setup.kind != 2) return;
    for (CSimulatorSideWindow* w : SideWindows()) {
        const auto it = setup.keyed.find(w->Side());
        // Only windows that exist are placed; an entry for a side without a window creates none,
        // and a window without an entry stays where it is.
        if (it == setup.keyed.end()) continue;
        // A place outside the view (a damaged or foreign file) would hide the window.
        w->move(std::max(0, it->second.first), std::max(0, it->second.second));
        w->SetDescription(it->second.text);
        // The description goes to the document too, or the next Synchronise would put the old one
        // back.
        if (m_sides) {
            CObjectLock lock(m_sides);
            auto side = m_sides->Value().find(w->Side());
            if (side != m_sides->Value().end()) side->second.description = w->Description();
        }
    }
    m_relations.clear();
    // A relation whose side has no window gets the id -1. It stays in the list, but painting and
    // clicking skip it because no rectangle is found for it.
    auto windowOf = [this](uint8_t side) {
        CSimulatorSideWindow* w = WindowOfSide(side);
        return w ? w->Id() : -1;
    };
    for (const S_SIMULATOR_RELATION& r : setup.relations)
        m_relations.emplace_back(r.from, r.to, r.state, windowOf(r.from), windowOf(r.to));
    S_CALCULATION_MODE mode;
    mode.mode = setup.mode >= 0 && setup.mode <= 2 ? setup.mode : 0;  // an unknown mode runs until stopped
    mode.count = std::max(1, setup.count);
    mode.macro = setup.name;
    mode.flag = setup.check ? 1 : 0;
    // SetMode sends no signal, so the mode reaches the set-up and the worker through the Reload
    // below, together with the relations.
    m_control->SetMode(mode);
    UpdateSize();
    Reload();
    update();
}

std::vector<CSimulatorSideWindow*> CSimulatorRelations::SideWindows() const {
    // The entries are guarded pointers that turn null when a window is deleted, and those are left
    // out. Callers get a list of their own, which is why Synchronise may erase from m_windows
    // while it walks the result.
    std::vector<CSimulatorSideWindow*> out;
    for (const auto& w : m_windows)
        if (w) out.push_back(w);
    return out;
}

CSimulatorSideWindow* CSimulatorRelations::WindowOfSide(uint8_t side) const {
    for (CSimulatorSideWindow* w : SideWindows())
        if (w->Side() == side) return w;
    return nullptr;
}

// QRect::right() is the last pixel inside, so 11 leaves a gap of 10: a control ending at pixel 89
// puts the window at 100.
QPoint CSimulatorRelations::NextToControl() const { return QPoint(m_control->geometry().right() + 11, 10); }

QPoint CSimulatorRelations::RightOfLast() const {
    int right = m_control->geometry().right();
    for (CSimulatorSideWindow* w : SideWindows()) right = std::max(right, w->geometry().right());
    return QPoint(right + 11, 10);
}

CSimulatorSideWindow* CSimulatorRelations::MakeWindow(uint8_t side, const QPoint& at) {
    // The id comes from a running counter, so a window made later for the same side number is not
    // taken for the one that old relations point to.
    auto* w = new CSimulatorSideWindow(m_nextWindowId++, side, this, m_display);
    w->move(at);
    // A child made after its parent is on screen stays hidden until it is shown explicitly.
    w->show();
    connect(w, &CSimulatorSideWindow::relationDragStarted, this, &CSimulatorRelations::DragStarted);
    connect(w, &CSimulatorSideWindow::relationDragMoved, this, [this](QPoint p) {
        m_dragEnd = p;
        update();
    });
    connect(w, &CSimulatorSideWindow::relationDragEnded, this, &CSimulatorRelations::DragEnded);
    connect(w, &CSimulatorSideWindow::moved, this, [this] {
        UpdateSize();
        update();
        KeepSetup();
    });
    connect(w, &CSimulatorSideWindow::focused, this, [this](uint8_t s) { emit sideShown(s); });
    connect(w, &CSimulatorSideWindow::descriptionChanged, this, [this](uint8_t s, const QString& text) {
        if (m_sides) {
            CObjectLock lock(m_sides);
            // The side is looked up anew and may be missing from the document; the text then stays
            // in the window only.
            auto it = m_sides->Value().find(s);
            if (it != m_sides->Value().end()) it->second.description = text;
        }
        KeepSetup();
    });
    connect(w, &CSimulatorSideWindow::removeRequested, this, &CSimulatorRelations::RemoveSide);
    m_windows.emplace_back(w);
    return w;
}

std::optional<uint8_t> CSimulatorRelations::FreeNumber() const {
    // A number counts as taken if a window shows it or the document holds it, as the two can
    // differ for a while: AddGroups makes the window before the document's side.
    std::vector<uint8_t> numbers;
    for (CSimulatorSideWindow* w : SideWindows()) numbers.push_back(w->Side());
    SimulatorSides sides;
    if (m_sides) {
        CObjectLock lock(m_sides);
        sides = m_sides->Value();
    }
    return NewSideNumber(numbers, sides);
}

void CSimulatorRelations::SyncSetup() {
    // The simulation gets side numbers and state only; window ids and the selection stay in the
    // view.
    SimulatorRelations relations;
    for (const S_VIEWSIMULATOR_RELATION& r : m_relations) relations.emplace_back(r.from, r.to, r.state);
    m_setup.SetRelations(relations);
    m_setup.SetMode(m_control->Mode());
    // Every change of sides, relations or settings passes here: the keeper always holds the view's set-up.
    KeepSetup();
}

void CSimulatorRelations::Reload() {
    SyncSetup();
    if (m_worker) m_worker->Reload();
}

void CSimulatorRelations::UpdateSize() {
    // The minimum size covers the control and all windows plus a margin, and the surrounding
    // scroll area shows scroll bars once that exceeds its own room. It is worked out afresh, so it
    // also shrinks when windows move back.
    QRect all = m_control->geometry();
    for (CSimulatorSideWindow* w : SideWindows()) all |= w->geometry();
    setMinimumSize(all.right() + 11, all.bottom() + 11);
}

CSimulatorSideWindow* CSimulatorRelations::NewSide(const QPoint& at) {
    const std::optional<uint8_t> number = FreeNumber();
    // No free number means no new side; callers have to expect null.
    if (!number) return nullptr;
    CSimulatorSideWindow* w = MakeWindow(*number, at);
    if (m_sides) {
        CObjectLock lock(m_sides);
        // The side enters the document before the window takes the focus, since the focus
        // announces the side to listeners.
        m_sides->Value().try_emplace(*number, CSimulatorSide(*number));
    }
    UpdateSize();
    Reload();
    w->setFocus();
    return w;
}

void CSimulatorRelations::MoveGroups(int side, const std::set<int32_t>& ids, const QPoint& at) {
    if (ids.empty() || !m_sides) return;
    // The range is tested before the cast, as 256 would otherwise wrap to side 0. A side outside
    // the range or without a window leads to a new side at the drop point.
    CSimulatorSideWindow* target = side >= 0 && side <= 255 ? WindowOfSide(uint8_t(side)) : nullptr;
    if (!target) target = NewSide(at);
    if (!target) return;
    // When nothing was moved there is no need to reload the worker or the tables.
    if (CSimulatorGroups(m_sides, m_counter).Move(ids, target->Side()) == 0) return;
    Reload();
    emit groupsChanged();
    target->setFocus();
}

void CSimulatorRelations::AddGroups(int side, const std::list<DROP::S_DROPGROUP>& groups, const QPoint& at) {
    if (groups.empty() || !m_sides || !m_counter) return;
    CSimulatorSideWindow* w = side >= 0 && side < 256 ? WindowOfSide(uint8_t(side)) : nullptr;
    if (!w) {
        const std::optional<uint8_t> number = FreeNumber();
        if (!number) return;
        // MakeWindow is used and not NewSide, so the worker is reloaded once, after the groups are
        // in.
        w = MakeWindow(*number, at);
    }
    {
        CObjectLock lock(m_sides);
        // try_emplace gives the existing side if there is one and otherwise a new empty one, so
        // groups dropped on a side are added to those it has.
        CSimulatorSide& target = m_sides->Value().try_emplace(w->Side(), CSimulatorSide(w->Side())).first->second;
        AddGroupsToSimulatorSide(target, groups, *m_counter);
    }
    UpdateSize();
    Reload();
    w->setFocus();
    // A window that already has the focus gets no focus event, so the side is announced here as
    // well.
    emit sideShown(w->Side());
    emit groupsChanged();
}

void CSimulatorRelations::RemoveSide(uint8_t side) {
    CSimulatorSideWindow* w = WindowOfSide(side);
    if (w) {
        const int id = w->Id();
        // Relations go by window id and must go along with the window, or they would stay in the
        // set-up without a line to click.
        std::erase_if(m_relations,
                      [id](const S_VIEWSIMULATOR_RELATION& r) { return r.fromWindow == id || r.toWindow == id; });
        std::erase_if(m_windows, [w](const QPointer<CSimulatorSideWindow>& p) { return p == w; });
        // The request comes from the window's own menu handler, which is still running, so the
        // window may only be deleted later.
        w->deleteLater();
    }
    if (m_sides) {
        CObjectLock lock(m_sides);
        // The document's side is erased even when no window showed it.
        m_sides->Value().erase(side);
    }
    update();
    Reload();
    emit sideShown(-1);
    emit groupsChanged();
}

void CSimulatorRelations::AddBattle(const std::vector<S_VIEWERSIDE>& sides, std::optional<QPoint> at) {
    if (sides.empty() || !m_sides || !m_counter) return;
    QPoint point = at ? *at : NextToControl();
    if (!at) {
        // Right of the run control, past the windows already there.
        point = RightOfLast();
    }
    std::vector<CSimulatorSideWindow*> added;
    for (const S_VIEWERSIDE& battleSide : sides) {
        // Asked once per side, as each window made in this loop takes up a number. When the
        // numbers run out, the sides added so far stay and the rest of the battle is dropped.
        const std::optional<uint8_t> number = FreeNumber();
        if (!number) break;
        CSimulatorSideWindow* w = MakeWindow(*number, point);
        point.rx() += w->width() + 10;
        {
            CObjectLock lock(m_sides);
            CSimulatorSide& target = m_sides->Value().try_emplace(*number, CSimulatorSide(*number)).first->second;
            AddBattleSideToSimulatorSide(battleSide, target, *m_counter);
        }
        added.push_back(w);
    }
    // Every pair of new sides gets one relation: sides A, B and C give A-B, A-C and B-C. Sides
    // that were there before are not joined to them.
    for (size_t i = 0; i < added.size(); ++i)
        for (size_t j = i + 1; j < added.size(); ++j)
            m_relations.emplace_back(added[i]->Side(), added[j]->Side(), kRelationAll, added[i]->Id(), added[j]->Id());
    UpdateSize();
    update();
    Reload();
    if (!added.empty()) added.front()->setFocus();
    emit sideShown(-1);
    emit groupsChanged();
}

void CSimulatorRelations::Synchronise() {
    // The document decides here: windows of sides it no longer has are removed, the rest take its
    // descriptions, and missing windows are made. The copy keeps the lock short.
    std::map<uint8_t, QString> sides;
    if (m_sides) {
        CObjectLock lock(m_sides);
        for (const auto& [number, side] : m_sides->Value()) sides[number] = side.description;
    }
    for (CSimulatorSideWindow* w : SideWindows()) {
        auto it = sides.find(w->Side());
        if (it == sides.end()) {
            const int id = w->Id();
            std::erase_if(m_relations,
                          [id](const S_VIEWSIMULATOR_RELATION& r) { return r.fromWindow == id || r.toWindow == id; });
            // Taking the window out of the list at once matters, because deleteLater leaves it
            // alive for now and RightOfLast would still count it.
            std::erase_if(m_windows, [w](const QPointer<CSimulatorSideWindow>& p) { return p == w; });
            w->deleteLater();
        } else {
            w->SetDescription(it->second);
        }
    }
    // RightOfLast is asked anew for each window, so several new ones line up side by side.
    for (const auto& [number, description] : sides)
        if (!WindowOfSide(number)) MakeWindow(number, RightOfLast())->SetDescription(description);
    UpdateSize();
    update();
    Reload();
    emit groupsChanged();
}

void CSimulatorRelations::Clear(bool document) {
    // Emptying the list below takes the windows out of the view's bookkeeping at once, though they
    // are deleted only later. With document false the sides themselves stay, and a Synchronise
    // would bring their windows back.
    for (CSimulatorSideWindow* w : SideWindows()) w->deleteLater();
    m_windows.clear();
    m_relations.clear();
    if (document && m_sides) {
        CObjectLock lock(m_sides);
        m_sides->Value().clear();
    }
    update();
    Reload();
    emit sideShown(-1);
    emit groupsChanged();
}

bool CSimulatorRelations::AddRelation(int fromWindow, int toWindow) {
    CSimulatorSideWindow *from = nullptr, *to = nullptr;
    for (CSimulatorSideWindow* w : SideWindows()) {
        if (w->Id() == fromWindow) from = w;
        if (w->Id() == toWindow) to = w;
    }
    if (!from || !to || from == to) return false;
    // Two sides have one relation at most, whichever way it was drawn: with 1-2 in the list, 2-1
    // is refused as well. Its direction is changed through its state.
    for (const S_VIEWSIMULATOR_RELATION& r : m_relations)
        if ((r.from == from->Side() && r.to == to->Side()) || (r.from == to->Side() && r.to == from->Side()))
            return false;
    // The new relation becomes the only selected one, so Space and the period key act on it right
    // away. The worker is not told here; DragEnded reloads it after the call.
    for (S_VIEWSIMULATOR_RELATION& r : m_relations) r.selected = 0;
    S_VIEWSIMULATOR_RELATION relation(from->Side(), to->Side(), kRelationAll, fromWindow, toWindow);
    relation.selected = 1;
    m_relations.push_back(relation);
    update();
    return true;
}

void CSimulatorRelations::DragStarted(int id, QPoint anchor) {
    // A drag under way keeps its source until it ends.
    if (m_dragSource >= 0) return;
    m_dragSource = id;
    m_dragStart = m_dragEnd = anchor;
    update();
}

void CSimulatorRelations::DragEnded(QPoint at) {
    const int source = m_dragSource;
    // The source is cleared first, so the dashed line disappears wherever the drag ends, including
    // outside the view or on empty ground.
    m_dragSource = -1;
    if (source < 0) return;
    if (rect().contains(at)) {
        for (CSimulatorSideWindow* w : SideWindows())
            if (w->geometry().contains(at) && w->Id() != source) {
                AddRelation(source, w->Id());
                break;
            }
    }
    update();
    Reload();
}

void CSimulatorRelations::ClickAt(const QPoint& point) {
    std::map<int, QRect> rects;
    for (CSimulatorSideWindow* w : SideWindows()) rects[w->Id()] = w->geometry();
    int best = -1;
    // A relation counts as hit up to a distance of 10. The comparison with <= lowers the limit to
    // the best found so far, and of two equally near lines the later one wins.
    double bestDistance = 10;
    for (size_t i = 0; i < m_relations.size(); ++i) {
        const S_VIEWSIMULATOR_RELATION& r = m_relations[i];
        if (!rects.contains(r.fromWindow) || !rects.contains(r.toWindow)) continue;
        const auto line = RelationLine(rects[r.fromWindow], rects[r.toWindow]);
        if (!line) continue;
        const double d = RelationDistance(*line, point);
        if (d <= bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    // This is read before the selection is cleared. The first click on a line only selects it; a
    // further click on the selected line moves it to its next state, and only then does the worker
    // need a reload.
    const bool wasSelected = best >= 0 && m_relations[size_t(best)].selected;
    for (S_VIEWSIMULATOR_RELATION& r : m_relations) r.selected = 0;
    if (best >= 0) {
        S_VIEWSIMULATOR_RELATION& r = m_relations[size_t(best)];
        if (wasSelected) {
            r.state = NextRelationState(r.state);
            Reload();
        }
        r.selected = 1;
    } else {
        // A click on empty ground asks for all sides to be shown.
        emit sideShown(-1);
    }
    update();
}

void CSimulatorRelations::SetRelationState(size_t index, int32_t state) {
    // An index past the end is ignored.
    if (index >= m_relations.size()) return;
    m_relations[index].state = state;
    update();
    Reload();
}

void CSimulatorRelations::Start() {
    std::vector<std::pair<int, uint8_t>> windows;
    for (CSimulatorSideWindow* w : SideWindows()) windows.emplace_back(w->Id(), w->Side());
    // The relations are prepared against the windows now on show before SyncSetup copies them, so
    // the run uses the same relations the view paints.
    PrepareRunRelations(m_relations, windows);
    update();
    // A start may also come from BatchDone, without a click on the control, so the toggle is set
    // here too.
    m_control->SetToggle(1);
    SyncSetup();
    if (m_worker) m_worker->StartRun();
}

void CSimulatorRelations::Stop() {
    m_control->SetToggle(0);
    if (m_worker) m_worker->StopRun();
}

void CSimulatorRelations::SettingsChanged(bool restart) {
    SyncSetup();
    if (!m_worker) return;  // shut down
    // Only a run with a fixed count starts over. In the other modes a reload passes on the changed
    // set-up.
    if (restart && m_control->Mode().mode == 1)
        m_worker->StartRun();
    else
        m_worker->Reload();
}

AUTO::CSmartPtr<CSimulatorsOptimizationContext> CSimulatorRelations::BatchContext() const {
    AUTO::CSmartPtr<CSimulatorsOptimizationContext> context;
    context.CreateNew();
    CSimulatorsOptimizationContext::Sides sides;
    if (m_sides) {
        // The lock covers only the taking of the sides; the context is filled after it is
        // released.
        CObjectLock lock(m_sides);
        sides = m_sides->Value();
    }
    CSimulatorsOptimizationContext::Relations relations;
    for (const S_VIEWSIMULATOR_RELATION& r : m_relations) relations.emplace_back(r.from, r.to, r.state);
    context->Replace(sides, relations, m_control->Mode().macro);
    return context;
}

void CSimulatorRelations::BatchDone(bool restart) {
    // The windows are matched to the document's sides first, because Start prepares the relations
    // from the windows.
    Synchronise();
    if (restart) Start();
}

QString CSimulatorRelations::ChooseBattleFile(bool save) {
    QFileDialog dialog(this, {}, {},
                       QStringLiteral("Battle table (*.btl);;RAvir table (*.gbt);;Text files (*.txt);;All files (*)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension is a battle table: as plain text it would lose the relations.
    dialog.setDefaultSuffix(QStringLiteral("btl"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString path = dialog.selectedFiles().front();
    // A desktop's own file dialog may not add the extension itself.
    const QString withExtension = path + QStringLiteral(".btl");
    // When saving, a bare name gets the extension in any case. When opening, a typed "fight"
    // becomes "fight.btl" only if no file "fight" exists and "fight.btl" does, so files without an
    // extension can still be opened.
    if (QFileInfo(path).suffix().isEmpty() && (save || (!QFileInfo::exists(path) && QFileInfo::exists(withExtension))))
        path = withExtension;
    return path;
}

bool CSimulatorRelations::SaveBattleTable(const QString& path, QString& error) {
    // The error text stays empty here, and RunCommand then shows no message.
    if (!m_sides) return false;
    SimulatorRelations relations;
    for (const S_VIEWSIMULATOR_RELATION& r : m_relations) relations.emplace_back(r.from, r.to, r.state);
    return SaveBattleFile(path, *m_sides, relations, error);
}

bool CSimulatorRelations::LoadBattleTable(const QString& path, QString& error) {
    if (!m_sides || !m_counter) return false;
    S_SIMULATOR_LAYOUT layout;
    // The loader works on a copy of the layout, and the count taken before the call tells the old
    // windows from those the file adds. If loading fails, the windows and relations on show are
    // left as they were.
    for (CSimulatorSideWindow* w : SideWindows()) layout.windows.push_back({w->Id(), w->Side()});
    layout.relations = m_relations;
    layout.nextWindowId = m_nextWindowId;
    const size_t before = layout.windows.size();
    S_BATTLEFILE_RESULT result;
    if (!LoadBattleFile(path, layout, *m_sides, *m_counter, result, error)) return false;
    // The file's new sides become windows in a row from the insertion point.
    QPoint at = RightOfLast();
    std::map<int, int> ids;  // the layout's window id -> the window made for it
    for (size_t i = before; i < layout.windows.size(); ++i) {
        CSimulatorSideWindow* w = MakeWindow(layout.windows[i].side, at);
        ids[layout.windows[i].id] = w->Id();
        at.rx() += w->width() + 10;
    }
    m_relations.clear();
    for (S_VIEWSIMULATOR_RELATION r : layout.relations) {
        // MakeWindow hands out its own ids, so relations to the new windows are translated from
        // the layout's ids. Ids of windows that were there before are not in the map and stay as
        // they are.
        if (ids.contains(r.fromWindow)) r.fromWindow = ids[r.fromWindow];
        if (ids.contains(r.toWindow)) r.toWindow = ids[r.toWindow];
        m_relations.push_back(r);
    }
    UpdateSize();
    update();
    Reload();
    emit groupsChanged();
    return true;
}

void CSimulatorRelations::RunCommand(int command, const QPoint& at) {
    switch (command) {
        case CMD_NEW_SIDE:
            NewSide(at);
            break;
        case CMD_SAVE:
        case CMD_LOAD: {
            const bool save = command == CMD_SAVE;
            QString path;
            path = m_chooseFile ? m_chooseFile(save) : ChooseBattleFile(save);
            // An empty path means the choice was cancelled.
            if (path.isEmpty()) return;
            QString error;
            if (!(save ? SaveBattleTable(path, error) : LoadBattleTable(path, error)) && !error.isEmpty())
                QMessageBox::critical(this, {}, CStringTable::Format(STRID::FileError, {error}));
            break;
        }
        case CMD_CLEAR: {
            const QString question = LoadResString(STRID::MacroConfirmQuestion);
            // The question can be answered by a callback; in the message box No is the default,
            // since Clear(true) empties the document's sides as well.
            const bool yes = m_ask ? m_ask(question)
                                   : QMessageBox::question(this, {}, question, QMessageBox::Yes | QMessageBox::No,
                                                           QMessageBox::No) == QMessageBox::Yes;
            if (yes) Clear(true);
            break;
        }
        default:
            break;
    }
}

void CSimulatorRelations::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    for (const auto& [id, text] : {std::pair{CMD_NEW_SIDE, STRID::SimNewSide}, std::pair{CMD_SAVE, STRID::SimSave},
                                   std::pair{CMD_LOAD, STRID::SimLoad}, std::pair{CMD_CLEAR, STRID::SimRemoveAllSides}})
        menu.addAction(LoadResString(text))->setData(int(id));
    // The menu opens at the global position, while a new side is placed at the click's position
    // within the view.
    if (QAction* chosen = menu.exec(event->globalPos())) RunCommand(chosen->data().toInt(), event->pos());
}

void CSimulatorRelations::mousePressEvent(QMouseEvent* event) {
    // The view needs the focus for Space and the period key to reach it.
    setFocus();
    if (event->button() == Qt::LeftButton) ClickAt(event->position().toPoint());
}

void CSimulatorRelations::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space: {
            for (S_VIEWSIMULATOR_RELATION& r : m_relations)
                if (r.selected) r.state = NextRelationState(r.state);
            update();
            // Unlike a click that changes a state, the keys restart a run with a fixed count. They
            // do so even when no relation is selected.
            SettingsChanged(true);
            return;
        }
        case Qt::Key_Period: {
            auto it = std::find_if(m_relations.begin(), m_relations.end(),
                                   [](const S_VIEWSIMULATOR_RELATION& r) { return r.selected != 0; });
            if (it != m_relations.end()) m_relations.erase(it);
            update();
            SettingsChanged(true);
            return;
        }
        case Qt::Key_Escape:
            if (QWidget* top = window()) top->close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CSimulatorRelations::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Screen(m_display, kBackground, QColor(200, 212, 225)));
    p.setRenderHint(QPainter::Antialiasing);
    // The lines are worked out from the windows' present places at each paint, so a moved window
    // needs no change to its relations, only a repaint.
    std::map<int, QRect> rects;
    for (CSimulatorSideWindow* w : SideWindows()) rects[w->Id()] = w->geometry();
    for (const S_VIEWSIMULATOR_RELATION& r : m_relations) {
        if (!rects.contains(r.fromWindow) || !rects.contains(r.toWindow)) continue;
        const auto line = RelationLine(rects[r.fromWindow], rects[r.toWindow]);
        if (!line) continue;
        const QColor colour = r.state != kRelationNone ? Screen(m_display, kActiveRelation, QColor(200, 40, 40))
                                                       : Screen(m_display, kInactiveRelation, QColor(90, 90, 90));
        p.setPen(QPen(colour, r.selected ? 4 : 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(*line);
        // An arrow head where only one side fires: at the to window (state 2) or the from window (state 3).
        if (r.state == kRelationFromTo || r.state == kRelationToFrom) {
            const QPointF tip = r.state == kRelationFromTo ? line->p1() : line->p2();
            const QPointF tail = r.state == kRelationFromTo ? line->p2() : line->p1();
            // The head's two back corners lie 14 pixels from the tip, 0.4 radians (about 23
            // degrees) to either side of the line. For a line running right to a tip at (100, 50)
            // the angle is 0 and the corners are near (87, 55.5) and (87, 44.5).
            const double angle = std::atan2(tip.y() - tail.y(), tip.x() - tail.x());
            QPainterPath head;
            head.moveTo(tip);
            head.lineTo(tip - QPointF(std::cos(angle - 0.4) * 14, std::sin(angle - 0.4) * 14));
            head.lineTo(tip - QPointF(std::cos(angle + 0.4) * 14, std::sin(angle + 0.4) * 14));
            head.closeSubpath();
            p.fillPath(head, colour);
        }
    }
    // The dashed line is shown only while a relation is being dragged, from the anchor on the
    // source window to the last reported mouse position.
    if (m_dragSource >= 0) {
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawLine(m_dragStart, m_dragEnd);
    }
}
