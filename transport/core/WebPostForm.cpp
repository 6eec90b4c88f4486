/*
 * Sends single HTTP requests to an access point through libcurl, whose functions are bound at run
 * time. A form checks its URL when it is built, collects fields in two sorted maps and hands over
 * to Perform, which encodes the body, sets up a new curl handle and runs the transfer. Meanwhile
 * Write gathers the answer and Progress watches the cancel flag, both through one Transfer record.
 * Fields must be set before Submit, since the body is built there. The time-outs and the size cap
 * are process-wide atomics read while a request runs.
 */
#include "transport/core/WebPostForm.h"

#include <curl/curl.h>

#include <QUrl>
#include <atomic>

#include "platform/CodePage.h"
#include "platform/SystemLibrary.h"
#include "transport/core/Transport.h"

namespace AUTO {

namespace {

// Thirty seconds to connect and five minutes for the whole request. These are atomic because a
// setter may run while forms on other threads read them.
std::atomic<uint32_t> g_connectMs{30000};
std::atomic<uint32_t> g_totalMs{300000};
// 128 << 20 is 134,217,728 bytes, or 128 MiB.
std::atomic<uint64_t> g_maxAnswer{uint64_t(128) << 20};

// The HTTP client is loaded on the first request, not with the program:
// libcurl brings the TLS, Kerberos, LDAP and SSH libraries with it, a few
// megabytes mapped and touched at every start, while most sessions (a game
// played from files or by mail) never make a web request.
struct S_CURLCALLS {
    // decltype takes only the type from curl's header and does not evaluate its operand, so these
    // members create no link-time reference to the library.
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

// The library's calls, initialized once; null when it cannot be loaded. Kept
// loaded for the rest of the process.
const S_CURLCALLS* Curl() {
    // Initialization of a local static runs once even if several threads arrive together. A failed
    // load is remembered too: later calls get the same null without another try.
    static const S_CURLCALLS* calls = []() -> const S_CURLCALLS* {
        const CSystemLibrary curl("libcurl.so.4");
        if (!curl.Loaded()) return nullptr;
        static S_CURLCALLS c;
        // All or nothing: one missing function makes the whole result null, so callers need not
        // test single pointers.
        if (!curl.Bind(c.globalInit, "curl_global_init") || !curl.Bind(c.easyInit, "curl_easy_init") ||
            !curl.Bind(c.easySetopt, "curl_easy_setopt") || !curl.Bind(c.easyPerform, "curl_easy_perform") ||
            !curl.Bind(c.easyGetinfo, "curl_easy_getinfo") || !curl.Bind(c.easyCleanup, "curl_easy_cleanup") ||
            !curl.Bind(c.easyStrerror, "curl_easy_strerror") || !curl.Bind(c.slistAppend, "curl_slist_append") ||
            !curl.Bind(c.slistFreeAll, "curl_slist_free_all"))
            return nullptr;
        c.globalInit(CURL_GLOBAL_DEFAULT);
        return &c;
    }();
    return calls;
}

// Lives on Perform's stack for one request; curl hands its address back to both callbacks.
struct Transfer {
    std::string answer;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

// Curl delivers the answer in pieces. With a cap of 10 bytes and 8 held, a piece of 2 is taken,
// while a piece of 3 would make 11 and is refused whole. Returning less than n makes curl fail the
// transfer, and tooLarge tells Perform why.
size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->answer.size() + n > g_maxAnswer.load()) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    t->answer.append(data, n);
    return n;
}

// A non-zero result makes curl abort. Without a cancel flag the transfer ends only by itself or by
// a time-out.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

std::string Ansi(const QString& s) { return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage()); }

}  // namespace

CWebSession::CWebSession(const S_PROXY_SETTINGS& proxy) : m_proxy(proxy) {
    // Credentials count only in mode 2 and with a user name; a password alone is not sent.
    m_credentials = proxy.ProxyMode == 2 && !proxy.ProxyUser.isEmpty();
}

// Curl takes a total of 0 as no limit, and a connect time of 0 as its own default.
void CWebSession::SetTimeouts(uint32_t connectMs, uint32_t totalMs) {
    g_connectMs = connectMs;
    g_totalMs = totalMs;
}

void CWebSession::SetMaxAnswerBytes(uint64_t bytes) { g_maxAnswer = bytes; }
uint64_t CWebSession::MaxAnswerBytes() { return g_maxAnswer.load(); }

CWebPostForm::CWebPostForm(const S_PROXY_SETTINGS& proxy, const QString& url) : CWebSession(proxy) {
    // Strict parsing rejects a malformed address instead of repairing it, so what is sent is what
    // was configured.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    m_valid = parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
              !parsed.host().isEmpty();
    if (!m_valid) {
        CTransport::SendTransportNotifyMessage(QStringLiteral("! Access point \"%1\" is invalid.\n").arg(url));
        return;
    }
    m_url = parsed.toEncoded().toStdString();
}

// Converted at once, unlike wide fields, which stay UTF-16 until Body runs. Setting a name again
// replaces its value.
void CWebPostForm::SetField(const std::string& name, const QString& value) { m_narrow[name] = Ansi(value); }

