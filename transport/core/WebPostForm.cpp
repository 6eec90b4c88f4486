#include "transport/core/WebPostForm.h"

#include <curl/curl.h>

#include <QUrl>
#include <mutex>

#include "platform/CodePage.h"
#include "transport/core/Transport.h"

namespace AUTO {

namespace {

std::atomic<uint32_t> g_connectMs{30000};
std::atomic<uint32_t> g_totalMs{300000};
std::atomic<uint64_t> g_maxAnswer{uint64_t(128) << 20};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string answer;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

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

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

std::string Ansi(const QString& s) { return CodePage::FromUtf16(s.toStdU16String(), CodePage::AnsiCodePage()); }

}  // namespace

CWebSession::CWebSession(const S_PROXY_SETTINGS& proxy) : m_proxy(proxy) {
    GlobalInit();
    m_credentials = proxy.ProxyMode == 2 && !proxy.ProxyUser.isEmpty();
}

void CWebSession::SetTimeouts(uint32_t connectMs, uint32_t totalMs) {
    g_connectMs = connectMs;
    g_totalMs = totalMs;
}

void CWebSession::SetMaxAnswerBytes(uint64_t bytes) { g_maxAnswer = bytes; }
uint64_t CWebSession::MaxAnswerBytes() { return g_maxAnswer.load(); }

CWebPostForm::CWebPostForm(const S_PROXY_SETTINGS& proxy, const QString& url) : CWebSession(proxy) {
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

void CWebPostForm::SetField(const std::string& name, const QString& value) { m_narrow[name] = Ansi(value); }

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
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QString CWebPostForm::RequestUrl(const QString& accessPoint, const QString& key) {
    if (accessPoint.contains(QLatin1Char('?')) && key.startsWith(QLatin1Char('?')))
        return accessPoint + QLatin1Char('&') + key.mid(1);
    return accessPoint + key;
}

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
    CURL* curl = curl_easy_init();
    if (!curl) throw CWebException("The HTTP client could not be started.");
    Transfer transfer;
    transfer.cancel = m_cancel;
    curl_slist* headers = nullptr;
    const std::string body = post ? Body() : std::string();
    const std::string proxy = Ansi(m_proxy.ProxyServer) + ":" + std::to_string(uint32_t(m_proxy.ProxyPort));
    const std::string proxyUser = Ansi(m_proxy.ProxyUser);
    const std::string proxyPassword = Ansi(m_proxy.ProxyPassword);
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(g_connectMs.load()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(g_totalMs.load()));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (m_proxy.ProxyMode != 0) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (m_credentials) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // not from the environment either
    }
    if (post) {
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        headers = curl_slist_append(headers, "Accept: text/*");
        headers = curl_slist_append(headers, "Accept-Language: en-us");
        headers = curl_slist_append(headers, "Content-type: application/x-www-form-urlencoded");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (transfer.tooLarge) throw CWebException("The answer of the access point is too large.");
    if (rc != CURLE_OK) throw CWebException(curl_easy_strerror(rc));
    // An error page is not an answer of the access point.
    if (status >= 400)
        throw CWebException("The access point answered with HTTP status " + std::to_string(status) + ".");
    return std::move(transfer.answer);
}

}  // namespace AUTO
