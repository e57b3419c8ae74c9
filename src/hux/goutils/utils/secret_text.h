// Credentials inside texts that are shown on pages or written to logs:
// configurations, URLs, database connection texts and the errors that
// quote them. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

namespace utils {

// Whether a name (a configuration member, a query parameter, a header)
// looks like it holds a secret, in any case and with any prefix or suffix:
// a word of it holds "pass", "pwd", "secret", "token", "credential" or
// "authorization", or starts or ends with "pw"; or its last word ends with
// "auth" or "key" ("ntripServerAuth", "apikey"). Ordinary words that only
// contain one ("bypass", "author", "keyword", "redisKeyPrefix") are not.
bool IsSecretName(std::string_view name);

// The one routine every text passes on its way out of the process (status
// replies, the change history, log lines): the text with each credential
// it carries written as "********": the password of a user part
// ("scheme://user:pw@host" with any bytes in pw, "scheme://:pw@host",
// "user:pw@tcp(host)/db"), the value of every secret-named parameter
// ("?access_token=…", "&auth=…", "; pwd=…") and of every secret-named
// member of JSON text ("pass":"…", 'pw':'…'), bearer and basic
// credentials, and secret-named header lines ("Authorization: …"). Other
// bytes are kept as they are.
std::string MaskSecretText(std::string_view text);

}  // namespace utils
