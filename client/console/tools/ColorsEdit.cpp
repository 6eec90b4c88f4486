/*
 * Joins the expression dialog to the colour helper: the text is evaluated to a colour, and a
 * sample label shows that colour on the chosen background. Evaluate sets the text colour and
 * BackgroundChanged the background; both end in ShowSample, which paints from the two stored
 * colours. The name list and the picker edit the text through Insert, so their colour reaches the
 * sample when the text is evaluated. The constructor makes the widgets before it calls Start and
 * restores the stored background last.
 */
#include "client/console/tools/ColorsEdit.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/widgets/Label.h"
#include "client/widgets/WindowHelpers.h"
#include "platform/Profile.h"

// Section() is static, so it can be passed to the base dialog before the CColorsEditCore part of
// this object is built.
CColorsEdit::CColorsEdit(CTableCatalog& catalog, const QString& expression, const CTableSettings* tables,
                         CGameParts* doc, int32_t viewId, QWidget* parent, const CDisplaySettings* display)
    : CExpressionDialog(
          Section(), {LoadResString(COLUMNID::Name), LoadResString(STRID::ValueColumn)},
          {LoadResString(COLUMNID::Name), LoadResString(STRID::ValueColumn), LoadResString(COLUMNID::Description)},
          parent, display),
      CColorsEditCore(catalog, tables, doc, viewId) {
    setObjectName(QStringLiteral("ColorsEdit"));
    setWindowTitle(LoadResString(STRID::ConsoleColorsEditTitle));
    m_sample = new CLabel(LoadResString(STRID::ConsoleColorsSample));
    m_sample->setObjectName(QStringLiteral("sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumHeight(28);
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
    // Adding the first item to an empty combo box selects it; -1 leaves the box blank until the
    // user picks a name.
    m_names->setCurrentIndex(-1);
    m_picker = new QPushButton(LoadResString(STRID::ConsolePickColor));
    m_picker->setObjectName(QStringLiteral("picker"));

    auto* colours = new QGridLayout;
    colours->addWidget(new QLabel(LoadResString(STRID::ConsoleBackgroundLabel)), 0, 0);
    colours->addWidget(m_backgrounds, 0, 1);
    colours->addWidget(new QLabel(LoadResString(STRID::ConsoleColorNamesLabel)), 0, 2);
    colours->addWidget(m_names, 0, 3);
    colours->addWidget(m_picker, 0, 4);
    colours->addWidget(m_sample, 1, 0, 1, 5);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLists(), 3);
    layout->addWidget(Editor(), 2);
    layout->addLayout(colours);
    layout->addWidget(m_error);
    layout->addWidget(MakeButtons());
    resize(760, 560);

    // The label and error widgets that Evaluate writes to must exist by now.
    Start(*this, expression);
    connect(m_backgrounds, &QComboBox::currentIndexChanged, this, [this](int mode) { BackgroundChanged(mode); });
    // activated fires on the user's choice even if the index stays the same, so one name can be
    // inserted twice running.
    connect(m_names, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) Insert(NameLiteral(m_names->itemText(index)));
    });
    connect(m_picker, &QPushButton::clicked, this, [this] { PickColor(); });
    {
        // The handler is already connected; blocking the signal keeps it from running here as well
        // as in the direct call below. That call is needed because restoring index 0 would change
        // nothing and emit nothing.
        const QSignalBlocker block(m_backgrounds);
        m_backgrounds->setCurrentIndex(LoadBackgroundMode(CProfile::App()));
    }
    BackgroundChanged(m_backgrounds->currentIndex());
}

QString CColorsEdit::Expression() const {
    // The script language reads no line breaks: each is a blank, so that a
    // rule written on several lines compiles as it reads.
    QString text = Editor()->toPlainText();
    // Each break is swapped for one blank, so the text keeps its length and character positions.
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

void CColorsEdit::BackgroundChanged(int mode) {
    SaveBackgroundMode(CProfile::App(), mode);
    // An index outside the table, such as -1 for no choice, keeps the last background colour.
    if (mode >= 0 && size_t(mode) < kBackgroundModes.size()) m_sampleBackground = BackgroundColor(Display(), mode);
    ShowSample();
    m_countdown = 1;
}

void CColorsEdit::ShowSample() {
    m_sample->SetTextColor(ColorFromRef(m_sampleText)).SetBackground(ColorFromRef(m_sampleBackground));
}

void CColorsEdit::Evaluate() {
    QString error;
    m_sampleText = EvaluateColor(Expression(), &error);
    m_error->setText(error);
    ShowSample();
}

void CColorsEdit::Insert(const QString& text) {
    QTextCursor cursor = Editor()->textCursor();
    // Read before the insertion, which moves the cursor. A nine-character literal put over a
    // selection at 7 to 10 ends up selected from 7 to 16, so the next pick replaces it.
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    Editor()->setTextCursor(cursor);
    m_countdown = 1;
}

void CColorsEdit::PickColor() {
    std::array<COLORREF, 16> custom{};
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = 0xFFFFFF;
    // With nothing usable stored, the colour dialog keeps the custom colours it already has.
    if (LoadCustomColors(CProfile::App(), custom))
        for (size_t i = 0; i < custom.size(); ++i) QColorDialog::setCustomColor(int(i), ColorFromRef(custom[i]));
    const QColor chosen = QColorDialog::getColor(ColorFromRef(m_sampleText), this);
    // Cancelling leaves both the text and the stored custom colours as they were.
    if (!chosen.isValid()) return;
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = ColorToRef(QColorDialog::customColor(int(i)));
    SaveCustomColors(CProfile::App(), custom);
    Insert(ColorLiteral(ColorToRef(chosen)));
}

void CColorsEdit::ShowTokens(const S_COMPILEDEXPRESSION& expression) {
    // The text is compiled with its line breaks, so the spans count the editor's characters.
    const int length = int(Editor()->toPlainText().size());
    // Format changes make a text edit report a text change too; the flag is up for as long as the
    // colours are being applied.
    m_colouring = true;
    QTextCursor cursor(Editor()->document());
    // Everything goes back to black first, so that characters no span covers lose their earlier
    // colour. The separate cursor leaves the user's caret and selection alone.
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    cursor.mergeCharFormat(plain);
    for (const S_EXPRESSIONSPAN& span : expression.m_spans) {
        // A span must lie wholly inside the text: with 10 characters, one at 8 of length 3 ends at
        // 11 and is skipped.
        if (span.start < 0 || span.length <= 0 || span.start + span.length > length) continue;
        QTextCharFormat format;
        format.setForeground(TokenColour(span.kind));
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    m_colouring = false;
}
