/*
 * Turns keys into resource ids and ids into cached images, and lends one of those images to the
 * splash window. The key table is filled only in the constructor, so lookups read it without the
 * lock, while the cache is touched under m_cacheLock.
 */
#include "images/ImagesMap.h"

#include <QPainter>

#include "images/SplashWindow.h"

CImagesMap::CImagesMap() {
    // "mahority" is the key callers use, spelling included.
    static const std::pair<const char*, unsigned> kKeys[] = {
        {"logo", 1007},       {"peace", 1011},     {"war", 1015},         {"ally", 1004},
        {"barbarian", 1005},  {"emperor", 1006},   {"lostinspace", 1008}, {"mahority", 1009},
        {"opposition", 1010}, {"president", 1012}, {"splash_base", 1023}, {"splash_server", 1014},
    };
    for (const auto& [key, id] : kKeys) m_keys.emplace(QString::fromLatin1(key), id);
    // fill_0 to fill_4 take ids 1025 to 1029 and rotate_0 to rotate_15 take 1030 to 1045.
    for (unsigned i = 0; i < 5; ++i) m_keys.emplace(QStringLiteral("fill_%1").arg(i), 1025 + i);
    for (unsigned i = 0; i < 16; ++i) m_keys.emplace(QStringLiteral("rotate_%1").arg(i), 1030 + i);
}

CImagesMap::~CImagesMap() {
    // The splash points into the cache, so it must go before the images do.
    HideSplash();
    std::lock_guard lock(m_cacheLock);
    m_cache.clear();
}

unsigned CImagesMap::IdOf(const QString& key) const {
    const auto it = m_keys.find(key);
    return it == m_keys.end() ? 0 : it->second;
}

const QImage* CImagesMap::GetImage(const QString& key) {
    const unsigned id = IdOf(key);
    if (id == 0) return nullptr;
    std::lock_guard lock(m_cacheLock);
    // Indexing adds an empty entry on first use. Map nodes do not move when others are added, so
    // the returned pointer stays valid after the lock is released.
    CExtBitmap& entry = m_cache[id];
    // A failed load leaves the entry empty so the next call tries again.
    if (const QImage* image = entry.GetBitmap(); image && !image->isNull()) return image;
    return entry.Create(id);
}

void CImagesMap::Draw(QPainter& painter, const QString& key, QPoint at) {
    if (const QImage* image = GetImage(key)) painter.drawImage(at, *image);
}

QSize CImagesMap::GetSize(const QString& key) {
    const QImage* image = GetImage(key);
    return image ? image->size() : QSize(0, 0);
}

void CImagesMap::InitSplash() {
    m_splash.reset();
    m_splash = std::make_unique<CSplashWindow>(GetImage(QStringLiteral("splash_server")));
}

void CImagesMap::ShowSplash() {
    if (m_splash) m_splash->ShowNow();
}

void CImagesMap::HideSplash() { m_splash.reset(); }
