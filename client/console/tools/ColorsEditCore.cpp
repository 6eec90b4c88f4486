/*
 * Turns rule text into a screen colour and keeps the colour editor's settings. EvaluateColor
 * evaluates the text on the picked object and gives the result to ColorOfResult, which tries it as
 * a colour text and then as a dictionary name. The load functions check what the profile holds
 * before using it, and without a profile they fall back while the save functions do nothing.
 */
#include "client/console/tools/ColorsEditCore.h"

#include "client/script/TableCatalog.h"
#include "client/script/TableSettings.h"
#include "client/tables/TableFill.h"
#include "platform/Profile.h"

// The position in this array is the combo box index and also the number stored in the profile, so
// reordering the entries changes what a stored choice means.
const std::array<CColorsEditCore::S_BACKGROUNDMODE, 4> CColorsEditCore::kBackgroundModes{{
    {"Map", COLOR_BACKGROUND},
    {"Odd lines", 8},
    {"Even lines", 9},
    {"Selected", 10},
}};

COLORREF CColorsEditCore::ColorOfResult(const QString& result, const CTableSettings* tables) {
    if (result.isEmpty()) return 0;
    const S_COLORTEXT parsed = ParseColorText(result);
    if (!parsed.invalid && !parsed.empty) return parsed.color;
    if (!tables) return 0;
    // The dictionary's own spelling only: a rule's result is not trimmed or folded here.
    CObjectLock lock(&tables->colorNames);
    auto it = tables->colorNames.Value().find(result);
    return it == tables->colorNames.Value().end() ? 0 : it->second;
}

COLORREF CColorsEditCore::EvaluateColor(const QString& text, QString* error) {
    if (error) {
        error->clear();
        S_COMPILEDEXPRESSION probe;
        probe.m_text = text.toStdU16String();
        // The probe is compiled only to get a message; the colour comes from EvaluateText below.
        // Blank text is no error, and a failure without a message reports the text itself.
        if (!text.trimmed().isEmpty() && (!probe.Compile(&Catalog(), ViewId(), true) || !probe.IsCompiled()))
            *error = probe.m_message.isEmpty() ? text : probe.m_message;
    }
    return ColorOfResult(EvaluateText(text), m_tables);
}

COLORREF CColorsEditCore::BackgroundColor(const CDisplaySettings* display, int mode) {
    if (mode < 0 || size_t(mode) >= kBackgroundModes.size()) return 0;
    return ScreenColorOf(display, kBackgroundModes[size_t(mode)].colorId);
}

QString CColorsEditCore::ColorLiteral(COLORREF color) {
    // A COLORREF holds red in its lowest byte, so 0x563412 is written as "#123456".
    return QString::asprintf("\"#%02X%02X%02X\"", unsigned(color & 0xFF), unsigned((color >> 8) & 0xFF),
                             unsigned((color >> 16) & 0xFF));
}

QString CColorsEditCore::NameLiteral(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

std::vector<QString> CColorsEditCore::ColorNames() const {
    return m_tables ? m_tables->ColorNames() : std::vector<QString>();
}

QString CColorsEditCore::Section() { return QStringLiteral("Dialog\\%1").arg(kDialogId); }

int CColorsEditCore::LoadBackgroundMode(const CProfile* profile) {
    const int mode = profile ? profile->GetInt(Section(), QStringLiteral("BKGRMode"), kDefaultBackgroundMode)
                             : kDefaultBackgroundMode;
    // A stored number outside the table gives the default, so callers can use the result as an
    // index.
    return mode >= 0 && size_t(mode) < kBackgroundModes.size() ? mode : kDefaultBackgroundMode;
}

void CColorsEditCore::SaveBackgroundMode(CProfile* profile, int mode) {
    if (profile) profile->WriteInt(Section(), QStringLiteral("BKGRMode"), mode);
}

bool CColorsEditCore::LoadCustomColors(const CProfile* profile, std::array<COLORREF, 16>& colors) {
    if (!profile) return false;
    const QByteArray bytes = profile->GetBinary(QStringLiteral("Current"), QStringLiteral("CustomColors"));
    if (bytes.size() != 64) return false;
    for (size_t i = 0; i < colors.size(); ++i) {
        // Four bytes per colour, lowest first. Reading them as unsigned keeps a byte above 0x7F
        // from spreading its sign into the higher ones.
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + i * 4;
        colors[i] = COLORREF(p[0]) | COLORREF(p[1]) << 8 | COLORREF(p[2]) << 16 | COLORREF(p[3]) << 24;
    }
    return true;
}

void CColorsEditCore::SaveCustomColors(CProfile* profile, const std::array<COLORREF, 16>& colors) {
    if (!profile) return;
    QByteArray bytes(64, '\0');
    // Writes the byte order that LoadCustomColors reads, whatever the machine's own: 0x563412
    // becomes 12 34 56 00.
    for (size_t i = 0; i < colors.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[qsizetype(i * 4) + b] = char((colors[i] >> (8 * b)) & 0xFF);
    profile->WriteBinary(QStringLiteral("Current"), QStringLiteral("CustomColors"), bytes);
}
