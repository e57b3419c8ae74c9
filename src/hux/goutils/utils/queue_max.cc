#include "hux/goutils/utils/queue_max.h"

#include <memory>

namespace utils {

std::shared_ptr<QueueMax> NewQueueMax() { return std::make_shared<QueueMax>(); }

QueueMax& QueueMax::ConfigMaxQueueSize(int64_t limit) {
  max_queue_size = limit;
  return *this;
}

void QueueMax::Drop(const DLinkNodePtr& node) {
  if (OnRemoveFunc) OnRemoveFunc(*this, node->Value);
  node->release2Pool();
}

void QueueMax::Push(std::any value) {
  DLinkNodePtr n = NewDlinknodeFromPool();
  n->Value = std::move(value);
  if (max_queue_size >= 0 && dlist.Count() >= max_queue_size) {
    if (DLinkNodePtr oldest = dlist.RemoveFirst()) Drop(oldest);
  }
  dlist.Append(n);
}

std::pair<bool, std::any> QueueMax::Pop() {
  DLinkNodePtr n = dlist.RemoveFirst();
  if (!n) return {false, std::any()};
  std::any value = n->Value;
  Drop(n);
  return {true, std::move(value)};
}

std::pair<bool, std::any> QueueMax::Peek() {
  DLinkNodePtr n = dlist.SeekFirst();
  if (!n) return {false, std::any()};
  return {true, n->Value};
}

std::any QueueMax::FetchLast() {
  DLinkNodePtr n = dlist.SeekLast();
  return n ? n->Value : std::any();
}

std::any QueueMax::FetchPre() {
  DLinkNodePtr n = dlist.FetchPre();
  return n ? n->Value : std::any();
}

bool QueueMax::CheckMatchN(int64_t n, const MatchFunc& match) {
  if (dlist.Count() < n) return false;
  DLinkNodePtr current = dlist.SeekLast();
  bool matched = false;
  for (int64_t i = 1; i < n; ++i) {
    DLinkNodePtr previous = dlist.FetchPre();
    matched = match(previous->Value, current->Value);  // n <= Count: previous exists
    if (!matched) return false;
    current = previous;
  }
  return matched;
}

void QueueMax::Range(const Visitor& visit) {
  dlist.RangeEx(visit, [this](const DLinkNodePtr& n) { Drop(n); });
}

}  // namespace utils
