// The process-wide network I/O contexts, started on first use: the shared
// one, served by a small pool of threads (about one per core), and as many
// connection contexts of one thread each. Every network package runs its
// sockets, timers and connection coroutines on them; work that may block
// goes elsewhere (handler pools, keyed task groups), never onto these
// threads.
//
// Only .cc files of network packages include Asio; they get a context
// through Context() or ConnectionContext() and include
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

// A context for the socket, strand and timers of one new connection whose
// handlers never block (all of its blocking work is handed elsewhere):
// each call gives the next of a set of contexts of one thread each, so
// connections spread over the cores and a connection's completions run on
// the thread that waited for them. A handler that blocks here holds up
// every connection of its context, where on Context it holds one thread.
// Stopped by Shutdown as Context is.
boost::asio::io_context& ConnectionContext();

// The number of threads serving Context (0 before first use).
int ThreadCount();

// Stops the context and joins its threads; pending handlers are dropped.
// For the end of the process. REQUIRES: not called from a context thread.
void Shutdown();

}  // namespace netio
