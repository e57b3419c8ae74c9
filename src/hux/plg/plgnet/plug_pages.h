// Helpers of the "/plug/" pages shared with the control plugin's other
// routes.
#pragma once

#include <string>

#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgnet/plg_http_rec.h"

namespace plgnet {

// The full status rule (allowCross: pages of other sites may read the
// replies of declared reads); false when the plugin offers no status
// interface.
bool doPlugHttpStatus(const corekit::ObjectPtr& obj, PlgHttpRec& rec, bool allowCross);

// The list the plugin's "status?type=98" page answers with, asked in
// process; null when that page is no message list.
utils::SyncCycleList* MessagePageOf(corekit::Object* obj);

// "runsecs", "duration", "buildtime", "uuid", "debugmode", in this order.
void FillRunStatus(wrapper::SuperValue& st);
// "内存占用:%s, HeapAlloc:%s\r\n": the resident memory of the process and
// its anonymous resident part (the heap in use), from the kernel's
// counters, so the page never takes the allocator's lock. The allocator
// keeps no count of live objects, so none is shown.
std::string MemInfoText();
// The working directory followed by "/"; empty when it cannot be read.
std::string WorkDirText();

// "/plug/status" never blocks when it shows the process's own status: no
// "id" in the query and no body that could name one; a plugin's own
// status code may block.
bool PlugStatusNeverBlocks(const httpserver::Request& r);

// Whether a request of "/plug/<id>/..." may change state: every action
// but the index page and the status requests the plugin declares plain
// reads.
bool PlugPageChanges(const httpserver::Request& r);
// Whether a "/plug/status" request may change state: one with a body or
// with an "id" whose plugin does not declare it a plain read.
bool PlugStatusChanges(const httpserver::Request& r);

// The hardware address of the first interface that has one
// ("aa:bb:cc:dd:ee:ff"), empty when none.
std::string MachineMac();
// MachineMac as a timer last read it (each minute), so a status page
// never waits on the interface list; the first call reads it.
std::string CachedMachineMac();

}  // namespace plgnet
