// ReplyReader: the parser of every Redis connection of the process (command
// pool and subscriptions), bounded so that a peer cannot make it hold more
// than a reply's worth of its bounds (and one read): bytes (buffered and
// in strings), elements (every array's declared size, counted before it
// is allocated) and nesting depth. Past a bound the reply fails and the connection is of
// no more use: its stream is out of step.
//
// Not thread-safe: one reader per connection, used by its one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "corekit/error.h"

struct redisReader;
struct redisReply;

namespace redis {

// Settings of a connection text: "reply-max-bytes", "reply-max-elements",
// "reply-max-depth".
struct ReplyBounds {
  int64_t maxBytes = 64 << 20;
  int64_t maxElements = 1 << 20;
  int64_t maxDepth = 7;  // the parser's own limit too
};

struct ReplyFree {
  void operator()(redisReply* r) const;
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyFree>;

class ReplyReader {
 public:
  explicit ReplyReader(ReplyBounds bounds);
  ~ReplyReader();
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // Takes the bytes; fails only after a refusal. Feed a read at a time and
  // take the replies out (Next) before the next one: the bound is kept
  // between feeds.
  corekit::Error Feed(const char* buf, size_t n);
  // The next whole reply, null while more bytes are needed, or the error
  // that makes the connection useless (protocol or bounds).
  std::pair<ReplyPtr, corekit::Error> Next();

  // For the reply functions: counts what the reply under way adds.
  bool Admit(int64_t bytes, int64_t elements, int64_t depth);

 private:
  const ReplyBounds bounds;
  redisReader* const r;
  int64_t bytes = 0;     // in strings of the reply under way
  int64_t elements = 0;  // declared by its arrays
  corekit::Error refused;
};

}  // namespace redis