// A space becomes "%20", not "+": "a b%" gives "a%20b%25".
std::string CWebPostForm::Encode(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
                          c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '/' ||
                          c == ':' || c == '_' || c == '~';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            // The byte is unsigned, so the index stays within 0 to 15: 0xCF gives 12 and 15, hence
            // "%cf". A signed char could give a negative index.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QString CWebPostForm::RequestUrl(const QString& accessPoint, const QString& key) {
    // For example "p?a=1" with "?get=games" gives "p?a=1&get=games", while plain "p" gives
    // "p?get=games".
    if (accessPoint.contains(QLatin1Char('?')) && key.startsWith(QLatin1Char('?')))
        return accessPoint + QLatin1Char('&') + key.mid(1);
    return accessPoint + key;
}

// Only values are escaped, so field names must need no escaping themselves.
std::string CWebPostForm::Body() const {
    std::string body;
    const auto add = [&](const std::string& name, const std::string& value) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        body += Encode(value);
    };
    for (const auto& [name, value] : m_narrow) add(name, value);
    for (const auto& [name, value] : m_wide) {
        if (value.isEmpty()) continue;
        // Windows-1251 is tried first. If a single character does not fit, such as an accented
        // Latin letter, the whole value is converted again in the ANSI code page, so one value
        // never mixes the two.
        bool exact = true;
        std::string bytes = CodePage::FromUtf16(value.toStdU16String(), CodePage::Cp1251, &exact);
        if (!exact) bytes = CodePage::FromUtf16(value.toStdU16String(), CodePage::AnsiCodePage());
        add(name, bytes);
    }
    return body;
}

std::string CWebPostForm::Submit() { return Perform(true); }
std::string CWebPostForm::Get() { return Perform(false); }

std::string CWebPostForm::Perform(bool post) {
    if (!m_valid) throw CWebException("The access point's address is invalid.");
    const S_CURLCALLS* api = Curl();
    // Each request has its own handle, so no option or connection carries over from an earlier
    // one.
    CURL* curl = api ? api->easyInit() : nullptr;
    if (!curl) throw CWebException("The HTTP client could not be started.");
    Transfer transfer;
    transfer.cancel = m_cancel;
    curl_slist* headers = nullptr;
    // Curl keeps only a pointer to the POST data, so this string must stay alive and unchanged
    // until easyPerform returns.
    const std::string body = post ? Body() : std::string();
    const std::string proxy = Ansi(m_proxy.ProxyServer) + ":" + std::to_string(uint32_t(m_proxy.ProxyPort));
    const std::string proxyUser = Ansi(m_proxy.ProxyUser);
    const std::string proxyPassword = Ansi(m_proxy.ProxyPassword);
    api->easySetopt(curl, CURLOPT_URL, m_url.c_str());
    api->easySetopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // Keeps curl from using signals for time-outs, which would disturb a program with several
    // threads.
    api->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The option call is variadic and does not convert its arguments, hence the explicit long here
    // and below.
    api->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(g_connectMs.load()));
    api->easySetopt(curl, CURLOPT_TIMEOUT_MS, long(g_totalMs.load()));
    api->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easySetopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    api->easySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Curl calls the progress function only when this is 0; without it the cancel flag would have
    // no effect.
    api->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    api->easySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (m_proxy.ProxyMode != 0) {
        api->easySetopt(curl, CURLOPT_PROXY, proxy.c_str());
        api->easySetopt(curl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (m_credentials) {
            api->easySetopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            api->easySetopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
            // Lets curl choose among the methods the proxy offers, which may take an extra round
            // trip.
            api->easySetopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
        }
    } else {
        api->easySetopt(curl, CURLOPT_PROXY, "");  // not from the environment either
    }
    if (post) {
        api->easySetopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        headers = api->slistAppend(headers, "Accept: text/*");
        headers = api->slistAppend(headers, "Accept-Language: en-us");
        headers = api->slistAppend(headers, "Content-type: application/x-www-form-urlencoded");
        api->easySetopt(curl, CURLOPT_POST, 1L);
        api->easySetopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
        api->easySetopt(curl, CURLOPT_POSTFIELDS, body.data());
    } else {
        api->easySetopt(curl, CURLOPT_HTTPGET, 1L);
    }
    // For a GET the list is still null, which leaves curl's own headers in place.
    api->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = api->easyPerform(curl);
    long status = 0;
    // Must be read before the cleanup below, which frees the handle.
    api->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    api->slistFreeAll(headers);
    api->easyCleanup(curl);
    // Tested before rc because the refusal in Write also makes rc an error, whose general text
    // would hide the real reason.
    if (transfer.tooLarge) throw CWebException("The answer of the access point is too large.");
    if (rc != CURLE_OK) throw CWebException(api->easyStrerror(rc));
    // An error page is not an answer of the access point.
    if (status >= 400)
        throw CWebException("The access point answered with HTTP status " + std::to_string(status) + ".");
    // A member of a local is not moved implicitly; without std::move a large answer would be
    // copied.
    return std::move(transfer.answer);
}

}  // namespace AUTO
