// Texts shared by the account plugin's entry points.
#pragma once

#include <string>

#include "corekit/strmap.h"
#include "pkg/authredis/session.h"

namespace authredis {

// Merges a JSON attribute text into m: a member "attr" is URL-form text
// whose entries are merged, any other member sets the entry of its name
// to its text form. An empty or unparsable text changes nothing.
void reloadAttrS(corekit::StrMap& m, const std::string& text);

// "recvbytes" and "sendbytes" of a ping, each when it is a signed decimal.
void TakeByteCounts(VrsAuthSession& s, const corekit::StrMap& m);

// What a front end says of its rover at login, and again with each ping:
// "useragent", "reqservice", "from", "logindata" and "pinginterval" (ms).
// REQUIRES: s.mu held.
void TakeRoverFields(VrsAuthSession& s, const corekit::StrMap& m);

}  // namespace authredis
