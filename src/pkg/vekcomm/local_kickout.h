// The road from the account plugin to the rovers this process serves: a
// session pushed out by a later login is cut at once when its rover is
// connected here, without waiting for its next ping or for a notice that
// makes a round trip through the message transport. The front ends set
// the cutter; the account plugin calls it. Thread-safe.
#pragma once

#include <functional>
#include <string>

namespace vekcomm {

// cut(session id, user) ends that rover's connection and says whether it
// was one of this process; the last one set is used.
void SetLocalKickOut(std::function<bool(const std::string& sid, const std::string& user)> cut);
// False when no cutter is set or the rover is not served here.
bool LocalKickOut(const std::string& sid, const std::string& user);

}  // namespace vekcomm
