#include "client/orders/windows/OrderValidator.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/StringTable.h"
#include "client/orders/OrderEditorCore.h"
#include "platform/Profile.h"

namespace {}  // namespace

COrderValidator::COrderValidator(const S_ORDERREQUEST& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadResString(STRID::OrdersValidatorTitle));
    m_List = new QTreeWidget(this);
    m_List->setRootIsDecorated(false);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setHeaderLabels({LoadResString(COLUMNID::Source), LoadResString(STRID::OrdersValidated)});
    std::vector<S_ORDERLINE> lines = request.lines;
    if (request.first >= 0 || request.last >= 0) {
        if (request.last >= 0) lines.resize(size_t(request.last) + 1);
        lines.erase(lines.begin(),
                    lines.begin() + ptrdiff_t(std::min(size_t(std::max(request.first, 0)), lines.size())));
    }
    for (const S_ORDERLINE& l : lines) {
        auto* item = new QTreeWidgetItem({COrderEditorCore::OrderPart(l.line),
                                          QString::fromUtf16(l.normalized.data(), qsizetype(l.normalized.size()))});
        if (COrderEditorCore::OrderPart(l.line) !=
            QString::fromUtf16(l.normalized.data(), qsizetype(l.normalized.size())))
            item->setForeground(1, QColor(0xE1, 0, 0));
        m_List->addTopLevelItem(item);
    }
    // Widths kept in the profile; without them the two columns share the list's width.
    const QString section = QStringLiteral("Dialog\\310");
    const QStringList keys{QStringLiteral("Source"), QStringLiteral("Validated")};
    const int half = (540 - m_List->verticalScrollBar()->sizeHint().width()) / 2 - 1;
    for (int i = 0; i < 2; ++i) {
        const int saved = CProfile::App() ? CProfile::App()->GetInt(section, keys[i], -1) : -1;
        m_List->setColumnWidth(i, saved > 0 ? saved : half);
    }
    connect(m_List->header(), &QHeaderView::sectionResized, this, [this, section, keys] {
        if (CProfile* p = CProfile::App())
            for (int i = 0; i < 2; ++i) p->WriteInt(section, keys[i], m_List->columnWidth(i));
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
    layout->addWidget(m_List);
    layout->addWidget(buttons);
    resize(560, 360);
}
