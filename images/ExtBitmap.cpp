/*
 * Reads a resource's bytes and decodes them into a fresh holder, which replaces the held one only
 * when decoding succeeds, so earlier copies keep their own picture.
 */
#include "images/ExtBitmap.h"

#include <QFile>
#include <atomic>

namespace {
std::atomic<int> g_decodes{0};
}

const QImage* CExtBitmap::Create(unsigned id) {
    QFile file(QStringLiteral(":/jpgs/%1").arg(id));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return nullptr;
    auto held = std::make_shared<Held>();
    held->bytes = file.readAll();
    ++g_decodes;
    if (!held->image.loadFromData(held->bytes)) {
        // Only this object lets go; copies keep theirs.
        m_held.reset();
        return nullptr;
    }
    m_held = std::move(held);
    return &m_held->image;
}

const QImage* CExtBitmap::GetBitmap() const { return m_held ? &m_held->image : nullptr; }

int CExtBitmap::DecodeCount() { return g_decodes.load(); }
