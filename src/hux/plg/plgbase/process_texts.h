// The base package's process texts (application name and root, build
// time, host identity, plugin-list file name), the named values made from
// them, and the expansion of placeholders in file names and similar texts.
// The texts are set at package set-up and by the host's entry step, before
// plugins run; reading them is thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace plgbase {

// Last element of the program path.
std::string AppName();
// Absolute directory of the executable.
std::string AppRoot();
// "2020-12-23_11:32:01" until the host sets its own.
std::string BuildTime();
void SetBuildTime(std::string text);
// Empty: nothing assigns it.
std::string AppUUIDText();
// Empty unless a host sets it; "startup.config-file" takes its place.
std::string PlgConfigFileName();

// Every occurrence of from (exact bytes) replaced, left to right; a
// replacement is not searched again.
void ReplaceEvery(std::string& s, std::string_view from, std::string_view to);

// Registers "approot", "cwd", "appname" and "buildtime" (the build time
// at this moment).
void RegisterProcessVars();

// Replaces "$appuuid$", "$approot$", "$appname$", "$configfile$",
// "$cmd-addr$" and "$buildtime$" in that order, then the date and time
// patterns ("$yyyy$" or "#yyyy#" and the others of corekit::ParseTimeFmt)
// with the current local time.
std::string ReplacePlaceholderForFileName(std::string_view text);

}  // namespace plgbase
