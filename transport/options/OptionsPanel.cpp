/*
 * Builds the two lists, the schedule label and the six settings pages over a connection record
 * owned by the host, then keeps them in step. A choice in either list goes through the model,
 * which writes the record, while the pages report their own edits through the Modified callback.
 * Both routes end in OnModified, which refreshes the schedule text and emits configModified. Until
 * Create has run there is only an empty widget, and m_bInit stays true to its end so that the
 * panel's own first selections are not announced.
 */
#include "transport/options/OptionsPanel.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "transport/core/Transport.h"
#include "transport/options/OptionsTexts.h"

CTRNOptions::CTRNOptions(QWidget* parent) : QWidget(parent) {}

CTRNOptions::~CTRNOptions() {
    // A validation balloon of a page must not outlive the panel.
    CancelTrnBalloons();
}

namespace {
// The page comes back without a parent, so the caller must give it one for Qt to delete it. An id
// with no case of its own yields COptPageDefault, never null.
COptPageBase* NewPage(uint32_t id) {
    switch (id) {
        case PageFile:
            return new COptPageFile;
        case PageDirect:
            return new COptPageDirect;
        case PageSMTPPOP3:
            return new COptPageSMTPPOP3;
        case PageMAPI:
            return new COptPageMAPI;
        case PageWEB:
            return new COptPageWEB;
        case PageWEBLocal:
            return new COptPageWEBLocal;
        default:
            return new COptPageDefault;
    }
}
}  // namespace

bool CTRNOptions::Create(QWidget* parent, int forGame, S_TRANSPORT_CONNECTION_MODE* mode) {
    // m_pMode doubles as the mark of a created panel, so a second call is refused before it could
    // add another layout and set of pages.
    if (!mode || m_pMode) return false;
    if (parent != parentWidget()) setParent(parent);
    m_bForGame = forGame != 0;
    m_pMode = mode;
    m_model = std::make_unique<CTRNOptionsModel>(*mode, m_bForGame);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    auto* lists = new QHBoxLayout;
    top->addLayout(lists);
    m_cbInternetMode = new QComboBox(this);
    m_cbInternetMode->setObjectName(QStringLiteral("ctl3005"));
    m_cbMode = new QComboBox(this);
    m_cbMode->setObjectName(QStringLiteral("ctl3003"));
    auto* inetLabel = new QLabel(QString::fromLatin1(TrnTexts::ConnectionType), this);
    inetLabel->setBuddy(m_cbInternetMode);
    auto* modeLabel = new QLabel(QString::fromLatin1(TrnTexts::TransferMode), this);
    modeLabel->setBuddy(m_cbMode);
    lists->addWidget(inetLabel);
    lists->addWidget(m_cbInternetMode, 1);
    lists->addSpacing(12);
    lists->addWidget(modeLabel);
    lists->addWidget(m_cbMode, 1);

    m_schedule = new QLabel(this);
    m_schedule->setObjectName(QStringLiteral("checkSchedule"));
    m_schedule->setWordWrap(true);
    top->addWidget(m_schedule);

    // Every page sits on the same framed place; only the chosen one is shown.
    auto* place = new QFrame(this);
    place->setFrameShape(QFrame::StyledPanel);
    auto* placeLayout = new QGridLayout(place);
    top->addWidget(place, 1);

    m_cbInternetMode->addItems(CTRNOptionsModel::InternetModeItems());
    m_cbInternetMode->setEnabled(m_model->InetListEnabled());
    // Filling an empty combo box selects its first row, so the choice is cleared again until the
    // real one is known.
    m_cbInternetMode->setCurrentIndex(-1);
    m_cbMode->addItems(m_model->TransferModeItems());
    for (int i = 0; i < 6; ++i) {
        COptPageBase* page = NewPage(m_model->PageIdOf(i));
        page->setParent(place);
        page->setObjectName(QStringLiteral("page%1").arg(m_model->PageIdOf(i)));
        if (auto* selector = dynamic_cast<IConfigSelector*>(page)) selector->SelectConfig(m_pMode);
        // Set ahead of Init, since a page may mend a stored value there and the host must hear of
        // it.
        page->Modified = [this] { OnModified(); };
        page->hide();
        page->Init();
        placeLayout->addWidget(page, 0, 0);
        m_pages[i] = page;
    }
    m_cbInternetMode->setCurrentIndex(m_model->InitialInetSelection(CTransport::GetInstance()->DefaultInetMode()));
    m_cbMode->setCurrentIndex(m_model->InitialModeRow());
    // The lists are not connected yet, so both handlers are run by hand once to enable the pages
    // and show the chosen one.
    OnSelchangeInternetMode();
    OnSelchangeMode();
    connect(m_cbMode, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeMode(); });
    connect(m_cbInternetMode, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeInternetMode(); });
    m_bInit = false;
    ShowSchedule();
    return true;
}

void CTRNOptions::ShowSchedule() {
    if (!m_schedule) return;
    // The soonest check any game has planned (a closed game's last plan is past).
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime next;
    // Keeps the earliest plan still ahead: at 12:00, plans for 11:50, 12:20 and 12:05 give 12:05.
    // With none ahead, next stays invalid and is passed on like that.
    for (const QDateTime& at : CTransport::GetInstance()->NextChecks())
        if (at.isValid() && at > now && (!next.isValid() || at < next)) next = at;
    m_schedule->setText(CheckScheduleText(m_cbInternetMode->currentIndex(), m_pMode->Direct.Timeout, next));
}

void CTRNOptions::OnSelchangeMode() {
    const int s = m_cbMode->currentIndex();
    if (s < 0) return;
    // isVisibleTo asks about the page's own state, which also works while the panel is not on
    // screen yet; only pages whose state differs are touched.
    for (int i = 0; i < 6; ++i)
        if (m_pages[i]->isVisibleTo(m_pages[i]->parentWidget()) != (i == s)) m_pages[i]->setVisible(i == s);
    m_model->SelectMode(s);
    if (!m_bInit) OnModified();
}

void CTRNOptions::OnSelchangeInternetMode() {
    const int c = m_cbInternetMode->currentIndex();
    if (c < 0) return;
    for (int i = 0; i < 6; ++i) m_pages[i]->setEnabled(m_model->PageEnabled(i, c));
    // One game's record keeps its own value: the program's, shown there, decides for it.
    if (!m_bForGame) m_model->SelectInetMode(c);
    if (!m_bInit) OnModified();
}

void CTRNOptions::OnModified() {
    // Pages' notices during the panel's own first selections are part of
    // opening it, except a page's own repair of a stored value.
    ShowSchedule();
    emit configModified();
}
