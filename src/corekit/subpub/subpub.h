// The subscribe/publish vocabulary of the process: hubs, stream objects and
// plugins offer these capabilities, probed at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "corekit/args.h"

namespace subpub {

// (subscriber id, topic as published, the publisher's arguments) -> whether
// the subscriber took the message.
using SubCallback =
    std::function<bool(const std::string& id, const std::string& topic, const corekit::Args& args)>;

// A callback that only queues what it gets (never blocks, never waits on a
// peer), so that a publisher may call it on an I/O thread; onlyQueues, when
// given, says whether that holds now and is asked before each such call.
// Plain callbacks may block.
struct QueuingCallback {
  bool operator()(const std::string& id, const std::string& topic, const corekit::Args& args) const {
    return fn(id, topic, args);
  }
  SubCallback fn;
  std::function<bool()> onlyQueues;
};

// Whether fn was made from a QueuingCallback that only queues now.
inline bool OnlyQueues(const SubCallback& fn) {
  const auto* q = fn.target<QueuingCallback>();
  return q && (!q->onlyQueues || q->onlyQueues());
}

class ISub {
 public:
  virtual ~ISub() = default;
  virtual void Sub(const std::string& id, const std::string& topic, SubCallback fn) = 0;
};

class IUnsub {
 public:
  virtual ~IUnsub() = default;
  virtual bool Unsub(const std::string& id, const std::string& topic) = 0;
};

class ISubA : public virtual ISub, public virtual IUnsub {};

class IPub {
 public:
  virtual ~IPub() = default;
  // How many subscribers took the message; stops when max > 0 is reached.
  virtual int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) = 0;
};

// A publisher that can tell whether its Pub only queues now (never blocks,
// never waits on a peer), so that it may be called on an I/O thread.
class IQueuingPub {
 public:
  virtual ~IQueuingPub() = default;
  virtual bool PubOnlyQueues() = 0;
};

class ISubPub : public virtual IPub, public virtual ISubA {};

}  // namespace subpub
