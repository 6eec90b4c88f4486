/*
 * Joins the shared dialog with the helper in one object: the dialog's countdown calls Evaluate,
 * which passes the one-line text to the helper's EvaluateText, and that calls back ShowTokens to
 * colour the editor before the value returns. The expression is handled without line breaks
 * throughout, while the editor keeps them, so ShowTokens has to translate positions between the
 * two.
 */
#include "client/console/expressions/ExpressionsEdit.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString Section() { return QStringLiteral("Dialog\\%1").arg(CExpressionsEdit::kDialogId); }

}  // namespace

// The dialog base is built before the helper base, so the helper can be handed over only in the
// body, through Start, once both exist and the widgets are placed.
CExpressionsEdit::CExpressionsEdit(CTableCatalog& catalog, const QString& expression, CGameParts* doc, int32_t viewId,
                                   QWidget* parent, const CDisplaySettings* display)
    : CExpressionDialog(Section(), {QStringLiteral("Name"), QStringLiteral("Value")},
                        {QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Description")}, parent,
                        display),
      CExpressionsHelper(catalog, doc, viewId) {
    setObjectName(QStringLiteral("ExpressionsEdit"));
    setWindowTitle(QStringLiteral("Expression"));
    m_result = new QLineEdit;
    m_result->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLists(), 3);
    layout->addWidget(Editor(), 2);
    layout->addWidget(m_result);
    layout->addWidget(MakeButtons());
    resize(760, 520);
    Start(*this, expression);
    // Start connects the typing signal after it sets the text, so the opening text starts no
    // countdown of its own; this evaluates it at the first tick.
    m_countdown = 1;
}

// Breaks are dropped with nothing put in their place: "1 +\n2" becomes "1 +2", and words parted
// only by a break run together.
QString CExpressionsEdit::Expression() const {
    QString text = Editor()->toPlainText();
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

QString CExpressionsEdit::Result() const { return m_result->text(); }

// A text that does not compile empties the result but keeps the earlier colours, as ShowTokens is
// not called for it.
void CExpressionsEdit::Evaluate() { m_result->setText(EvaluateText(Expression())); }

void CExpressionsEdit::ShowTokens(const S_COMPILEDEXPRESSION& expression) {
    // The spans count characters of the one-line text: map them back over the line breaks.
    const QString text = Editor()->toPlainText();
    // position[k] is the editor offset of character k of the one-line text. For "1 +\n2" it holds
    // 0, 1, 2, 4, so a span starting at 3 colours the character at offset 4.
    std::vector<int> position;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] != u'\n' && text[i] != u'\r') position.push_back(i);
    // Stays set over all the format changes below, so that they do not count as typing.
    m_colouring = true;
    QTextCursor cursor(Editor()->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    // Blackens the whole text first, or characters that are no longer tokens would keep their old
    // colour.
    cursor.mergeCharFormat(plain);
    for (const S_EXPRESSIONSPAN& span : expression.m_spans) {
        // A span reaching outside the mapped text is skipped, as position would be read past its
        // end.
        if (span.start < 0 || span.length <= 0 || size_t(span.start + span.length) > position.size()) continue;
        QTextCharFormat format;
        format.setForeground(TokenColour(span.kind));
        // Goes character by character, since a token may lie across a line break and its editor
        // offsets then have a gap.
        for (int k = span.start; k < span.start + span.length; ++k) {
            cursor.setPosition(position[size_t(k)]);
            cursor.setPosition(position[size_t(k)] + 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    m_colouring = false;
}
