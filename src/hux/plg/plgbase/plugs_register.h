// Registration of the plugin base package's further plugin types. Call
// from the starting thread (Register() calls them); calling again does
// nothing.
#pragma once

namespace plgbase {

// "plg.request.impl.ex" and "plg.request.from.ex".
void RegisterRequestPlugs();
// "plgs.subpubnode".
void RegisterNodePlugs();

}  // namespace plgbase
