/*
 * Wraps a hiredis reader so that a reply outgrowing its bounds is refused while it is still being
 * parsed. The parser calls the functions in boundedFunctions, which find their ReplyReader through
 * privdata, have Admit count strings and arrays, and leave the building to hiredis. The first
 * refusal is kept and answers each later Feed and Next.
 */
#include "vek-plugs/sp/redis/reply_reader.h"

#include <hiredis/hiredis.h>

#include "corekit/format.h"

namespace redis {
namespace {

// The library's own reply builders, taken from a reader made with them:
// they are not exported by name.
const redisReplyObjectFunctions& builtIn() {
  // Copied before the reader is freed, as fn is reached through it. The static is initialised
  // once, also when threads race for it.
  static const redisReplyObjectFunctions fns = [] {
    redisReader* r = redisReaderCreate();
    redisReplyObjectFunctions copy = *r->fn;
    redisReaderFree(r);
    return copy;
  }();
  return fns;
}

ReplyReader* owner(const redisReadTask* task) { return static_cast<ReplyReader*>(task->privdata); }

// An outermost array has depth 1, so the innermost of three nested arrays has depth 3 and fails a
// maxDepth of 2.
int64_t depthOf(const redisReadTask* task) {
  int64_t d = 1;
  for (const redisReadTask* p = task->parent; p != nullptr; p = p->parent) d++;
  return d;
}

void* createString(const redisReadTask* task, char* str, size_t len) {
  if (!owner(task)->Admit(static_cast<int64_t>(len), 0, 0)) return nullptr;
  return builtIn().createString(task, str, len);
}

void* createArray(const redisReadTask* task, int n) {
  if (!owner(task)->Admit(0, n, depthOf(task))) return nullptr;
  return builtIn().createArray(task, n);
}

// Integers and nils are not admitted singly: inside an array its declared size has counted them
// already.
void* createInteger(const redisReadTask* task, long long v) { return builtIn().createInteger(task, v); }
void* createNil(const redisReadTask* task) { return builtIn().createNil(task); }
void freeObject(void* obj) { builtIn().freeObject(obj); }

redisReplyObjectFunctions boundedFunctions = {createString, createArray, createInteger, createNil, freeObject};

}  // namespace

void ReplyFree::operator()(redisReply* r) const { freeReplyObject(r); }

ReplyReader::ReplyReader(ReplyBounds bounds) : bounds(bounds), r(redisReaderCreateWithFunctions(&boundedFunctions)) {
  // The create functions cast this pointer back, so it must be set before the first parse and the
  // object must not move.
  r->privdata = this;
}

ReplyReader::~ReplyReader() { redisReaderFree(r); }

bool ReplyReader::Admit(int64_t addBytes, int64_t addElements, int64_t depth) {
  if (refused) return false;
  bytes += addBytes;
  elements += addElements;
  if (depth > bounds.maxDepth) {
    refused = corekit::Errorf("redis: reply nested deeper than %d", bounds.maxDepth);
  } else if (elements > bounds.maxElements) {
    refused = corekit::Errorf("redis: reply of more than %d elements", bounds.maxElements);
  } else if (bytes > bounds.maxBytes) {
    refused = corekit::Errorf("redis: reply of more than %d bytes", bounds.maxBytes);
  }
  return !refused;
}

corekit::Error ReplyReader::Feed(const char* buf, size_t n) {
  if (refused) return refused;
  if (redisReaderFeed(r, buf, n) != REDIS_OK) return corekit::NewError("redis: out of memory");
  return {};
}

std::pair<ReplyPtr, corekit::Error> ReplyReader::Next() {
  if (refused) return {nullptr, refused};
  void* raw = nullptr;
  if (redisReaderGetReply(r, &raw) != REDIS_OK) {
    // A null from a create function reaches hiredis as an error of its own, so the refusal is
    // looked at first to report the bound.
    if (refused) return {nullptr, refused};
    return {nullptr, corekit::Errorf("redis: protocol error: %s", r->errstr)};
  }
  if (raw != nullptr) {
    bytes = elements = 0;
    return {ReplyPtr(static_cast<redisReply*>(raw)), corekit::Error()};
  }
  // What is buffered now belongs to the reply under way alone: it counts
  // with its strings, so a huge declared string is refused as it comes,
  // holding at most one feed more than the bound.
  const auto pending = static_cast<int64_t>(r->len - r->pos);
  if (!Admit(pending, 0, 0)) return {nullptr, refused};
  // Taken back because the same bytes are counted again, by the next Next or as a finished string.
  bytes -= pending;
  return {nullptr, corekit::Error()};
}

}  // namespace redis
