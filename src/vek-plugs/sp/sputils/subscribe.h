// Subscribe: the wildcard local hub of the objects whose remote side has
// topic names. Users subscribe patterns ("/" levels, "+" one level, "#"
// the rest); every concrete topic published, or asked for with
// CheckGetPubChannelAddRef, gets a publish channel: the sessions of every
// matching pattern, matched once when the channel is built and kept up to
// date by later Sub and Unsub, so a publication walks a ready list. A
// session bound to a channel through several patterns is called once, with
// the callback of its first binding.
//
// Thread-safe. Callbacks run on the publisher's thread outside the hub's
// lock, over a snapshot, so they may use the hub; once the last binding of
// a session to a channel is undone, Unsub returns only when that callback
// is no longer running there, and it is never called there again. The
// channel table, snapshots and delivery are the core hub's building blocks
// (corekit/subpub); this hub adds use counts and channel handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/subpub/channel_table.h"
#include "corekit/subpub/route.h"
#include "corekit/subpub/subpub.h"

namespace sputils {

using RouteLevels = subpub::RouteLevels;
using RouteParseFunc = std::function<RouteLevels(std::string_view text)>;
using RouteMatchFunc = std::function<bool(const RouteLevels& pattern, const RouteLevels& topic)>;

// The standard pair: "/"-separated levels ("" is one empty level) and
// matching where "+" is any one level and "#" ends the comparison.
RouteLevels innerParseRoute(std::string_view text);
bool innerRouteIncludesTopic(const RouteLevels& pattern, const RouteLevels& topic);

class ChannelSubPublisher;

class Subscribe {
 public:
  Subscribe(RouteParseFunc parse = innerParseRoute, RouteMatchFunc match = innerRouteIncludesTopic);
  Subscribe(const Subscribe&) = delete;
  Subscribe& operator=(const Subscribe&) = delete;

  // The pattern's sessions afterwards (a session's later callback replaces
  // its earlier one in the pattern); 0 and nothing done for "".
  int64_t Sub(const std::string& id, const std::string& pattern, subpub::SubCallback fn);
  // (-1, false) for "" or a pattern without record; else (sessions left,
  // whether this call removed one).
  std::pair<int64_t, bool> Unsub(const std::string& id, const std::string& pattern);
  // How many callbacks took the message (stopping at max > 0); builds the
  // topic's channel on its first publication.
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args);
  // Whether every callback a publication of the topic reaches now only
  // queues (subpub::OnlyQueues), so that it may be published on an I/O
  // thread; true when there is none. Builds the channel like Pub.
  bool OnlyQueuing(const std::string& topic);

  // The topic's channel, built when needed, with one more use.
  std::shared_ptr<ChannelSubPublisher> CheckGetPubChannelAddRef(const std::string& topic);
  // One use less; true when that removed the channel from the hub.
  bool CheckClosePubChannelDecRef(const std::shared_ptr<ChannelSubPublisher>& ch);
  // Removes the topic's channel when it has no session.
  bool ClosePubChannel(const std::string& topic);
  // Removes the channels idle for more than 600 s that have no handle and
  // no session bound but through a pattern (a later publication builds
  // them again from the patterns).
  int64_t CleanChannels();
  // Removes every pattern; channels keep their sessions.
  corekit::Error Close();
  // "subTopicN:%d, channel:%d, topicSessN:%d".
  std::string Status();
  // "topic:%d" and ",<pattern>:<sessions>" per pattern, ascending.
  std::string StatusDetail();
  int64_t Count();
  int64_t TopicCount();
  int64_t GetTopicSubCount(const std::string& pattern);

  struct State;

 private:
  // The topic's receivers, its channel built when needed; the publication
  // recorded.
  subpub::SnapshotPtr receivers(const std::string& topic);

  std::shared_ptr<State> st;
};

// The handle of one publish channel; keeps the channel's hub state alive.
class ChannelSubPublisher {
 public:
  // Over the channel's snapshot, without the hub's lock.
  int64_t Pub(int64_t max, const corekit::Args& args);
  // The channel's sessions afterwards; a session already there keeps its
  // callback and is counted once more.
  int64_t Sub(const std::string& id, subpub::SubCallback fn);
  // Undoes one Sub (or pattern binding) of the session; the channel's
  // sessions afterwards.
  int64_t Unsub(const std::string& id);

  struct channelItem;
  ChannelSubPublisher(std::shared_ptr<Subscribe::State> owner, std::shared_ptr<channelItem> ch)
      : owner(std::move(owner)), ch(std::move(ch)) {}

 private:
  friend class Subscribe;
  const std::shared_ptr<Subscribe::State> owner;
  const std::shared_ptr<channelItem> ch;
};

std::shared_ptr<Subscribe> NewSubscribe();

}  // namespace sputils
