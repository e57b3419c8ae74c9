// ConnString: the parts of a connection text
//   scheme "://" user ":" password "@" host "/" rest
// where every part but the host may be missing. Not synchronised.
#pragma once

#include <string>
#include <string_view>

namespace corekit {

struct ConnString {
  std::string Scheme;
  std::string User;
  std::string Password;
  std::string Host;
  std::string Rest;

  // Fills the fields the text gives; the others keep their values. The
  // host begins after the last at sign, so a password may contain one.
  void Parse(std::string_view text);
};

ConnString ParseConnString(std::string_view text);

}  // namespace corekit
