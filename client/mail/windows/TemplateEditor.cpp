/*
 * Shows one template's text in a plain editor and writes changes back to the store it came from.
 * m_shown remembers which template that is: ShowTemplate sets it, and StoreText takes the store,
 * the type and the template from it. The document's modified flag decides whether there is
 * anything to write, so it is reset whenever a text is loaded or stored. An edited text has to be
 * stored before m_shown changes, or it would go to the wrong template.
 */
#include "client/mail/windows/TemplateEditor.h"

#include <QDateTime>
#include <QPalette>

#include "client/foundation/DisplaySettings.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/mail/windows/TemplatesBroadcast.h"
#include "client/widgets/StatusLine.h"

namespace {
QFont MailEditorFont(const CDisplaySettings* display) {
    S_FONTSETTING f = FontOf(display, FONT_MAIL_EDITOR);
    // An empty face replaces the whole setting, size and style included, while a size of 0 or less
    // leaves Qt's own size.
    if (f.face.empty()) f = DefaultFont(FONT_MAIL_EDITOR);
    QFont font(QString::fromStdU16String(f.face));
    if (f.size > 0) font.setPixelSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}
QString NoTemplateText() {
    return CStringTable::Has(STRID::MailNoTemplate) ? CStringTable::Get(STRID::MailNoTemplate)
                                                    : QStringLiteral("No template is selected");
}
COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
}  // namespace

CTemplateEditor::CTemplateEditor(CMailTemplateContainer* program, std::shared_ptr<CGameTemplates> game,
                                 CTemplatesBroadcast* broadcast, QWidget* parent, const CDisplaySettings* display)
    : CExRichEditView(parent, display), m_program(program), m_game(std::move(game)), m_broadcast(broadcast) {
    setObjectName(QStringLiteral("TemplateEditor"));
    setLineWrapMode(QTextEdit::NoWrap);
    setAcceptRichText(false);
    setFont(MailEditorFont(Display()));
    if (m_broadcast) m_broadcast->Register(this);
    ShowEmpty();
}

CTemplateEditor::~CTemplateEditor() {
    // The document belongs to the base class and still exists here, so a last edit can be stored.
    // Unregistering keeps the broadcast, which holds a bare pointer, from calling a destroyed
    // editor.
    StoreText();
    if (m_broadcast) m_broadcast->Unregister(this);
}

CMailTemplateContainer* CTemplateEditor::Store(bool common) const {
    return common ? m_program : (m_game ? &m_game->Store() : nullptr);
}

void CTemplateEditor::ShowEmpty() {
    m_header = NoTemplateText();
    SetHeaderText(m_header);
    setPlainText(QString());
    setReadOnly(true);
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

void CTemplateEditor::ShowNone() {
    StoreText();
    m_shown = S_MAILTEMPLATEITEM::New(true, -1);
    ShowEmpty();
}

void CTemplateEditor::ShowTemplate(const S_MAILTEMPLATEITEM& given) {
    StoreText();
    if (given.SameTemplate(m_shown)) return;
    // A copy, since the handover below may replace it with another editor's newer text. That has
    // to happen before m_shown and the document are filled from it.
    S_MAILTEMPLATEITEM item = given;
    if (item.type < 0) {
        m_shown = item;
        ShowEmpty();
        return;
    }
    if (item.common && m_broadcast) m_broadcast->HandOver(this, item);
    m_shown = item;
    const QString name = QString::fromStdU16String(item.tpl.name);
    const QString created =
        QDateTime::fromSecsSinceEpoch(item.tpl.created).toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
    m_header = QStringLiteral("Name: %1 Created: %2").arg(name, created);
    const std::u16string labelName = u"Name:", labelCreated = u"Created:";
    const std::u16string valueName = name.toStdU16String(), valueCreated = created.toStdU16String();
    const COLORREF shadow = ToColorRef(palette().color(QPalette::Dark));
    const COLORREF normal = ToColorRef(palette().color(QPalette::Text));
    S_STATUSITEMDESCRIPTION items[4];
    const std::u16string* texts[4] = {&labelName, &valueName, &labelCreated, &valueCreated};
    for (int i = 0; i < 4; ++i) {
        items[i].text = texts[i]->c_str();
        items[i].useDefaultText = 0;
        items[i].textColor = i % 2 ? normal : shadow;
    }
    SetHeaderItems(items, 4);
    // Every kind of line end in the stored text becomes one line break.
    QString text = QString::fromStdU16String(item.tpl.text);
    // The pair goes first: the other way round, "a\r\nb" would become "a\n\nb" and gain an empty
    // line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    setReadOnly(false);
    setPlainText(text);
    setTextColor(Qt::black);
    document()->clearUndoRedoStacks();
    document()->setModified(false);
}

void CTemplateEditor::StoreText() {
    if (m_shown.type < 0 || !document()->isModified()) return;
    document()->setModified(false);
    QString text = toPlainText();
    // The stores get Windows line ends, so "one\ntwo" is stored as "one\r\ntwo".
    text.replace(u'\n', QStringLiteral("\r\n"));
    m_shown.tpl.text = text.toStdU16String();
    CMailTemplateContainer* store = Store(m_shown.common);
    if (!store) return;
    store->UpdateTemplate(m_shown.type, m_shown.tpl);
    // A game template also needs a commit of the game's store; for a program template the update
    // of its container is all that happens here.
    if (!m_shown.common && m_game) m_game->Commit();
}

bool CTemplateEditor::HandOver(S_MAILTEMPLATEITEM& item) {
    // Without unsaved changes the answer is false and the item stays as the asker passed it.
    // Otherwise StoreText has put the typed text into m_shown, so the copy carries it.
    if (!item.SameTemplate(m_shown) || !document()->isModified()) return false;
    StoreText();
    item = m_shown;
    return true;
}

void CTemplateEditor::focusOutEvent(QFocusEvent* event) {
    StoreText();
    CExRichEditView::focusOutEvent(event);
}
