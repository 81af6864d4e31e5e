#pragma once
// One mail over SMTP through libcurl: always encrypted (STARTTLS required on smtp://, TLS from
// the first byte on smtps://), the server's certificate checked like every other request's, the
// user and password sent only once the connection is encrypted.

#include <string>
#include <vector>

namespace quillet::net {

struct SmtpRequest {
    std::string url;  // smtp://host:port or smtps://host:port
    // Logs in when user is set (with the strongest mechanism the server offers).
    std::string user, password;
    std::string from;             // the envelope sender, a bare address
    std::vector<std::string> to;  // the envelope recipients, bare addresses
    // The whole message as it goes out, CR LF line ends; libcurl doubles a leading ".".
    std::string message;
    long connectTimeoutMs = 10000;  // resolving, connecting and the TLS handshake; 0: none
    long totalTimeoutMs = 60000;    // the whole exchange; 0: none
};

enum class SmtpError {
    None,
    Setup,        // not an smtp:// or smtps:// address, no recipient, or an option libcurl refused
    Connect,      // resolving or connecting failed
    NoStartTls,   // the smtp:// server offers no STARTTLS: nothing is sent in the clear
    Tls,          // the TLS handshake failed
    Certificate,  // the server's certificate is not trusted or names another host
    Login,        // the server refused the user and password
    Refused,      // the server refused the sender, a recipient or the message (see replyCode)
    TimedOut,     // a time limit passed
    Broken,       // the connection broke off or the server answered out of turn
};

struct SmtpResult {
    SmtpError error = SmtpError::None;
    int curlCode = 0;
    long replyCode = 0;  // the server's last reply code; 0 when none arrived

    bool sent() const { return error == SmtpError::None; }
};

// Sends the message on the calling thread (never the window thread). Throws StopRequested when
// the thread's job is stopped before or during the exchange.
SmtpResult SendSmtp(const SmtpRequest& request);

}  // namespace quillet::net
