#include "corekit/conn_string.h"

namespace corekit {

void ConnString::Parse(std::string_view text) {
  if (size_t at = text.find("://"); at != std::string_view::npos) {
    Scheme = text.substr(0, at);
    text.remove_prefix(at + 3);
  }
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    Rest = text.substr(slash + 1);
    text = text.substr(0, slash);
  }
  size_t at = text.rfind('@');
  if (at == std::string_view::npos) {
    Host = text;
    return;
  }
  std::string_view cred = text.substr(0, at);
  Host = text.substr(at + 1);
  size_t colon = cred.find(':');
  User = cred.substr(0, colon);
  if (colon != std::string_view::npos) Password = cred.substr(colon + 1);
}

ConnString ParseConnString(std::string_view text) {
  ConnString c;
  c.Parse(text);
  return c;
}

}  // namespace corekit
