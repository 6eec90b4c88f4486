/*
 * Reads the encoding name from the declaration, maps it to a code page number and recodes the
 * bytes through UTF-16; without a match or a supported page the input is returned byte for byte.
 */
#include "racebrowser/XmlText.h"

#include <QRegularExpression>
#include <QString>

#include "platform/CodePage.h"

std::string XmlTextAsUtf8(const QByteArray& bytes) {
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9_\-]+)["'])"));
    // Latin-1 turns each byte into one character, so non-ASCII bytes cannot upset the match.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(256)));
    if (!m.hasMatch()) return bytes.toStdString();
    const QString name = m.captured(1).toLower();
    int cp = 0;
    if (name.startsWith(QLatin1String("windows-")))
        cp = name.mid(8).toInt();
    else if (name == QLatin1String("koi8-r"))
        cp = 20866;
    else if (name == QLatin1String("koi8-u"))
        cp = 21866;
    else if (name == QLatin1String("cp866") || name == QLatin1String("ibm866"))
        cp = 866;
    // A "windows-" name without a number after it gives 0 too.
    if (cp == 0 || !CodePage::IsSupported(cp)) return bytes.toStdString();
    std::string text =
        CodePage::Utf16ToUtf8(CodePage::ToUtf16(std::string_view(bytes.constData(), size_t(bytes.size())), cp));
    const size_t at = text.find(m.captured(1).toStdString());
    if (at != std::string::npos) text.replace(at, size_t(m.captured(1).size()), "UTF-8");
    return text;
}
