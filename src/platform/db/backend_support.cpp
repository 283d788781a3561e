#include "platform/db/backend_support.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "platform/db/error.h"

namespace fw::db {

bool iequalsWord(const std::string& s, size_t pos, const char* word) {
  size_t n = std::char_traits<char>::length(word);
  if (pos + n > s.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
  return pos + n == s.size() || !(std::isalnum(static_cast<unsigned char>(s[pos + n])) || s[pos + n] == '_');
}

size_t keyColumnInsertPoint(const std::string& sql) {
  size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  if (!iequalsWord(sql, i, "select")) return std::string::npos;
  size_t after = i + 6;
  size_t j = after;
  while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j]))) ++j;
  if (iequalsWord(sql, j, "distinct") || iequalsWord(sql, j, "all")) return std::string::npos;
  // The words are looked for without a lower-case copy of the statement: it is built for every
  // select a recordset opens.
  for (size_t k = after; k + 1 < sql.size(); ++k) {
    if (sql[k] != ' ') continue;
    const char f = static_cast<char>(std::tolower(static_cast<unsigned char>(sql[k + 1])));
    if (f != 'g' && f != 'u' && f != 'j' && f != 'h' && f != 'e' && f != 'i') continue;
    for (const char* w : {"group", "union", "join", "having", "except", "intersect"}) {
      const size_t len = std::char_traits<char>::length(w);
      if (k + 1 + len < sql.size() && sql[k + 1 + len] == ' ' && iequalsWord(sql, k + 1, w))
        return std::string::npos;
    }
  }
  return after;
}

namespace {

// What came last before the token at hand: a comparison (or BETWEEN), an AND, or anything else.
enum class Previous { Other, Compared, And };

// Whether a value right after `previous` is compared with: after a comparison, BETWEEN, or the AND
// of an open BETWEEN.
bool takesValue(Previous previous, bool betweenOpen) {
  return previous == Previous::Compared || (previous == Previous::And && betweenOpen);
}

bool nameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The end of the quoted text or bracketed name that starts at i: after its closing quote (a doubled
// quote stands for one), or the end of the statement.
size_t quotedEnd(const std::string& sql, size_t i) {
  const size_t n = sql.size();
  const char close = sql[i] == '[' ? ']' : sql[i];
  size_t j = i + 1;
  for (; j < n; ++j) {
    if (sql[j] != close) continue;
    if (close != ']' && j + 1 < n && sql[j + 1] == close) {
      ++j;
      continue;
    }
    break;
  }
  return std::min(n, j + 1);
}

// The end of the number that starts at i (digits, a fraction, an exponent); `real` when it has a
// fraction or an exponent.
size_t numberEnd(const std::string& sql, size_t i, bool& real) {
  const size_t n = sql.size();
  auto digit = [&sql](size_t k) { return std::isdigit(static_cast<unsigned char>(sql[k])) != 0; };
  size_t j = i;
  real = false;
  while (j < n && digit(j)) ++j;
  if (j < n && sql[j] == '.') {
    real = true;
    ++j;
    while (j < n && digit(j)) ++j;
  }
  if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
    size_t k = j + 1;
    if (k < n && (sql[k] == '+' || sql[k] == '-')) ++k;
    if (k < n && digit(k)) {
      real = true;
      j = k;
      while (j < n && digit(j)) ++j;
    }
  }
  return j;
}

// A number's text as a constant: a whole number as a 64-bit integer, unless it is too large for
// one; then, like a fraction, as a double.
LiftedConstant numberConstant(const std::string& digits, bool real) {
  LiftedConstant k;
  k.real = real;
  errno = 0;
  if (!real) {
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno == ERANGE) k.real = true;
    k.integer = v;
  }
  if (k.real) k.value = std::strtod(digits.c_str(), nullptr);
  return k;
}

// TIMESTAMP '2024-06-04 00:00:00' at j (after the word): the end of its quoted text, or npos when
// no plain quoted text follows (a quote inside, doubled, is no time stamp's).
size_t timestampClose(const std::string& sql, size_t j, size_t& q) {
  const size_t n = sql.size();
  q = j;
  while (q < n && std::isspace(static_cast<unsigned char>(sql[q]))) ++q;
  size_t close = q < n && sql[q] == '\'' ? sql.find('\'', q + 1) : std::string::npos;
  if (close != std::string::npos && close + 1 < n && sql[close + 1] == '\'') close = std::string::npos;
  return close;
}

}  // namespace

