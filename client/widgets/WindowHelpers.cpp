/*
 * Gives windows a clipboard copy, an off-screen image with its painter, and conversions between
 * the program's font and colour values and Qt's. The colour dialog builds on the conversions:
 * profile bytes become 16 colours, go into Qt's dialog and come back the same way. The off-screen
 * painter is always ended before its image is replaced or dropped, since a painter must not
 * outlive its device.
 */
#include "client/widgets/WindowHelpers.h"

#include <QClipboard>
#include <QColorDialog>
#include <QGuiApplication>
#include <QMimeData>

#include "client/foundation/CustomColors.h"
#include "platform/Profile.h"

bool CopyTextToClipboard(QWidget*, const QString& text) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    auto* data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data);
    return true;
}

QPainter& COffscreenDC::Make(const QSize& size, QImage::Format format) {
    ReleaseBitmap();
    // An empty QImage is null and no painter can begin on it, so 0 by 20 becomes 1 by 20.
    m_image = QImage(size.expandedTo(QSize(1, 1)), format);
    m_image.fill(Qt::transparent);
    m_painter.begin(&m_image);
    return m_painter;
}

void COffscreenDC::RestoreObject() {
    if (m_painter.isActive()) m_painter.end();
}

void COffscreenDC::ReleaseBitmap() {
    RestoreObject();
    m_image = QImage();
}

CHtmlViewCtrl::CHtmlViewCtrl(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
}

QFont MakeProgramFont(const S_FONTSETTING& setting) {
    QFont font(QString::fromStdU16String(setting.face));
    // Qt refuses a pixel size of zero or less; the font then keeps its default size.
    if (setting.size > 0) font.setPixelSize(setting.size);
    font.setBold(setting.bold);
    font.setItalic(setting.italic);
    return font;
}

QColor ColorFromRef(COLORREF c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }

// Alpha is not carried, so a translucent colour comes back opaque.
COLORREF ColorToRef(const QColor& c) { return RGB(uint32_t(c.red()), uint32_t(c.green()), uint32_t(c.blue())); }

bool ChooseColorWithCustomColors(COLORREF& color, QWidget* parent) {
    static const QString kSection = QStringLiteral("Current"), kKey = QStringLiteral("CustomColors");
    CProfile* profile = CProfile::App();
    std::array<COLORREF, 16> custom =
        CustomColorsFromProfile(profile ? profile->GetBinary(kSection, kKey) : QByteArray());
    for (size_t i = 0; i < custom.size(); ++i) QColorDialog::setCustomColor(int(i), ColorFromRef(custom[i]));
    const QColor chosen = QColorDialog::getColor(ColorFromRef(color), parent);
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = ColorToRef(QColorDialog::customColor(int(i)));
    if (profile) profile->WriteBinary(kSection, kKey, CustomColorsToProfile(custom));
    if (!chosen.isValid()) return false;
    color = ColorToRef(chosen);
    return true;
}
