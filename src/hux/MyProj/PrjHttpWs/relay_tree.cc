/*
 * Builds the JSON texts of a shared tree on first use and returns copies, which stay valid after
 * the lock is released.
 */
#include "hux/MyProj/PrjHttpWs/relay_tree.h"

namespace PrjHttpWs {

std::string RelayTree::Text() {
  std::lock_guard<std::mutex> lk(mu_);
  if (!text_) text_ = tree_.AsJSONBytes(false);
  return *text_;
}

std::string RelayTree::TextWithFrom(std::string_view addr) {
  std::lock_guard<std::mutex> lk(mu_);
  // Only the latest address is kept: asking for A, A, B, A builds three texts.
  if (!from_text_ || from_addr_ != addr) {
    wrapper::SuperValue copy = tree_.CloneCache(false);
    copy.ForceByPath("info").SetKeyValue("from-addr", addr);
    from_addr_ = std::string(addr);
    from_text_ = copy.AsJSONBytes(false);
  }
  return *from_text_;
}

void RelayTree::With(const std::function<void(wrapper::SuperValue& tree)>& fn) {
  std::lock_guard<std::mutex> lk(mu_);
  // fn must not call back into this object: mu_ is not recursive.
  fn(tree_);
}

}  // namespace PrjHttpWs
