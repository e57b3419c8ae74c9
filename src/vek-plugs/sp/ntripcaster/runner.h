// What the factory hands out for "stellix.caster" and "caster": an object
// whose Run blocks for the life of a caster.
#pragma once

namespace ntripcaster {

class Runner {
 public:
  virtual ~Runner() = default;
  virtual void Run() = 0;
};

}  // namespace ntripcaster
