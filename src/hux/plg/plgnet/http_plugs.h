// Registration of the HTTP file and client plugin types of this package.
#pragma once

namespace plgnet {

// "net.http.fileupload", "http.cmd.upload", "net.http.filesvr",
// "net.http.cache.clt", "net.http.cmd.clt" and "net.http.clt.notify",
// and the "/plug/" message pages as where a load names the settings a
// plugin does not read. Calling again does nothing.
void RegisterHttpPlugs();

}  // namespace plgnet