bool liftConstants(const std::string& sql, LiftedStatement& out, ParamMarks marks) {
  out.text.clear();
  out.constants.clear();
  const size_t n = sql.size();
  Previous previous = Previous::Other;  // what the last word or operator was
  bool betweenOpen = false;             // a BETWEEN whose AND is still to come
  size_t copied = 0;
  size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      i = quotedEnd(sql, i);
      previous = Previous::Other;
      continue;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
      continue;
    }
    if (c == '?' || c == ':' || c == '@' || c == '$') return false;  // parameters of its own
    const bool number = std::isdigit(static_cast<unsigned char>(c)) ||
                        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])));
    if (number && (i == 0 || !nameChar(sql[i - 1]))) {
      bool real = false;
      size_t j = numberEnd(sql, i, real);
      if (j < n && (nameChar(sql[j]) || sql[j] == '.')) {
        // Not a number standing alone (0x1F, 1abc): a name, left as it is.
        while (j < n && (nameChar(sql[j]) || sql[j] == '.')) ++j;
        previous = Previous::Other;
        i = j;
        continue;
      }
      const bool compared = takesValue(previous, betweenOpen);
      if (previous == Previous::And) betweenOpen = false;
      if (compared) {
        out.constants.push_back(numberConstant(sql.substr(i, j - i), real));
        out.text.append(sql, copied, i - copied);
        out.text +=
            marks == ParamMarks::Question ? std::string("?") : "$" + std::to_string(out.constants.size());
        copied = j;
      }
      previous = Previous::Other;
      i = j;
      continue;
    }
    if (nameChar(c)) {
      size_t j = i;
      while (j < n && nameChar(sql[j])) ++j;
      if (marks == ParamMarks::Numbered && iequalsWord(sql, i, "timestamp")) {
        // TIMESTAMP '2024-06-04 00:00:00' where a comparison takes it: the quoted text is the value.
        size_t q = j;
        const size_t close = timestampClose(sql, j, q);
        if (close != std::string::npos && takesValue(previous, betweenOpen)) {
          if (previous == Previous::And) betweenOpen = false;
          LiftedConstant k;
          k.timestamp = true;
          k.text = sql.substr(q + 1, close - q - 1);
          out.constants.push_back(k);
          out.text.append(sql, copied, i - copied);
          out.text += "$" + std::to_string(out.constants.size()) + "::timestamp";
          copied = close + 1;
          previous = Previous::Other;
          i = close + 1;
          continue;
        }
      }
      if (iequalsWord(sql, i, "between") && j - i == 7) {
        previous = Previous::Compared;
        betweenOpen = true;
      } else {
        previous = j - i == 3 && iequalsWord(sql, i, "and") ? Previous::And : Previous::Other;
      }
      i = j;
      continue;
    }
    // An operator: the comparisons of two characters first.
    if (i + 1 < n) {
      const char d = sql[i + 1];
      if ((d == '=' && (c == '=' || c == '!' || c == '<' || c == '>')) || (c == '<' && d == '>')) {
        previous = Previous::Compared;
        i += 2;
        continue;
      }
    }
    previous = c == '=' || c == '<' || c == '>' ? Previous::Compared : Previous::Other;
    ++i;
  }
  if (out.constants.empty()) return false;
  out.text.append(sql, copied, std::string::npos);
  return true;
}

namespace {
std::string mark(ParamMarks marks, size_t index) {
  return marks == ParamMarks::Question ? std::string("?") : "$" + std::to_string(index + 1);
}
}  // namespace

std::string insertStatement(const std::string& table, const std::vector<std::string>& columns,
                            ParamMarks marks) {
  std::string sql = "insert into " + quoteName(table);
  if (columns.empty()) return sql + " default values";
  sql += " (";
  std::string values;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) {
      sql += ",";
      values += ",";
    }
    sql += quoteName(columns[i]);
    values += mark(marks, i);
  }
  return sql + ") values (" + values + ")";
}

std::string updateStatement(const std::string& table, const std::vector<std::string>& columns,
                            ParamMarks marks) {
  std::string sql = "update " + quoteName(table) + " set ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ",";
    sql += quoteName(columns[i]) + "=" + mark(marks, i);
  }
  return sql + " where ";
}

std::string deleteStatement(const std::string& table) {
  return "delete from " + quoteName(table) + " where ";
}

bool TransactionLevels::isOpen(TxnId level) const {
  for (TxnId l : levels_)
    if (l == level) return true;
  return false;
}

void TransactionLevels::requireInnermost(TxnId level) const {
  if (levels_.empty() || levels_.back() != level) raiseNotAllowed();
}

size_t TransactionLevels::closeFrom(TxnId level) {
  size_t i = 0;
  while (i < levels_.size() && levels_[i] != level) ++i;
  if (i == levels_.size()) raiseNotAllowed();
  levels_.resize(i);
  return i;
}

std::string savepointName(TxnId level) {
  return "fw_" + std::to_string(level);
}

void raiseTransactionEnded() {
  raise(err::EngineFailure,
        "The database engine ended the transaction after an error; nothing more is done in it until it is "
        "rolled back.");
}

}  // namespace fw::db
