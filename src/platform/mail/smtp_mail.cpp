#include "platform/mail/smtp_mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

namespace fw::mail {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

void append(List& list, const std::string& item) {
  curl_slist* grown = curl_slist_append(list.get(), item.c_str());
  if (grown != nullptr) {
    (void)list.release();
    list.reset(grown);
  }
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool hasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

// A host name, an IPv4 address or an IPv6 address; nothing that could change the URL's meaning.
bool validHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  const bool v6 = host.find(':') != std::string::npos;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '.' || c == '-' || (v6 && c == ':') || (!v6 && c == '_')) continue;
    return false;
  }
  return true;
}

// The address inside "Name <address>", else the text itself.
std::string envelopeAddress(const std::string& text) {
  const auto open = text.find('<');
  const auto close = text.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return "<" + text.substr(open + 1, close - open - 1) + ">";
  return "<" + text + ">";
}

// Now as an RFC 5322 date, in English whatever the locale.
std::string dateHeader() {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long offset = local.tm_gmtoff / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday % 7],
                local.tm_mday, months[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
}

// Every line end of the text (CR LF, LF or CR) as CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string joinHeader(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) out += (out.empty() ? "" : ", ") + a;
  return out;
}

struct Upload {
  const std::string* data;
  size_t at = 0;
};

size_t readPayload(char* buffer, size_t size, size_t count, void* user) {
  auto* u = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, u->data->size() - u->at);
  std::memcpy(buffer, u->data->data() + u->at, n);
  u->at += n;
  return n;
}

std::string maskedIn(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
    text.replace(at, secret.size(), "****");
  return text;
}

// The progress callback: ends the transfer once the mail's time is up. libcurl's own transfer
// time-out does not cover the goodbye (QUIT) it sends as it closes the connection, and a server
// that hung after the message would hold that wait for a whole reply time-out more.
int pastDeadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return std::chrono::steady_clock::now() >= *static_cast<std::chrono::steady_clock::time_point*>(user) ? 1
                                                                                                        : 0;
}

// What the server answered, as libcurl's debug callback shows the session's command and answer
// lines: the answer to each recipient (in the order the recipients were named), and the last answer
// of all. What the login sends is kept aside only to be masked: a server may echo it in an answer.
struct Dialogue {
  std::vector<std::string> recipientAnswers;
  std::string lastAnswer;
  std::vector<std::string> loginSent;
  std::string answerSoFar;  // the lines of a multi-line answer before its last
  bool recipientAsked = false;
  bool inLogin = false;

