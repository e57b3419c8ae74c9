// Where the failures of shared stream objects show: every handle bound to
// an object hears its "evt/notify" messages, and those of code kMsgFail
// or kMsgConnectFail that carry an error go to the message page
// ("status?type=98") of the plugin owning the handle, so each plugin
// using a failing object shows it, whatever the object's type. Nothing
// goes to the log here: the objects log their own failures.
//
// Thread-safe. The page is written off the caller's thread (the object's
// delivery must not wait for a plugin's status interface, which may wait
// for that delivery to end).
#pragma once

#include <string>

#include "corekit/args.h"
#include "corekit/subpub/subpub.h"

namespace sputils {

// The text "[<owner>]<conntype>:<error>" on the page of the plugin with
// the id owner, for a message of code kMsgFail or kMsgConnectFail carrying
// a corekit::Error; nothing for other messages, an owner that is no plugin
// or one without a page. An error equal to the last one heard for the
// owner less than a minute before is dropped: the handles of one plugin
// on an object (or on objects sharing one, as a caster's source and rover
// sides do) hear each failure once each, and an object failing at every
// retry or write would flood the page; it shows again after a minute
// without it.
void NoteNodeFailure(const std::string& owner, const std::string& conntype, const corekit::Args& args);

// Subscribes NoteNodeFailure to the object's "evt/notify" under an id of
// its own made from the binding's id; answers that id, to unsubscribe
// with. Before the object starts: a failure of its start is heard too.
std::string WatchNodeFailures(subpub::ISub& obj, const std::string& id, const std::string& owner,
                              const std::string& conntype);

}  // namespace sputils
