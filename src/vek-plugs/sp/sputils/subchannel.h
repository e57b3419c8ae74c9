// Subchannel: the exact-topic local hub of a stream object or plugin. Any
// text is a topic, the empty one included. Delivery, snapshots, idle
// cleaning and the alive count are those of the core hub
// (subpub::Subchannel), which this wraps: callbacks run on the publisher's
// thread outside the lock, and once Unsub returns the removed callback is
// not running and is never called again. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/subpub/subchannel.h"

namespace sputils {

class Subchannel {
 public:
  // The topic's sessions afterwards; a second Sub of an id replaces its
  // callback.
  int64_t Sub(const std::string& id, const std::string& topic, subpub::SubCallback fn);
  // (-1, false) without a record; else (sessions left, left > 0). The
  // record goes with its last session.
  std::pair<int64_t, bool> Unsub(const std::string& id, const std::string& topic);
  // How many callbacks took the message (stopping at max > 0); 0 without a
  // record, which Pub does not create.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args);

  bool ClosePubChannel(const std::string& topic) { return hub.ClosePubChannel(topic); }
  int64_t CleanChannels() { return hub.CleanChannels(); }
  corekit::Error Close() { return hub.Close(); }
  // "subtopic-n:%d, channel:%d, alive:%d".
  std::string Status() { return hub.Status(); }
  int64_t GetChannelSessionCount(const std::string& topic) { return hub.GetChannelSessionCount(topic); }
  int64_t GetChannelCount() { return hub.GetChannelCount(); }

 private:
  subpub::Subchannel hub;
};

std::shared_ptr<Subchannel> NewSubchannel();

}  // namespace sputils
