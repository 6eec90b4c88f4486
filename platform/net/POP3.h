#pragma once
// A POP3 client for one check of one mailbox: log in, count the messages,
// read a message's header block, download a message into a file, delete.
// Plain POP3 over TCP; every read is bounded by the socket's time-out. An
// answer counts as success only when it begins "+OK"; a closed connection
// is a failure. Used by one thread; never logs (results and Error() say
// what failed).
#include <cstdio>
#include <map>
#include <string>

#include "platform/net/Sock.h"

namespace net {

class CPOP3 : public SockClient {
public:
    CPOP3(std::string host, uint16_t port, std::string user, std::string password);

    // 1 when connected and logged in, else 0 and Error() says why.
    int Login();
    // Why the last Login failed, with the server's answer line when there was
    // one (never the password sent); "" after a success.
    const std::string& Error() const { return m_error; }
    // Reads one answer line: 1 when it is an error, the connection closed or
    // the read failed, 0 for "+OK". out, when given, receives the line.
    int CheckReply(std::string* out = nullptr);
    // Number of messages in the mailbox, 0 on any failure.
    int GetMessageCount();
    // Header block of message index (from 0): keys lower-cased with their
    // colon ("message-id:"), values as sent with continuation lines and
    // repeated headers appended after one blank. 1 when the block was read
    // to its end.
    using HeaderMap = std::map<std::string, std::string>;
    int GetHeaders(HeaderMap& headers, int index);
    // The server's unique id of message index ("UIDL"), empty when the
    // server has none; ids keep apart messages that carry no Message-ID.
    std::string GetUniqueId(int index);
    // Writes message index into the file, dot-unstuffed, CR LF kept. 1 when
    // the terminating line was seen; 0 leaves a partial message in the file.
    int Retrieve(int index, std::FILE* file);
    // "DELE n" for message index; 1 when the server accepted it.
    int Delete(int index);
    // "QUIT", then closes the connection.
    void Quit();

private:
    std::string m_host;
    uint16_t m_port;
    std::string m_user;
    std::string m_password;
    std::string m_lastReply;
    std::string m_error;
    int Fail(const std::string& what);
};

}  // namespace net
