// Fetching bytes by a source text: scheme, "://", argument ("file:///etc/x",
// "https://host/list.json", "redisclt://<connection>?key"). Packages that
// know a scheme register its fetch function; callers fetch without knowing
// where the bytes come from.
//
// Thread-safe. The registry's lock is held only to read or change the map;
// fetch functions run without it.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"

namespace getfrom {

// Takes the argument text, or (scheme object, value), and returns the bytes.
using FuncGetFrom = std::function<std::pair<std::string, corekit::Error>(const corekit::Args& args)>;

// "Func Not Found!!!!": no function for the scheme, or no "://". Compared
// by identity.
extern const corekit::Error& ErrFuncNotFound;

// Registers the built-in "file" scheme. Call once at package set-up.
void SetupPackage();

// Stores fn under the scheme (exact bytes), replacing an earlier one.
void Register(const std::string& scheme, FuncGetFrom fn);
// The scheme's function, or null.
FuncGetFrom GetFunc(const std::string& scheme);
// The scheme's function called with args, its results unchanged.
std::pair<std::string, corekit::Error> GetFrom(const std::string& scheme, const corekit::Args& args);
// GetFrom(text before the first "://", the text after it).
std::pair<std::string, corekit::Error> GetFromS(std::string_view source);

}  // namespace getfrom
