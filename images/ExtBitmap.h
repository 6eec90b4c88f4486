#pragma once
// One picture decoded from the library's image resources. The resource bytes
// are kept beside the decoded image for as long as it lives. Copies share the
// same image and bytes (reference counted), so no copy can free what another
// still draws. Not thread-safe by itself: CImagesMap serialises its use.
#include <QByteArray>
#include <QImage>
#include <memory>

class CExtBitmap {
public:
    CExtBitmap() = default;

    // Loads the resource of this id as the held image. When the id has no
    // resource (or an empty one) returns null and keeps the present image;
    // when it cannot be decoded returns null and holds nothing.
    const QImage* Create(unsigned id);
    // The held image, or null.
    const QImage* GetBitmap() const;

    // Number of decodes since the process started (lets callers check that a
    // cached picture is decoded once).
    static int DecodeCount();

private:
    struct Held {
        QByteArray bytes;
        QImage image;
    };
    std::shared_ptr<const Held> m_held;
};
