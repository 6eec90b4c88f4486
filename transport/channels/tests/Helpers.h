/*
 * Records what the transport reports, so that a test can wait for an outcome instead of guessing
 * how long it takes. Notifications are appended under a mutex and wake the waiting test, whose
 * condition is checked against everything recorded since the last Clear; one that came before the
 * wait began therefore still counts. Tests with several phases call Clear between them. The free
 * functions then open what a notification refers to, an XML document or a file.
 */
#pragma once
// Shared pieces of the channel tests: a notification sink that waits, and
// the transport started over a temporary storage folder with the channels.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

#include "transport/channels/Channels.h"
#include "transport/core/Transport.h"

namespace testing_channels {

using namespace std::chrono_literals;

class Sink : public INotifySink {
public:
    void Notify(uint32_t code, const QByteArray& bytes) override {
        std::lock_guard lock(m);
        items.emplace_back(code, bytes);
        cv.notify_all();
    }
    // Waits until the predicate over the items holds.
    template <typename F>
    bool WaitUntil(F f, std::chrono::milliseconds timeout = 10s) {
        // The condition is checked before any waiting and runs with m held. It must not call
        // Count, Of or the other locking methods, because std::mutex cannot be locked twice by one
        // thread.
        std::unique_lock lock(m);
        return cv.wait_for(lock, timeout, [&] { return f(items); });
    }
    // Returns as soon as there are at least count items. A test that wants an exact number has to
    // check it afterwards.
    bool WaitFor(uint32_t code, size_t count, std::chrono::milliseconds timeout = 10s) {
        return WaitUntil([&](auto& v) { return CountIn(v, code) >= count; }, timeout);
    }
    bool WaitForLog(const char* text, std::chrono::milliseconds timeout = 10s) {
        return WaitUntil(
            [&](auto& v) {
                for (auto& [c, b] : v)
                    if (c == CD_TRANSPORT_LOG && b.contains(text)) return true;
                return false;
            },
            timeout);
    }
    size_t Count(uint32_t code) {
        std::lock_guard lock(m);
        return CountIn(items, code);
    }
    // Returns copies, so the caller can go through them without the lock while more arrive.
    std::vector<QByteArray> Of(uint32_t code) {
        std::lock_guard lock(m);
        std::vector<QByteArray> out;
        for (auto& [c, b] : items)
            if (c == code) out.push_back(b);
        return out;
    }
    size_t LogCount(const char* text) {
        std::lock_guard lock(m);
        size_t n = 0;
        for (auto& [c, b] : items) n += c == CD_TRANSPORT_LOG && b.contains(text);
        return n;
    }
    void Clear() {
        std::lock_guard lock(m);
        items.clear();
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, QByteArray>> items;

private:
    // Takes no lock itself; its callers already hold m.
    static size_t CountIn(const std::vector<std::pair<uint32_t, QByteArray>>& v, uint32_t code) {
        size_t n = 0;
        for (auto& [c, b] : v) n += c == code;
        return n;
    }
};

// A null element means the root itself. A missing node or attribute, or text that does not parse,
// gives an empty string, because pugixml's empty handles can be queried further.
inline std::string Attr(const QByteArray& doc, const char* element, const char* name) {
    pugi::xml_document d;
    d.load_buffer(doc.constData(), size_t(doc.size()));
    pugi::xml_node n = d.child("root");
    if (element) n = n.child(element);
    return n.attribute(name).value();
}

// A file that cannot be opened reads as empty.
inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace testing_channels
