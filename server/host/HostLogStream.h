#pragma once
// The stream the games manager writes its log into: what it writes between
// two flushes (one entry) goes whole to a sink, which the host writes into
// its log file and tells its owner. The manager writes one entry at a time
// under its own lock, so the stream has one writer at a time.
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace KORBAST_HOST {

// What the manager wrote since its last flush, handed whole to the sink on the flush.
class HostLogBuffer : public std::streambuf {
public:
    using Sink = std::function<void(const std::string& entry)>;
    explicit HostLogBuffer(Sink sink) : m_sink(std::move(sink)) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) m_pending += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        m_pending.append(s, static_cast<size_t>(n));
        return n;
    }
    int sync() override {
        if (!m_pending.empty()) {
            std::string entry;
            entry.swap(m_pending);
            if (m_sink) m_sink(entry);
        }
        return 0;
    }

private:
    Sink m_sink;
    std::string m_pending;
};

// The buffer is a base so that it is built before the stream that uses it.
class HostLogStream final : private HostLogBuffer, public std::ostream {
public:
    explicit HostLogStream(Sink sink)
        : HostLogBuffer(std::move(sink)), std::ostream(static_cast<HostLogBuffer*>(this)) {}
};

}  // namespace KORBAST_HOST
