#pragma once
// Every request the transport sends to a web access point: a session set up
// from the web settings (user agent, proxy with its credentials, time-outs)
// and a form bound to one access-point URL that is sent as a URL-encoded
// HTTP/1.0 POST, or as a plain GET. https always verifies certificates.
//
// A form is created, used and destroyed on one thread. Transfer failures
// throw CWebException; an answer is read whole into memory up to a size cap.
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "transport/core/TransportRecords.h"

namespace AUTO {

// A request that could not be made or whose transfer failed.
class CWebException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CWebSession {
public:
    static constexpr const char* kUserAgent = "ZELK-WebTransport";

    explicit CWebSession(const S_PROXY_SETTINGS& proxy);
    virtual ~CWebSession() = default;

    // Limits shared by every request of the process (tests shorten them).
    static void SetTimeouts(uint32_t connectMs, uint32_t totalMs);
    static void SetMaxAnswerBytes(uint64_t bytes);
    static uint64_t MaxAnswerBytes();

protected:
    S_PROXY_SETTINGS m_proxy;
    bool m_credentials = false;
};

class CWebPostForm : public CWebSession {
public:
    // A URL that does not parse or whose scheme is not http or https is
    // logged ("! Access point ... is invalid.") and leaves the form unusable.
    CWebPostForm(const S_PROXY_SETTINGS& proxy, const QString& url);

    bool IsValid() const { return m_valid; }
    // Narrow fields are sent in the ANSI code page, wide fields (BODY) in
    // Windows-1251; an empty wide field is left out of the body.
    void SetField(const std::string& name, const QString& value);
    void SetNarrowField(const std::string& name, const std::string& value) { m_narrow[name] = value; }
    void SetWideField(const std::string& name, const QString& value) { m_wide[name] = value; }

    // The body: narrow fields in name order, then non-empty wide fields in
    // name order, "name=value" joined by "&", values escaped.
    std::string Body() const;
    // Sends the POST and returns the answer. Throws CWebException.
    std::string Submit();
    // Sends a GET and returns the answer. Throws CWebException.
    std::string Get();
    // Set from another thread to end a transfer in progress.
    void SetCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    // application/x-www-form-urlencoded escaping of one value: letters,
    // digits and ! ' ( ) * - . / : _ ~ stay, every other byte (the percent
    // sign included) becomes "%" and two lower-case hex digits.
    static std::string Encode(std::string_view bytes);
    // The access-point URL followed by a request key ("?get=games"); a URL
    // that already has a query part gets the key's arguments after "&".
    static QString RequestUrl(const QString& accessPoint, const QString& key);

private:
    std::string Perform(bool post);

    std::string m_url;
    bool m_valid = false;
    std::map<std::string, std::string> m_narrow;
    std::map<std::string, QString> m_wide;
    const std::atomic<bool>* m_cancel = nullptr;
};

}  // namespace AUTO
