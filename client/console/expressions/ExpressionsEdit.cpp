#include "client/console/expressions/ExpressionsEdit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/FontsAndColors.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

namespace {

// A list whose rows drag the text of their first column.
class CDragTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setText(items.first()->text(0));
        return data;
    }
};

QString Section() { return QStringLiteral("Dialog\\%1").arg(CExpressionsEdit::kDialogId); }

QColor TokenColour(int kind) {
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

}  // namespace

CExpressionsEdit::CExpressionsEdit(const QString& expression, CZELKDoc* doc, int32_t viewId, QWidget* parent)
    : QDialog(parent), CExpressionsHelper(doc, viewId) {
    setObjectName(QStringLiteral("ExpressionsEdit"));
    setWindowTitle(QStringLiteral("Expression"));
    m_objects = new QListWidget;
    m_fields = new CDragTree;
    m_help = new CDragTree;
    m_editor = new QTextEdit;
    m_result = new QLineEdit;
    m_result->setReadOnly(true);
    m_editor->setAcceptRichText(false);
    QFont font = MakeProgramFont(FONT_MAP_FOOTER);
    if (font.family().isEmpty()) font = QFont();
    m_editor->setFont(font);
    m_fields->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    m_help->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Description")});
    for (QTreeWidget* list : {m_fields, m_help}) {
        list->setRootIsDecorated(false);
        list->setDragEnabled(true);
        list->setDragDropMode(QAbstractItemView::DragOnly);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lists = new QSplitter(Qt::Horizontal);
    lists->addWidget(m_objects);
    lists->addWidget(m_fields);
    lists->addWidget(m_help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lists, 3);
    layout->addWidget(m_editor, 2);
    layout->addWidget(m_result);
    layout->addWidget(buttons);
    resize(760, 520);

    int selected = -1;
    for (const QString& entry : FillObjectList(selected)) m_objects->addItem(entry);
    if (selected >= 0) {
        m_objects->setCurrentRow(selected);
        OnObjectChanged(selected, m_objects->item(selected)->text());
    }
    ShowFields();
    for (const auto& row : FillHelpList())
        new QTreeWidgetItem(m_help, QStringList{row.name, row.value, row.description});

    CProfile* profile = CProfile::App();
    const QStringList keys{QStringLiteral("Name1"), QStringLiteral("Value1"), QStringLiteral("Name2"),
                           QStringLiteral("Value2"), QStringLiteral("Description2")};
    for (int i = 0; i < keys.size(); ++i) {
        QTreeWidget* list = i < 2 ? m_fields : m_help;
        const int def = i < 2 ? 120 : 90;
        list->setColumnWidth(i < 2 ? i : i - 2, profile ? profile->GetInt(Section(), keys[i], def) : def);
    }

    m_editor->setPlainText(expression);
    m_editor->document()->setModified(false);
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (!m_colouring) m_countdown = 4;
    });
    connect(m_objects, &QListWidget::currentRowChanged, this, [this](int row) {
        OnObjectChanged(row, row >= 0 ? m_objects->item(row)->text() : QString());
        ShowFields();
        m_countdown = 1;
    });
    connect(&m_timer, &QTimer::timeout, this, &CExpressionsEdit::Tick);
    m_timer.start(kTimerMs);
    m_countdown = 1;
}

CExpressionsEdit::~CExpressionsEdit() {
    m_timer.stop();
    SaveColumns();
}

void CExpressionsEdit::SaveColumns() {
    CProfile* profile = CProfile::App();
    if (!profile) return;
    profile->WriteInt(Section(), QStringLiteral("Name1"), m_fields->columnWidth(0));
    profile->WriteInt(Section(), QStringLiteral("Value1"), m_fields->columnWidth(1));
    profile->WriteInt(Section(), QStringLiteral("Name2"), m_help->columnWidth(0));
    profile->WriteInt(Section(), QStringLiteral("Value2"), m_help->columnWidth(1));
    profile->WriteInt(Section(), QStringLiteral("Description2"), m_help->columnWidth(2));
}

void CExpressionsEdit::ShowFields() {
    std::vector<S_FIELDROW> rows;
    if (!FillFieldList(rows)) return;
    m_fields->clear();
    for (const auto& row : rows) new QTreeWidgetItem(m_fields, QStringList{row.name, row.value});
}

QString CExpressionsEdit::Expression() const {
    QString text = m_editor->toPlainText();
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

QString CExpressionsEdit::Result() const { return m_result->text(); }

void CExpressionsEdit::Tick() {
    if (m_countdown == 0) return;
    if (--m_countdown == 0) m_result->setText(EvaluateText(Expression()));
}

void CExpressionsEdit::ShowTokens(const S_COMPILEDEXPRESSION& expression) {
    // The spans count characters of the one-line text: map them back over the line breaks.
    const QString text = m_editor->toPlainText();
    std::vector<int> position;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] != u'\n' && text[i] != u'\r') position.push_back(i);
    m_colouring = true;
    QTextCursor cursor(m_editor->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    cursor.mergeCharFormat(plain);
    for (const S_EXPRESSIONSPAN& span : expression.m_spans) {
        if (span.start < 0 || span.length <= 0 || size_t(span.start + span.length) > position.size()) continue;
        QTextCharFormat format;
        format.setForeground(TokenColour(span.kind));
        for (int k = span.start; k < span.start + span.length; ++k) {
            cursor.setPosition(position[size_t(k)]);
            cursor.setPosition(position[size_t(k)] + 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    m_colouring = false;
}
