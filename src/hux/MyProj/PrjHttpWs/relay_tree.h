// RelayTree: a received value tree on its way to every subscriber of its
// topic. The deliveries run in parallel and even reading a tree changes
// it, so every use goes through the tree's lock; the JSON texts are made
// once and shared. Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace PrjHttpWs {

class RelayTree : public corekit::Object {
 public:
  explicit RelayTree(wrapper::SuperValue tree) : tree_(std::move(tree)) {}

  // The tree as indented JSON.
  std::string Text();
  // The same with "from-addr" = addr in the object at "info" (created
  // when absent); the tree itself stays as it was.
  std::string TextWithFrom(std::string_view addr);
  // fn over the tree, under the lock.
  void With(const std::function<void(wrapper::SuperValue& tree)>& fn);

 private:
  std::mutex mu_;
  wrapper::SuperValue tree_;               // guarded by mu_
  std::optional<std::string> text_;        // guarded by mu_
  std::string from_addr_;                  // guarded by mu_
  std::optional<std::string> from_text_;   // guarded by mu_: the text for from_addr_
};

}  // namespace PrjHttpWs
