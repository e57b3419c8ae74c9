// Texts of the application variables ("utils.app.vars"): the variable
// list, one "name:value" line per variable with the value in URL-safe
// Base64 without "=" padding, and how variable values show on status pages
// and in messages (secret-looking names masked). Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"

namespace plgutils {

// URL-safe alphabet ("-" and "_"), no padding; CR and LF are skipped. On
// bad input the error "illegal base64 data at input byte <offset>".
std::pair<std::string, corekit::Error> DecodeRawURLBase64(std::string_view text);

struct VarListLine {
  std::string name;  // the prefix and the name before the first ":"
  std::string value;
  corekit::Error err;  // the value did not decode
};

// The lines of the list text cut at "\n"; a line without a name before a
// first ":" is skipped.
std::vector<VarListLine> ParseVarList(std::string_view text, std::string_view prefix);

// "********" for a name that looks like it holds a secret, else the value
// with the credentials of its URLs and connection texts masked.
std::string ShownVarValue(std::string_view name, std::string_view value);

// The list text with the values of secret-looking names masked.
std::string ShownVarList(std::string_view text);

}  // namespace plgutils
