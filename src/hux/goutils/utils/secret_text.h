// Credentials inside texts that are shown on pages or written to logs:
// configurations, URLs, database connection texts and the errors that
// quote them. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

namespace utils {

// Whether a name (a configuration member, a query parameter, a header)
// looks like it holds a secret: it contains "pass", "pwd", "secret",
// "token", "key" or "authorization", or is "auth", in any case.
bool IsSecretName(std::string_view name);

// The one routine for every setting, URL or error text shown on a page or
// written to a log: the text with each credential it carries written as
// "********": the password of a user part ("scheme://user:pw@host",
// "scheme://:pw@host", "user:pw@tcp(host)/db"), the value of every
// secret-named parameter ("?access_token=…", "&auth=…", "; pwd=…") and of
// every secret-named member of JSON text ("pass":"…"). Other bytes are
// kept as they are.
std::string MaskSecretText(std::string_view text);

}  // namespace utils
