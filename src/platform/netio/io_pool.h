// The process-wide network I/O context: one Asio io_context served by a
// small pool of threads (about one per core), started on first use.
// Every network package runs its sockets, timers and connection
// coroutines on it; work that may block goes elsewhere (handler pools,
// keyed task groups), never onto these threads.
//
// Only .cc files of network packages include Asio; they get the context
// through Context() and include <boost/asio/io_context.hpp> themselves.
// Thread-safe.
#pragma once

namespace boost::asio {
class io_context;
}

namespace netio {

// The context, with its threads running. After Shutdown it is stopped:
// work posted then never runs.
boost::asio::io_context& Context();

// The number of threads serving the context (0 before first use).
int ThreadCount();

// Stops the context and joins its threads; pending handlers are dropped.
// For the end of the process. REQUIRES: not called from a context thread.
void Shutdown();

}  // namespace netio
