/*
 * Scans the LED directories under the root and folds the brightness of each lock LED into one
 * state per lock, so several keyboards combine.
 */
#include "platform/LockKeys.h"

#include <QDir>
#include <QFile>

namespace {

void Merge(std::optional<bool>& state, const QString& brightnessFile) {
    QFile file(brightnessFile);
    if (!file.open(QIODevice::ReadOnly)) return;
    bool number = false;
    const int value = file.readLine(32).trimmed().toInt(&number);
    if (!number) return;
    // The first reading turns unknown into on or off, and later ones can only switch it on:
    // brightness 0 then 1 gives on, 1 then 0 stays on.
    state = state.value_or(false) || value > 0;
}

}  // namespace

S_LOCKKEYS ReadLockKeys(const QString& ledsRoot) {
    S_LOCKKEYS keys;
    const QDir root(ledsRoot);
    for (const QString& led : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString brightness = root.filePath(led + QStringLiteral("/brightness"));
        if (led.endsWith(QStringLiteral("::capslock"))) Merge(keys.caps, brightness);
        if (led.endsWith(QStringLiteral("::numlock"))) Merge(keys.num, brightness);
        if (led.endsWith(QStringLiteral("::scrolllock"))) Merge(keys.scroll, brightness);
    }
    return keys;
}
