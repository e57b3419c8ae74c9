// The process-wide network I/O contexts, started on first use: the shared
// one, served by a small pool of threads (about one per core), and as many
// connection contexts of one thread each. Every network package runs its
// sockets, timers and connection coroutines on them; work that may block
// goes elsewhere (handler pools, keyed task groups), never onto these
// threads.
//
// Only .cc files of network packages include Asio; they get a context
// through Context() or TakeConnectionContext() and include
// <boost/asio/io_context.hpp> themselves.
// Thread-safe.
#pragma once

namespace boost::asio {
class io_context;
}

namespace netio {

// The context, with its threads running. After Shutdown it is stopped:
// work posted then never runs.
boost::asio::io_context& Context();

// One connection's hold on a connection context: a context of one thread
// for the socket and timers of a connection whose handlers never block
// (all of its blocking work is handed elsewhere). The thread runs every
// handler of the context, so the connection needs no strand. A handler
// that blocks here holds up every connection of its context, where on
// Context it holds one thread. Let go when destroyed. Stopped by Shutdown
// as Context is.
class ConnectionLease {
 public:
  ConnectionLease() = default;
  ConnectionLease(ConnectionLease&& other) noexcept;
  ~ConnectionLease();

  // REQUIRES: taken by TakeConnectionContext.
  boost::asio::io_context& Context() const;

  struct Shard;  // the pool's own

 private:
  friend ConnectionLease TakeConnectionContext();
  explicit ConnectionLease(Shard* shard) : shard_(shard) {}
  Shard* shard_ = nullptr;
};

// A context for a new connection. Connections fill the contexts a few at a
// time, the first with room first, and only once all are full does the one
// with the fewest take the next: a thread that has several connections
// serves those that are ready in one wake, where a thread per connection
// sleeps and wakes for every request. Busy servers still spread over every
// core.
ConnectionLease TakeConnectionContext();

// The connections a context of one thread takes before the next is used.
inline constexpr int kConnectionsPerContext = 4;

// The number of threads serving Context (0 before first use).
int ThreadCount();

// Stops the context and joins its threads; pending handlers are dropped.
// For the end of the process. REQUIRES: not called from a context thread.
void Shutdown();

}  // namespace netio
