// The host process: package set-up, the start list ("appfuncs" start-up,
// then "appuuid"), the signal watcher and the stop list.
#pragma once

#include <functional>
#include <string>

namespace quorin {

// Registers every package's creation functions, in layer order, and adds
// the host's start and stop entries. Once, on the entry thread.
void SetupPackages();

// The entry: "--help" prints every component's options and returns 0;
// else runs the start list, waits for SIGINT or SIGTERM, runs the stop
// list and returns the exit status (0).
int Run(int argc, char** argv);

// Registers the members of a JSON object file as named values; a callback
// returning false for (name, text) skips the member.
void LoadAppVarsFromFile(const std::string& file,
                         const std::function<bool(const std::string&, const std::string&)>& accept);
// Loads the plugin-list loader definition with that id and list file,
// re-read every reloadSecs seconds (10 unless a positive number).
void LoadPlugsFromFile(const std::string& id, const std::string& file, const std::string& reloadSecs = "10");
// Workers, patrol task and rate monitors; logs the start state.
void PlgBaseInit();
// Redirects standard error into the file; empty ends the redirection.
void StartFatalLog(const std::string& file);

}  // namespace quorin
