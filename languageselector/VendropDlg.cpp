/*
 * Builds the dialog that lets the user mark one language and hands the mark back as a table index.
 * The constructor gives a radio button the id kFirstRadioId plus its table index, and Marked()
 * subtracts the base again, so a shortened list keeps the indices of the full table. A toggle in
 * the button group asks Marked() again to switch OK on or off.
 */
#include "languageselector/VendropDlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "languageselector/VendropApp.h"

namespace {
// The radio buttons' ids, in the order of the language table.
constexpr int kFirstRadioId = 1001;
}  // namespace

CVendropDlg::CVendropDlg(int marked, const std::vector<int>& offered, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Interface Language"));
    setWindowIcon(Icon());
    setModal(true);

    auto* languages = new QVBoxLayout;
    m_group = new QButtonGroup(this);
    std::vector<int> shown = offered;
    if (shown.empty())
        for (int i = 0; i < CVendropApp::kLanguageCount; ++i) shown.push_back(i);
    for (int i : shown) {
        // Skipped because the index goes straight into Languages() below.
        if (i < 0 || i >= CVendropApp::kLanguageCount) continue;
        auto* radio = new QRadioButton(QString::fromUtf16(CVendropApp::Languages()[size_t(i)].name), this);
        radio->setChecked(i == marked);
        // With offered {0, 2} the ids are 1001 and 1003, so the second button still yields index
        // 2.
        m_group->addButton(radio, kFirstRadioId + i);
        languages->addWidget(radio);
    }
    languages->addStretch();

    m_ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    m_cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    // Wide enough for the title to show whole in the caption.
    for (QPushButton* b : {m_ok, m_cancel}) b->setMinimumWidth(110);
    m_ok->setDefault(true);
    // The toggle connection is made further down, so the initial mark has to be applied to OK
    // here.
    m_ok->setEnabled(Marked() != CVendropApp::kNoLanguage);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_group, &QButtonGroup::idToggled, this,
            [this] { m_ok->setEnabled(Marked() != CVendropApp::kNoLanguage); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(languages, 1);
    layout->addSpacing(32);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int CVendropDlg::Marked() const {
    // checkedId() is -1 while no button is checked.
    const int id = m_group->checkedId();
    return id < 0 ? CVendropApp::kNoLanguage : id - kFirstRadioId;
}

QIcon CVendropDlg::Icon() {
    // A globe: the world's languages.
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = size / 16.0;
        // The inset of one pen width keeps the outer half of the stroke inside the pixmap.
        const QRectF r(pen, pen, size - 2 * pen, size - 2 * pen);
        p.setBrush(QColor(0x2f, 0x6f, 0xb5));
        p.setPen(QPen(QColor(0x1b, 0x3f, 0x6a), pen));
        p.drawEllipse(r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xe8, 0xf1, 0xfa), pen));
        // Taking 30% off both sides leaves a meridian 40% as wide: at size 16, 5.6 of 14.
        p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        icon.addPixmap(pixmap);
    }
    return icon;
}
