#pragma once
// Sends one plain-text e-mail over SMTP, with libcurl. Knows nothing of what the mail says.
//
// What callers can rely on:
// - port 465 is TLS from the first byte; any other port above 100 must switch to TLS with
//   STARTTLS before anything else is sent (a server that does not offer it is a failure); a port
//   of 100 or below is spoken in the clear;
// - the login is the user and password (PLAIN or LOGIN, whichever the server offers), the
//   envelope sender is the user, and every To, Cc and Bcc mailbox is a recipient once (an address
//   named again, in any spelling of the same mailbox, is left out where it comes again); the message
//   carries Date, From, To, Cc (when there are copies) and Subject headers, never a Bcc header;
//   the body's line ends are sent as CR LF;
// - a recipient the server refuses (any answer but 2xx to its RCPT) does not stop the message: it
//   goes to every recipient the server took, and the refused ones come back with the server's
//   answer to each; only when the server takes none is the message not sent;
// - a failure's text says the server's own answer where it gave one ("530 Must issue a STARTTLS
//   command first"), never what the login sent;
// - the server's certificate and name are checked against the CA file set, else the file the
//   environment's SSL_CERT_FILE names (as OpenSSL's own programs take it), else the system's
//   certificate store; no proxy is used;
// - one time-out bounds the whole mail, from connecting to the goodbye (60 s unless set): a server
//   that stops answering at any point, after the message too, is left by then;
// - the password travels only in the login: it is in no URL and in no error text.
#include <chrono>
#include <string>
#include <vector>

namespace fw::mail {

struct MailMessage {
  std::string server;  // host name or address
  int port = 25;
  std::string user;
  std::string password;
  std::string from;
  std::string to;   // addresses separated by ","; blanks around them are dropped
  std::string cc;   // the same; empty for none
  std::string bcc;  // the same; recipients only, never shown in the message
  std::string subject;
  std::string body;
};

// The recipients of a ","-separated address text: each trimmed, empty ones dropped.
std::vector<std::string> splitAddresses(const std::string& text);

// Whether two addresses ("Name <address>" counts as its address) name one mailbox: the same
// address in any case. The domain has no case; the name before "@" is taken without it too, as mail
// systems take it (the standard leaves its case to the receiving system and discourages making use
// of it, RFC 5321 2.4), so "Duty@Example.org" is duty@example.org.
bool sameMailbox(const std::string& a, const std::string& b);

// The addresses with each mailbox once, as first spelled.
std::vector<std::string> eachMailboxOnce(const std::vector<std::string>& addresses);

// A recipient the server refused, and its answer ("550 5.1.1 <ops2@example.org>: Recipient address
// rejected").
struct Refusal {
  std::string address;
  std::string reply;
  bool operator==(const Refusal&) const = default;
};

// What became of a message.
struct SendResult {
  // "" when the message went out, to every recipient the server took; else why it reached none (in
  // libcurl's words and the server's, the password masked).
  std::string error;
  // The recipients the server refused: the message went to the others (with an error, to none).
  std::vector<Refusal> refused;
};

class SmtpClient {
 public:
  virtual ~SmtpClient() = default;

  virtual SendResult send(const MailMessage& m);

  // Certificates to trust in place of SSL_CERT_FILE and the system's store (tests).
  std::string caFile;
  // Connections to these ports go to another host and port instead, under the original port's
  // TLS rule and name check (tests point the real ports at a local server).
  struct Redirect {
    int port;
    std::string host;
    int toPort;
  };
  std::vector<Redirect> redirects;
  std::chrono::seconds timeout{60};
};

}  // namespace fw::mail
