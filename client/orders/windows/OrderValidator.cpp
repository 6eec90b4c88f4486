#include "client/orders/windows/OrderValidator.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/orders/OrderEditorCore.h"
#include "platform/Profile.h"

COrderValidator::COrderValidator(const S_ORDERREQUEST& request, QWidget* parent) : QDialog(parent) {
    // The title says what waits on the answer: the end of the turn, a send, a copy or a file.
    const int waiting = request.finish                       ? TextBeforeEndOfTurn
                        : request.reply == EOrderReply::Send ? TextBeforeSend
                        : request.reply == EOrderReply::File ? TextBeforeSave
                                                             : TextBeforeCopy;
    setWindowTitle(
        CStringTable::Format(TextTitle, {LoadResString(STRID::OrdersValidatorTitle), LoadResString(waiting)}));
    m_List = new QTreeWidget(this);
    m_List->setRootIsDecorated(false);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setHeaderLabels(
        {LoadResString(COLUMNID::Source), LoadResString(STRID::OrdersValidated), LoadResString(TextReason)});
    std::vector<S_ORDERLINE> lines = request.lines;
    if (request.first >= 0 || request.last >= 0) {
        if (request.last >= 0) lines.resize(size_t(request.last) + 1);
        lines.erase(lines.begin(),
                    lines.begin() + ptrdiff_t(std::min(size_t(std::max(request.first, 0)), lines.size())));
    }
    // Red means wrong: a line the order reader refused shows its message; a line it
    // only wrote in its own form (case, numbers) is not an error and keeps the text colour.
    const QColor red(0xE1, 0, 0);
    int wrong = 0;
    for (const S_ORDERLINE& l : lines) {
        const QString normalized = QString::fromUtf16(l.normalized.data(), qsizetype(l.normalized.size()));
        const QString reason = QString::fromUtf16(l.message.data(), qsizetype(l.message.size())).trimmed();
        auto* item = new QTreeWidgetItem({COrderEditorCore::OrderPart(l.line), normalized, reason});
        if (!reason.isEmpty()) {
            ++wrong;
            for (int c = 0; c < 3; ++c) item->setForeground(c, red);
            item->setToolTip(0, reason);
            item->setToolTip(2, reason);
        }
        if (normalized.isEmpty() && !COrderEditorCore::OrderPart(l.line).trimmed().isEmpty()) {
            // Taking the validated lines drops this one: say so instead of an empty cell.
            item->setText(1, LoadResString(TextLeftOut));
            QFont italic = item->font(1);
            italic.setItalic(true);
            item->setFont(1, italic);
        }
        m_List->addTopLevelItem(item);
    }
    // A line above the list says why the dialog came up.
    m_Summary = new QLabel(this);
    m_Summary->setWordWrap(true);
    m_Summary->setText(LoadResString(TextRewritten));
    if (wrong > 0) {
        m_Summary->setText(CStringTable::Format(TextWrongLines, {QString::number(wrong)}));
        QPalette p = m_Summary->palette();
        p.setColor(QPalette::WindowText, red);
        m_Summary->setPalette(p);
    }
    // Widths kept in the profile; without them the columns share the list's width.
    const QString section = QStringLiteral("Dialog\\310");
    const QStringList keys{QStringLiteral("Source"), QStringLiteral("Validated"), QStringLiteral("Reason")};
    const int third = (720 - m_List->verticalScrollBar()->sizeHint().width()) / 3 - 1;
    for (int i = 0; i < 3; ++i) {
        const int saved = CProfile::App() ? CProfile::App()->GetInt(section, keys[i], -1) : -1;
        m_List->setColumnWidth(i, saved > 0 ? saved : third);
    }
    connect(m_List->header(), &QHeaderView::sectionResized, this, [this, section, keys] {
        if (CProfile* p = CProfile::App())
            for (int i = 0; i < 3; ++i) p->WriteInt(section, keys[i], m_List->columnWidth(i));
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(LoadResString(STRID::OrdersUseNormalized), QDialogButtonBox::AcceptRole);
    QPushButton* keep = buttons->addButton(LoadResString(STRID::OrdersKeepAsWritten), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(UseNormalized); });
    connect(keep, &QPushButton::clicked, this, [this] { done(AsWritten); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(Abandon); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Summary);
    layout->addWidget(m_List);
    layout->addWidget(buttons);
    resize(740, 380);
}
