/*
 * Turns a connection text into a MysqlDSN and masks its password for logs. ParseMysqlDSN cuts the
 * text at its last slash, takes user, network and address from the left part and the database name
 * and parameters from the right, then hands each key=value pair to SetParam. Fields start at the
 * struct's defaults, so a part left out keeps its default. The first error ends the parse and
 * comes back with a partly filled MysqlDSN, so callers must check the error before they use the
 * fields.
 */
#include "hux/goutils/db-utils/mysql_dsn.h"

#include "corekit/duration.h"
#include "corekit/format.h"
#include "corekit/text_convert.h"
#include "corekit/url_form.h"

namespace db_utils {
namespace {

corekit::Error Invalid(std::string_view why) { return corekit::NewError("invalid DSN: " + std::string(why)); }

corekit::Error SetParam(MysqlDSN& d, std::string_view key, const std::string& value) {
  // Just these four spellings pass; "TRUE" or "yes" is an error, not false.
  auto boolean = [&](bool& out) -> corekit::Error {
    if (value == "true" || value == "1") {
      out = true;
    } else if (value == "false" || value == "0") {
      out = false;
    } else {
      return Invalid(corekit::Sprintf("invalid bool value: %s=%s", key, value));
    }
    return {};
  };
  auto duration = [&](corekit::Duration& out) -> corekit::Error {
    auto v = corekit::ParseStandardDuration(value);
    if (!v) return Invalid(corekit::Sprintf("invalid duration: %s=%s", key, value));
    out = *v;
    return {};
  };
  if (key == "parseTime") return boolean(d.parseTime);
  if (key == "clientFoundRows") return boolean(d.clientFoundRows);
  if (key == "timeout") return duration(d.timeout);
  if (key == "readTimeout") return duration(d.readTimeout);
  if (key == "writeTimeout") return duration(d.writeTimeout);
  if (key == "maxStatementTime") return duration(d.maxStatementTime);
  auto count = [&](int64_t& out) -> corekit::Error {
    // The fallback of -1 lets one test refuse both negative numbers and text that is no number:
    // "few" becomes -1 and fails, while 0 passes.
    const int64_t n = corekit::StrToIntDef(value, -1);
    if (n < 0) return Invalid(corekit::Sprintf("invalid count: %s=%s", key, value));
    out = n;
    return {};
  };
  if (key == "maxWaiters") return count(d.maxWaiters);
  if (key == "maxResultBytes") return count(d.maxResultBytes);
  if (key == "loc") {
    if (value == "Local") {
      d.loc = corekit::Zone::Local();
    } else if (value == "UTC") {
      d.loc = corekit::Zone::UTC();
    } else {
      return Invalid(corekit::Sprintf("unknown time zone %s", value));
    }
  }
  return {};
}

corekit::Error ParseParams(MysqlDSN& d, std::string_view params) {
  size_t start = 0;
  while (start < params.size()) {
    size_t end = params.find('&', start);
    if (end == std::string_view::npos) end = params.size();
    std::string_view item = params.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    // The first "=" splits the pair, so a value may hold further ones. Unescaping comes after both
    // splits, so "%26" in a value becomes "&" without starting a new parameter. A repeated key
    // overwrites the earlier value.
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) return Invalid("did you forget to escape a param value?");
    if (auto err = SetParam(d, item.substr(0, eq), corekit::QueryUnescape(item.substr(eq + 1)))) return err;
  }
  return {};
}

}  // namespace

std::string MysqlDSN::Host() const {
  const size_t colon = addr.rfind(':');
  std::string host = colon == std::string::npos ? addr : addr.substr(0, colon);
  // An IPv6 address loses its brackets: "[::1]:3307" is cut at the last colon to "[::1]" and
  // returned as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

unsigned MysqlDSN::Port() const {
  const size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return 3306;
  return static_cast<unsigned>(corekit::StrToIntDef(std::string_view(addr).substr(colon + 1), 3306));
}

std::pair<MysqlDSN, corekit::Error> ParseMysqlDSN(std::string_view dsn) {
  MysqlDSN d;
  // The last slash is the separator, so socket paths and passwords may contain slashes, but one
  // inside a parameter value must be escaped.
  const size_t slash = dsn.rfind('/');
  if (slash == std::string_view::npos) return {d, Invalid("missing the slash separating the database name")};
  std::string_view head = dsn.substr(0, slash);
  std::string_view tail = dsn.substr(slash + 1);

  // The last "@" ends the password and the first colon starts it: "root:p@ss:w/rd@tcp" gives user
  // "root" and password "p@ss:w/rd".
  const size_t at = head.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = head.substr(0, at);
    const size_t colon = userinfo.find(':');
    d.user = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) d.passwd = std::string(userinfo.substr(colon + 1));
    head = head.substr(at + 1);
  }
  const size_t open = head.find('(');
  if (open != std::string_view::npos) {
    if (head.back() != ')') return {d, Invalid("network address not terminated (missing closing brace)")};
    // The 2 stands for both brackets: "tcp(h:1)" has 8 characters with "(" at 3, so 8 - 3 - 2 = 3
    // characters, "h:1", are taken.
    d.addr = std::string(head.substr(open + 1, head.size() - open - 2));
    head = head.substr(0, open);
  }
  if (!head.empty()) d.net = std::string(head);
  if (d.net != "tcp" && d.net != "unix") return {d, Invalid(corekit::Sprintf("unknown network %s", d.net))};
  if (d.addr.empty()) d.addr = d.net == "tcp" ? "127.0.0.1:3306" : "/tmp/mysql.sock";

  const size_t q = tail.find('?');
  d.dbname = corekit::QueryUnescape(tail.substr(0, q));
  if (q != std::string_view::npos) {
    if (auto err = ParseParams(d, tail.substr(q + 1))) return {d, err};
  }
  return {d, {}};
}

std::string MaskConnString(std::string_view connstring) {
  const size_t slash = connstring.rfind('/');
  // Searching backwards from the slash keeps an "@" in the database name or parameters from being
  // taken for the end of the password.
  const size_t at = connstring.rfind('@', slash == std::string_view::npos ? connstring.npos : slash);
  if (at == std::string_view::npos) return std::string(connstring);
  std::string_view userinfo = connstring.substr(0, at);
  const size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return std::string(connstring);
  return std::string(userinfo.substr(0, colon)) + ":****" + std::string(connstring.substr(at));
}

}  // namespace db_utils
