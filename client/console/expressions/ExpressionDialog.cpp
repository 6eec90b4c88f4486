/*
 * Builds the parts the expression dialogs share: three lists, a plain-text editor and a timer
 * whose countdown delays evaluation. The constructor only creates the widgets; the derived dialog
 * places them in its layout and then calls Start, which fills them from the helper and connects
 * the signals last. From then on typing and object picks set m_countdown, and Tick runs the
 * derived Evaluate when the count reaches 0. Start and the destructor read and write the column
 * widths under the same keys.
 */
#include "client/console/expressions/ExpressionDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>

#include "client/console/expressions/ExpressionsHelper.h"
#include "client/foundation/DisplaySettings.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {

// A list whose rows drag the text of their first column.
class CDragTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    // Only the first dragged row counts, and its column 0 whichever cell was grabbed. A null
    // result starts no drag.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setText(items.first()->text(0));
        return data;
    }
};

// The profile keys of the column widths: the fields list's two columns, then the help list's three.
const QStringList& ColumnKeys() {
    // The place of a key decides its column: 0 and 1 are the fields list's columns, i - 2 is the
    // help list's, so index 3 is help column 1. Start and the destructor both compute it this way,
    // so a key inserted in the middle shifts the widths of both lists.
    static const QStringList keys{QStringLiteral("Name1"), QStringLiteral("Value1"), QStringLiteral("Name2"),
                                  QStringLiteral("Value2"), QStringLiteral("Description2")};
    return keys;
}

}  // namespace

CExpressionDialog::CExpressionDialog(QString section, const QStringList& fieldCaptions, const QStringList& helpCaptions,
                                     QWidget* parent, const CDisplaySettings* display)
    : QDialog(parent), m_section(std::move(section)), m_display(display) {
    // Created without a parent: each widget gets one when it is put into a splitter or layout, so
    // the derived dialog has to place them all.
    m_objects = new QListWidget;
    m_fields = new CDragTree;
    m_help = new CDragTree;
    m_editor = new QTextEdit;
    m_editor->setAcceptRichText(false);
    QFont font = MakeProgramFont(FontOf(m_display, FONT_MAP_FOOTER));
    // A font without a family name gives way to the application's default font.
    if (font.family().isEmpty()) font = QFont();
    m_editor->setFont(font);
    m_fields->setHeaderLabels(fieldCaptions);
    m_help->setHeaderLabels(helpCaptions);
    for (QTreeWidget* list : {m_fields, m_help}) {
        list->setRootIsDecorated(false);
        list->setDragEnabled(true);
        list->setDragDropMode(QAbstractItemView::DragOnly);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

CExpressionDialog::~CExpressionDialog() {
    // The derived dialog is already destroyed here, and Tick would call its pure virtual Evaluate.
    m_timer.stop();
    CProfile* profile = CProfile::App();
    if (!profile) return;
    const QStringList& keys = ColumnKeys();
    for (int i = 0; i < keys.size(); ++i)
        profile->WriteInt(m_section, keys[i], (i < 2 ? m_fields : m_help)->columnWidth(i < 2 ? i : i - 2));
}

QSplitter* CExpressionDialog::MakeLists() {
    auto* lists = new QSplitter(Qt::Horizontal);
    lists->addWidget(m_objects);
    lists->addWidget(m_fields);
    lists->addWidget(m_help);
    return lists;
}

QDialogButtonBox* CExpressionDialog::MakeButtons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return buttons;
}

// The helper is kept by pointer for the later signals, so it must live as long as they can fire.
// m_countdown stays 0, so a dialog that wants its opening text evaluated sets the count after this
// call.
void CExpressionDialog::Start(CExpressionsHelper& helper, const QString& expression) {
    m_helper = &helper;
    int selected = -1;
    for (const QString& entry : helper.FillObjectList(selected)) m_objects->addItem(entry);
    if (selected >= 0) {
        m_objects->setCurrentRow(selected);
        // The row signal is not connected yet, so the helper is told of the preselected entry by
        // hand. For races this call is what gives the field list its object.
        helper.OnObjectChanged(selected, m_objects->item(selected)->text());
    }
    // Comes before the help list, whose system variables are evaluated on the row that filling the
    // fields stores.
    ShowFields();
    for (const auto& row : helper.FillHelpList())
        new QTreeWidgetItem(m_help, QStringList{row.name, row.value, row.description});

    CProfile* profile = CProfile::App();
    const QStringList& keys = ColumnKeys();
    for (int i = 0; i < keys.size(); ++i) {
        QTreeWidget* list = i < 2 ? m_fields : m_help;
        const int def = i < 2 ? 120 : 90;
        list->setColumnWidth(i < 2 ? i : i - 2, profile ? profile->GetInt(m_section, keys[i], def) : def);
    }

    m_editor->setPlainText(expression);
    m_editor->document()->setModified(false);
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        // Applying colours also emits textChanged; without the flag each evaluation would start
        // the next countdown. Every edit sets the count back to 4, so with 500 ms ticks the
        // evaluation comes 1.5 to 2 seconds after the last one.
        if (!m_colouring) m_countdown = 4;
    });
    connect(m_objects, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means no current item; the helper ignores the empty text and keeps its earlier
        // pick.
        m_helper->OnObjectChanged(row, row >= 0 ? m_objects->item(row)->text() : QString());
        ShowFields();
        m_countdown = 1;
    });
    connect(&m_timer, &QTimer::timeout, this, &CExpressionDialog::Tick);
    m_timer.start(kTimerMs);
}

void CExpressionDialog::ShowFields() {
    std::vector<CExpressionsHelper::S_FIELDROW> rows;
    if (!m_helper->FillFieldList(rows)) return;
    m_fields->clear();
    for (const auto& row : rows) new QTreeWidgetItem(m_fields, QStringList{row.name, row.value});
}

void CExpressionDialog::Tick() {
    // 0 means idle and is tested before the decrement, so the count never goes negative. From 4,
    // the fourth call evaluates, and later calls do nothing until the count is set again.
    if (m_countdown == 0 || --m_countdown != 0) return;
    Evaluate();
}

QColor CExpressionDialog::TokenColour(int kind) {
    switch (kind) {
        case 0:
            return QColor(0, 128, 0);  // string literals
        case 1:
            return QColor(0, 0, 128);  // function names
        case 2:
            return QColor(128, 0, 0);  // column references
        default:
            return Qt::black;
    }
}
