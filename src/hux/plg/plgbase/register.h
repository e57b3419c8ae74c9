// The base package's set-up and its creation functions. Call from the
// starting thread before plugins load; calling again does nothing.
#pragma once

namespace plgbase {

// The toolkit and value-tree set-up, the registry group, the change
// history and load-warning list, and the named values "approot", "cwd",
// "appname", "buildtime".
void SetupPackage();

// SetupPackage, then the plugin types "plg.hello", "plg.fileloader", the
// request plugins and "plgs.subpubnode".
void Register();

}  // namespace plgbase
