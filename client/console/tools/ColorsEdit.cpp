#include "client/console/tools/ColorsEdit.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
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

CColorsEdit::CColorsEdit(const QString& expression, CZELKDoc* doc, int32_t viewId, QWidget* parent)
    : QDialog(parent), CColorsEditCore(doc, viewId) {
    setObjectName(QStringLiteral("ColorsEdit"));
    setWindowTitle(LoadResString(STRID::ConsoleColorsEditTitle));
    m_objects = new QListWidget;
    m_fields = new CDragTree;
    m_help = new CDragTree;
    m_editor = new QTextEdit;
    m_editor->setAcceptRichText(false);
    QFont font = MakeProgramFont(FONT_MAP_FOOTER);
    if (font.family().isEmpty()) font = QFont();
    m_editor->setFont(font);
    m_fields->setHeaderLabels({LoadResString(COLUMNID::Name), LoadResString(STRID::ValueColumn)});
    m_help->setHeaderLabels(
        {LoadResString(COLUMNID::Name), LoadResString(STRID::ValueColumn), LoadResString(COLUMNID::Description)});
    for (QTreeWidget* list : {m_fields, m_help}) {
        list->setRootIsDecorated(false);
        list->setDragEnabled(true);
        list->setDragDropMode(QAbstractItemView::DragOnly);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    m_sample = new QLabel(LoadResString(STRID::ConsoleColorsSample));
    m_sample->setObjectName(QStringLiteral("sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumHeight(28);
    m_sample->setAutoFillBackground(true);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->setWordWrap(true);
    m_backgrounds = new QComboBox;
    m_backgrounds->setObjectName(QStringLiteral("backgrounds"));
    for (const S_BACKGROUNDMODE& mode : kBackgroundModes) m_backgrounds->addItem(QString::fromLatin1(mode.text));
    m_names = new QComboBox;
    m_names->setObjectName(QStringLiteral("colourNames"));
    for (const QString& name : ColorNames()) m_names->addItem(name);
    m_names->setCurrentIndex(-1);
    m_picker = new QPushButton(LoadResString(STRID::ConsolePickColor));
    m_picker->setObjectName(QStringLiteral("picker"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* lists = new QSplitter(Qt::Horizontal);
    lists->addWidget(m_objects);
    lists->addWidget(m_fields);
    lists->addWidget(m_help);
    auto* colours = new QGridLayout;
    colours->addWidget(new QLabel(LoadResString(STRID::ConsoleBackgroundLabel)), 0, 0);
    colours->addWidget(m_backgrounds, 0, 1);
    colours->addWidget(new QLabel(LoadResString(STRID::ConsoleColorNamesLabel)), 0, 2);
    colours->addWidget(m_names, 0, 3);
    colours->addWidget(m_picker, 0, 4);
    colours->addWidget(m_sample, 1, 0, 1, 5);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lists, 3);
    layout->addWidget(m_editor, 2);
    layout->addLayout(colours);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    resize(760, 560);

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
    connect(m_backgrounds, &QComboBox::currentIndexChanged, this, [this](int mode) { BackgroundChanged(mode); });
    connect(m_names, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) Insert(NameLiteral(m_names->itemText(index)));
    });
    connect(m_picker, &QPushButton::clicked, this, [this] { PickColor(); });
    connect(&m_timer, &QTimer::timeout, this, &CColorsEdit::Tick);
    m_timer.start(kTimerMs);
    {
        const QSignalBlocker block(m_backgrounds);
        m_backgrounds->setCurrentIndex(LoadBackgroundMode(profile));
    }
    BackgroundChanged(m_backgrounds->currentIndex());
}

CColorsEdit::~CColorsEdit() {
    m_timer.stop();
    if (CProfile* profile = CProfile::App()) {
        profile->WriteInt(Section(), QStringLiteral("Name1"), m_fields->columnWidth(0));
        profile->WriteInt(Section(), QStringLiteral("Value1"), m_fields->columnWidth(1));
        profile->WriteInt(Section(), QStringLiteral("Name2"), m_help->columnWidth(0));
        profile->WriteInt(Section(), QStringLiteral("Value2"), m_help->columnWidth(1));
        profile->WriteInt(Section(), QStringLiteral("Description2"), m_help->columnWidth(2));
    }
}

QString CColorsEdit::Expression() const {
    // The script language reads no line breaks: each is a blank, so that a
    // rule written on several lines compiles as it reads.
    QString text = m_editor->toPlainText();
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

void CColorsEdit::ShowFields() {
    std::vector<S_FIELDROW> rows;
    if (!FillFieldList(rows)) return;
    m_fields->clear();
    for (const auto& row : rows) new QTreeWidgetItem(m_fields, QStringList{row.name, row.value});
}

void CColorsEdit::BackgroundChanged(int mode) {
    SaveBackgroundMode(CProfile::App(), mode);
    if (mode >= 0 && size_t(mode) < kBackgroundModes.size()) m_sampleBackground = BackgroundColor(mode);
    ShowSample();
    m_countdown = 1;
}

void CColorsEdit::ShowSample() {
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(m_sampleText));
    palette.setColor(QPalette::Window, ColorFromRef(m_sampleBackground));
    m_sample->setPalette(palette);
}

void CColorsEdit::Tick() {
    if (m_countdown == 0) return;
    if (--m_countdown != 0) return;
    QString error;
    m_sampleText = EvaluateColor(Expression(), &error);
    m_error->setText(error);
    ShowSample();
}

void CColorsEdit::Insert(const QString& text) {
    QTextCursor cursor = m_editor->textCursor();
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_countdown = 1;
}

void CColorsEdit::PickColor() {
    std::array<COLORREF, 16> custom{};
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = 0xFFFFFF;
    if (LoadCustomColors(CProfile::App(), custom))
        for (size_t i = 0; i < custom.size(); ++i) QColorDialog::setCustomColor(int(i), ColorFromRef(custom[i]));
    const QColor chosen = QColorDialog::getColor(ColorFromRef(m_sampleText), this);
    if (!chosen.isValid()) return;
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = ColorToRef(QColorDialog::customColor(int(i)));
    SaveCustomColors(CProfile::App(), custom);
    Insert(ColorLiteral(ColorToRef(chosen)));
}

void CColorsEdit::ShowTokens(const S_COMPILEDEXPRESSION& expression) {
    // The text is compiled with its line breaks, so the spans count the editor's characters.
    const int length = int(m_editor->toPlainText().size());
    m_colouring = true;
    QTextCursor cursor(m_editor->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    cursor.mergeCharFormat(plain);
    for (const S_EXPRESSIONSPAN& span : expression.m_spans) {
        if (span.start < 0 || span.length <= 0 || span.start + span.length > length) continue;
        QTextCharFormat format;
        format.setForeground(TokenColour(span.kind));
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    m_colouring = false;
}
