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

class ISubPub : public virtual IPub, public virtual ISubA {};

}  // namespace subpub