  void sent(std::string_view line) {
    recipientAsked = line.rfind("RCPT TO:", 0) == 0;
    if (line.rfind("AUTH ", 0) == 0) {
      inLogin = true;
      const auto blank = line.find(' ', 5);
      if (blank != std::string_view::npos) loginSent.emplace_back(line.substr(blank + 1));
    } else if (inLogin) {
      loginSent.emplace_back(line);
    }
  }
  void answered(std::string_view line) {
    if (line.size() < 3 ||
        !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
      return;
    const std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
    if (line.size() > 3 && line[3] == '-') {
      answerSoFar += (answerSoFar.empty() ? "" : " ") + std::string(text);
      return;
    }
    lastAnswer = std::string(line.substr(0, 3)) + " " + answerSoFar + (answerSoFar.empty() ? "" : " ") +
                 std::string(text);
    while (!lastAnswer.empty() && lastAnswer.back() == ' ') lastAnswer.pop_back();
    answerSoFar.clear();
    if (recipientAsked) recipientAnswers.push_back(lastAnswer);
    recipientAsked = false;
    if (inLogin && lastAnswer.rfind("334", 0) != 0) inLogin = false;
  }
  // The text with the password and whatever the login sent masked.
  std::string masked(std::string text, const std::string& password) const {
    text = maskedIn(text, password);
    for (const std::string& secret : loginSent)
      if (secret.size() >= 4) text = maskedIn(text, secret);
    return text;
  }
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
  auto* d = static_cast<Dialogue*>(user);
  std::string_view text(data, size);
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (type == CURLINFO_HEADER_OUT)
      d->sent(line);
    else
      d->answered(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}

bool refusedAnswer(const std::string& answer) {
  return answer.empty() || answer[0] != '2';
}

// A server that takes no login, or no message, before STARTTLS, on a port spoken in the clear.
bool wantsTlsFirst(const std::string& answer) {
  std::string upper = answer;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return answer.rfind("530", 0) == 0 && upper.find("STARTTLS") != std::string::npos;
}

void initialiseCurl() {
  [[maybe_unused]] static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

std::vector<std::string> splitAddresses(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string part =
        trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

namespace {

// The address a mailbox is compared by: the address inside "Name <address>", without case.
std::string mailboxKey(const std::string& address) {
  std::string a = envelopeAddress(trim(address));
  a = a.substr(1, a.size() - 2);
  std::transform(a.begin(), a.end(), a.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return trim(a);
}

}  // namespace

bool sameMailbox(const std::string& a, const std::string& b) {
  return mailboxKey(a) == mailboxKey(b);
}

std::vector<std::string> eachMailboxOnce(const std::vector<std::string>& addresses) {
  std::vector<std::string> out;
  for (const std::string& a : addresses)
    if (std::none_of(out.begin(), out.end(), [&a](const std::string& b) { return sameMailbox(a, b); }))
      out.push_back(a);
  return out;
}

namespace {

// The To, Cc and Bcc recipients with each mailbox once, where it is first named: a server may
// deliver a message once for each time its mailbox is named.
std::array<std::vector<std::string>, 3> recipientsOf(const MailMessage& m) {
  std::vector<std::string> named;
  std::array<std::vector<std::string>, 3> lists;
  for (size_t k = 0; k < lists.size(); ++k)
    for (const std::string& a : splitAddresses(k == 0 ? m.to : k == 1 ? m.cc : m.bcc))
      if (std::none_of(named.begin(), named.end(),
                       [&a](const std::string& b) { return sameMailbox(a, b); })) {
        named.push_back(a);
        lists[k].push_back(a);
      }
  return lists;
}

}  // namespace

SendResult SmtpClient::send(const MailMessage& m) {
  const auto failed = [](std::string why) { return SendResult{std::move(why), {}}; };
  if (!validHost(m.server)) return failed("The mail server name is not a host name or address.");
  if (m.port < 1 || m.port > 65535)
    return failed("The mail server port must be a whole number from 1 to 65535.");
  const auto [to, cc, bcc] = recipientsOf(m);
  if (to.empty() && cc.empty() && bcc.empty()) return failed("The message has no recipient.");
  for (const std::string* field : {&m.user, &m.from, &m.to, &m.cc, &m.bcc, &m.subject})
    if (hasLineBreak(*field)) return failed("An address or the subject holds a line break.");

  initialiseCurl();
  Easy easy(curl_easy_init());
  if (!easy) return failed("The mail transfer could not be set up.");
  CURL* c = easy.get();

  const bool implicitTls = m.port == 465;
  const std::string host = m.server.find(':') != std::string::npos ? "[" + m.server + "]" : m.server;
  const std::string url =
      std::string(implicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(m.port);

  std::string header = "Date: " + dateHeader() + "\r\n";
  header += "From: " + m.from + "\r\n";
  header += "To: " + joinHeader(to) + "\r\n";
  if (!cc.empty()) header += "Cc: " + joinHeader(cc) + "\r\n";
  header += "Subject: " + m.subject + "\r\n";
  header +=
      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
      "8bit\r\n\r\n";
  std::string body = crlf(m.body);
  if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0) body += "\r\n";
  const std::string payload = header + body;
  Upload upload{&payload};

  std::vector<std::string> all;
  List recipients;
  for (const auto* list : {&to, &cc, &bcc})
    for (const std::string& a : *list) {
      all.push_back(a);
      append(recipients, envelopeAddress(a));
    }
  List connectTo;
  for (const Redirect& r : redirects)
    append(connectTo, ":" + std::to_string(r.port) + ":" + r.host + ":" + std::to_string(r.toPort));

  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(m.port > 100 ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A CA file set, else the one SSL_CERT_FILE names (as OpenSSL's own programs take it), else the
  // system's store.
  const char* certFile = std::getenv("SSL_CERT_FILE");
  const std::string trusted = !caFile.empty() ? caFile : certFile != nullptr ? std::string(certFile) : "";
  if (!trusted.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trusted.c_str());
  // One time-out for the whole mail: the connection, every reply and the goodbye. The connection
  // is closed at the end of the transfer (never kept for another), so that its goodbye is part of
  // the transfer and the deadline reaches it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const long milliseconds = static_cast<long>(std::chrono::milliseconds(timeout).count());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, milliseconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, milliseconds / 1000));
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &pastDeadline);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &deadline);
  curl_easy_setopt(c, CURLOPT_USERNAME, m.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, m.password.c_str());
  curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeAddress(m.user).c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  // A recipient refused (a colleague's mailbox removed) must not keep the message from the others:
  // libcurl goes on to the next, and the answers the debug callback shows name the refused ones.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
  Dialogue dialogue;
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &dialogue);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  if (connectTo) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &readPayload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(payload.size()));

  const CURLcode rc = curl_easy_perform(c);
  SendResult result;
  for (size_t k = 0; k < dialogue.recipientAnswers.size() && k < all.size(); ++k)
    if (refusedAnswer(dialogue.recipientAnswers[k]))
      result.refused.push_back({all[k], dialogue.masked(dialogue.recipientAnswers[k], m.password)});
  if (rc == CURLE_OK) return result;
  if (rc == CURLE_ABORTED_BY_CALLBACK) {
    result.error =
        "The mail server did not finish within " + std::to_string(milliseconds / 1000) + " seconds.";
    return result;
  }
  if (!result.refused.empty() && result.refused.size() == all.size()) {
    result.error = "The mail server refused every recipient";
    return result;
  }
  std::string text = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // libcurl names the answer's number ("Login denied", "MAIL failed: 530"); the server's words say why.
  const std::string& answer = dialogue.lastAnswer;
  if (!answer.empty() && (answer[0] == '4' || answer[0] == '5'))
    text += " (the server answered \"" + answer + "\")";
  if (m.port <= 100 && wantsTlsFirst(answer))
    text +=
        ": the server wants TLS before the login, and a port of 100 or below is spoken in the clear; give "
        "its STARTTLS port (587) or its TLS port (465)";
  result.error = dialogue.masked(text, m.password);
  return result;
}

}  // namespace fw::mail
