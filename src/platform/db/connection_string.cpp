#include "platform/db/connection_string.h"

#include <algorithm>
#include <cctype>

#include "platform/db/error.h"
#include "platform/stored_path.h"
#include "platform/vb/strings.h"

namespace fw::db {

namespace {

std::string squeezeLower(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

[[noreturn]] void notFound(const std::string& text) {
  raise(err::EngineFailure, "Could not find file '" + text + "'.");
}

// One ";"-separated part of a connection string, as written, with its key and value when it
// holds "=".
struct ConnectionPart {
  std::string text;
  std::size_t eq = std::string::npos;  // where its "=" is; npos: no key
  std::string key;                     // before the "=", without blanks, in lower case
  std::string value;                   // after it, trimmed, one pair of quotes around it taken off
};

// Every part, the empty ones too (after a ";" at the end), so that joining their texts with ";"
// gives the string back.
std::vector<ConnectionPart> connectionParts(const std::string& connectionString) {
  std::vector<ConnectionPart> parts;
  size_t start = 0;
  while (start <= connectionString.size()) {
    size_t end = connectionString.find(';', start);
    if (end == std::string::npos) end = connectionString.size();
    ConnectionPart& p = parts.emplace_back();
    p.text = connectionString.substr(start, end - start);
    p.eq = p.text.find('=');
    if (p.eq != std::string::npos) {
      p.key = squeezeLower(p.text.substr(0, p.eq));
      p.value = vb::Trim(p.text.substr(p.eq + 1));
      if (p.value.size() >= 2 && (p.value.front() == '"' || p.value.front() == '\'') &&
          p.value.back() == p.value.front())
        p.value = p.value.substr(1, p.value.size() - 2);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string connectionValue(const std::string& connectionString, const std::string& key) {
  const std::string want = squeezeLower(key);
  for (const ConnectionPart& p : connectionParts(connectionString))
    if (p.eq != std::string::npos && p.key == want) return p.value;
  return "";
}

namespace {

struct KeyMapping {
  const char* adoKey;
  const char* libpqKey;
};

constexpr KeyMapping kPostgresKeys[] = {
    {.adoKey = "Data Source", .libpqKey = "host"},
    {.adoKey = "Server", .libpqKey = "host"},
    {.adoKey = "Host", .libpqKey = "host"},
    {.adoKey = "Port", .libpqKey = "port"},
    {.adoKey = "Location", .libpqKey = "dbname"},
    {.adoKey = "Initial Catalog", .libpqKey = "dbname"},
    {.adoKey = "Database", .libpqKey = "dbname"},
    {.adoKey = "User Id", .libpqKey = "user"},
    {.adoKey = "UID", .libpqKey = "user"},
    {.adoKey = "Password", .libpqKey = "password"},
    {.adoKey = "PWD", .libpqKey = "password"},
    {.adoKey = "sslmode", .libpqKey = "sslmode"},
    {.adoKey = "Options", .libpqKey = "options"},
    // The program's own: how long it waits for a byte from the server (postgres_backend.h).
    {.adoKey = "Command Timeout", .libpqKey = "command_timeout"},
};

// A URI's "command_timeout" query parameters, taken out of it (libpq does not know the word):
// the URI without them, and the last one's value ("" when there is none).
std::pair<std::string, std::string> takeCommandTimeout(const std::string& uri) {
  const size_t query = uri.find('?');
  if (query == std::string::npos) return {uri, ""};
  const size_t fragment = uri.find('#', query);
  const std::string tail = fragment == std::string::npos ? std::string() : uri.substr(fragment);
  const std::string params =
      uri.substr(query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
  std::string kept, value;
  for (const std::string& p : vb::Split(params, "&")) {
    const size_t eq = p.find('=');
    if (vb::LCase(p.substr(0, eq)) == "command_timeout") {
      value = eq == std::string::npos ? std::string() : p.substr(eq + 1);
      continue;
    }
    kept += (kept.empty() ? "" : "&") + p;
  }
  return {uri.substr(0, query) + (kept.empty() ? "" : "?" + kept) + tail, value};
}

std::vector<std::pair<std::string, std::string>> keyValues(const std::string& connectionString) {
  std::vector<std::pair<std::string, std::string>> out;
  for (ConnectionPart& p : connectionParts(connectionString))
    if (p.eq != std::string::npos) out.emplace_back(std::move(p.key), std::move(p.value));
  return out;
}

}  // namespace

bool isPostgresUri(const std::string& connectionString) {
  std::string l = vb::LCase(vb::Trim(connectionString));
  return l.rfind("postgresql://", 0) == 0 || l.rfind("postgres://", 0) == 0;
}

std::vector<std::pair<std::string, std::string>> postgresParameters(const std::string& connectionString) {
  if (isPostgresUri(connectionString)) {
    auto [uri, timeout] = takeCommandTimeout(vb::Trim(connectionString));
    std::vector<std::pair<std::string, std::string>> out = {{"dbname", uri}};
    if (!timeout.empty()) out.emplace_back("command_timeout", timeout);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : keyValues(connectionString)) {
    for (const KeyMapping& m : kPostgresKeys) {
      if (key != squeezeLower(m.adoKey)) continue;
      std::string libpqKey = m.libpqKey;
      if (libpqKey == "host") {
        // "host:port"; an IPv6 address in brackets keeps its colons.
        size_t colon = value.rfind(':');
        size_t bracket = value.rfind(']');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket) &&
            value.find(':') == colon) {
          out.emplace_back("host", value.substr(0, colon));
          out.emplace_back("port", value.substr(colon + 1));
          break;
        }
        std::string host = value;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
          host = host.substr(1, host.size() - 2);
        out.emplace_back("host", host);
        break;
      }
      out.emplace_back(libpqKey, value);
      break;
    }
  }
  return out;
}

std::string maskPassword(const std::string& connectionString) {
  if (isPostgresUri(connectionString)) {
    // scheme://user:password@host...
    size_t scheme = connectionString.find("://");
    size_t at = connectionString.find('@', scheme + 3);
    size_t slash = connectionString.find('/', scheme + 3);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      size_t colon = connectionString.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at)
        return connectionString.substr(0, colon + 1) + "***" + connectionString.substr(at);
    }
    return connectionString;
  }
  std::string out;
  bool first = true;
  for (const ConnectionPart& p : connectionParts(connectionString)) {
    if (!first) out += ';';
    first = false;
    // A password given (anything but blanks after its "=") is masked; an empty one stays as written.
    if ((p.key == "password" || p.key == "pwd") && !vb::Trim(p.text.substr(p.eq + 1)).empty())
      out += p.text.substr(0, p.eq + 1) + "***";
    else
      out += p.text;
  }
  return out;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX escapes decoded; a broken escape stays as written.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The passwords a connection string holds, as written and as libpq may read them.
std::vector<std::string> secretsOf(const std::string& connectionString) {
  std::vector<std::string> secrets;
  for (const char* key : {"Password", "PWD"}) secrets.push_back(connectionValue(connectionString, key));
  const size_t scheme = connectionString.find("://");
  if (scheme != std::string::npos) {
    // "user:password@" before the host; a password may itself hold "@" or ":" when written raw.
    const size_t start = scheme + 3;
    const size_t authorityEnd =
        std::min(connectionString.find_first_of("/?", start), connectionString.size());
    const std::string authority = connectionString.substr(start, authorityEnd - start);
    const size_t lastAt = authority.rfind('@');
    const size_t colon = authority.find(':');
    if (lastAt != std::string::npos && colon != std::string::npos && colon < lastAt) {
      const std::string written = authority.substr(colon + 1, lastAt - colon - 1);
      secrets.push_back(written);
      secrets.push_back(percentDecoded(written));
      const size_t firstAt = authority.find('@');
      if (firstAt > colon && firstAt < lastAt)
        secrets.push_back(authority.substr(colon + 1, firstAt - colon - 1));
    }
  }
  return secrets;
}

bool isBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isQuote(char c) {
  return c == '"' || c == '\'';
}
bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '.' || c == '-';
}

// "scheme://user:password@" becomes "scheme://user:***@" wherever the text holds it.
std::string maskUriPasswords(const std::string& text) {
  std::string out;
  size_t copied = 0;
  for (size_t sep = text.find("://"); sep != std::string::npos; sep = text.find("://", sep + 1)) {
    // The scheme runs back from "://" and begins with a letter.
    size_t begin = sep;
    while (begin > copied && isSchemeChar(text[begin - 1])) --begin;
    while (begin < sep && std::isalpha(static_cast<unsigned char>(text[begin])) == 0) ++begin;
    if (begin == sep) continue;
    size_t colon = sep + 3;
    while (colon < text.size() && text[colon] != ':' && text[colon] != '/' && text[colon] != '@' &&
           !isBlank(text[colon]) && !isQuote(text[colon]))
      ++colon;
    if (colon >= text.size() || text[colon] != ':') continue;
    size_t at = colon + 1;
    while (at < text.size() && text[at] != '@' && !isBlank(text[at]) && !isQuote(text[at])) ++at;
    if (at == colon + 1 || at >= text.size() || text[at] != '@') continue;
    out.append(text, copied, colon + 1 - copied).append("***@");
    copied = at + 1;
    sep = at;
  }
  return out.append(text, copied, std::string::npos);
}

// "password=value" and "pwd = 'value'" (any case) become "password=***".
std::string maskKeyPasswords(const std::string& text) {
  const std::string lower = vb::LCase(text);
  std::string out;
  size_t copied = 0;
  for (size_t p = 0; p < text.size(); ++p) {
    size_t key = 0;
    if (lower.compare(p, 8, "password") == 0)
      key = 8;
    else if (lower.compare(p, 3, "pwd") == 0)
      key = 3;
    if (key == 0) continue;
    size_t q = p + key;
    while (q < text.size() && isBlank(text[q])) ++q;
    if (q >= text.size() || text[q] != '=') continue;
    ++q;
    while (q < text.size() && isBlank(text[q])) ++q;
    size_t end = q;
    if (q < text.size() && isQuote(text[q])) {
      end = text.find(text[q], q + 1);
      if (end == std::string::npos) continue;
      ++end;
    } else {
      while (end < text.size() && !isBlank(text[end]) && text[end] != ';' && !isQuote(text[end])) ++end;
      if (end == q) continue;
    }
    out.append(text, copied, q - copied).append("***");
    copied = end;
    p = end - 1;
  }
  return out.append(text, copied, std::string::npos);
}

// "scheme://user:password@" and "password=value" wherever the text holds them. (A plain scan:
// std::regex trips a false uninitialized-value warning in the sanitizer build.)
std::string maskSecretShapes(const std::string& text) {
  return maskKeyPasswords(maskUriPasswords(text));
}

}  // namespace

std::string maskSecrets(const std::string& text, std::vector<std::string> secrets) {
  std::erase_if(secrets, [](const std::string& secret) { return vb::Trim(secret).empty(); });
  // The longest first, so that a secret holding another is masked whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out = text;
  for (const std::string& secret : secrets) out = vb::Replace(out, secret, "***");
  return maskSecretShapes(out);
}

std::string maskConnectionSecrets(const std::string& text, const std::string& connectionString) {
  std::string out = text;
  if (!connectionString.empty()) {
    const std::string masked = maskPassword(connectionString);
    if (masked != connectionString) out = vb::Replace(out, connectionString, masked);
  }
  return maskSecrets(out,
                     connectionString.empty() ? std::vector<std::string>{} : secretsOf(connectionString));
}

DataSourceSpec parseConnectionString(const std::string& connectionString) {
  DataSourceSpec spec;
  if (isPostgresUri(connectionString)) {
    spec.provider = "PostgreSQL";
    spec.aposDates = true;
    spec.kind = SourceKind::PostgresServer;
    return spec;
  }
  spec.provider = connectionValue(connectionString, "Provider");
  spec.dataSource = connectionValue(connectionString, "Data Source");
  if (vb::LCase(connectionString).find("excel") != std::string::npos) {
    spec.aposDates = true;
    spec.kind = SourceKind::Workbook;
    return spec;
  }
  std::string p = vb::LCase(spec.provider);
  if (p.find("jet") != std::string::npos || p.find("ace.oledb") != std::string::npos ||
      p.find("access") != std::string::npos) {
    spec.aposDates = false;
  } else if (p.find("sqlite") != std::string::npos) {
    spec.aposDates = true;
  } else if (p.find("postgres") != std::string::npos) {
    spec.aposDates = true;
    spec.kind = SourceKind::PostgresServer;
  } else {
    raise(err::UnknownProvider,
          "Provider cannot be found. It may not be properly installed. The providers that work "
          "here are Microsoft.Jet.OLEDB and Microsoft.ACE.OLEDB (an SQLite file in the "
          "program's Access form), SQLite, PostgreSQL (a server), and Excel "
          "workbooks (.xlsx, named with \"Extended Properties=Excel 12.0\").");
  }
  return spec;
}

std::filesystem::path resolveDataSource(const std::string& dataSource,
                                        const std::filesystem::path& programFolder) {
  std::string text = vb::Trim(dataSource);
  if (text.empty()) notFound(text);
  // The file system would end the path at the NUL and open some other file.
  if (text.find('\0') != std::string::npos)
    raise(err::EngineFailure, "The data source holds a NUL character; no file name can hold one: \"" +
                                  vb::Replace(text, std::string(1, '\0'), "\\0") + "\".");
  std::error_code ec;
  if (!isWindowsPath(text)) {
    std::filesystem::path p(text);
    if (p.is_relative() && !programFolder.empty()) p = programFolder / p;
    return p;
  }
  if (std::filesystem::exists(text, ec)) return text;
  size_t cut = text.find_last_of("\\/|:");
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  if (name.empty()) notFound(text);
  if (auto found = findInFolder(programFolder, name)) return *found;
  notFound(text);
}

}  // namespace fw::db
