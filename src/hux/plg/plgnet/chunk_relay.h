// Hands the chunks a stream plugin reads to its output plugin off the
// network I/O threads: each chunk becomes a task of the default workers
// under a key of the stream, so the chunks of one stream reach the output
// plugin one at a time and in the order they were read. Thread-safe.
#pragma once

#include <any>
#include <functional>
#include <memory>

#include "corekit/bytes.h"
#include "corekit/error.h"
#include "hux/plg/plgbase/inner_ex.h"

namespace plgnet {

// Whether out would deliver anything: not released and naming a plugin.
bool OutputWanted(const std::shared_ptr<plgbase::InnerEx>& out);

// Posts out->OutputBufferEx(chunk, sender, no tag) under key; the workers'
// refusal (the key's queue is full) when they would not take it.
corekit::Error PostOutputChunk(const std::any& key, std::shared_ptr<plgbase::InnerEx> out, corekit::Bytes chunk,
                               std::any sender);

// Posts fn under key on the default workers, once more when a key being
// cleaned up refuses it; the refusal when both posts fail.
corekit::Error PostKeyed(const std::any& key, std::function<void()> fn);

}  // namespace plgnet
