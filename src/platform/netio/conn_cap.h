// What clients that only hold connections can make a process spend in
// descriptors: one budget for every listener of the process. Each
// listener admits each accepted connection through its ConnCap, its share
// of the budget; past the share the connection is refused (the listener
// answers if it can and closes it at once).
//
// The room is the open-file limit less a reserve that no accepted
// connection takes (files, peers and databases keep it). Of the room, the
// control ports (the HTTP servers) keep a sixteenth for themselves; the
// other listeners divide the rest evenly, with an eighth held back for
// listeners that start later, and together never reach into the control
// ports' part. A listener's cap is its share, or its own or the default
// cap (--listener-conns) when lower. Within a share, connections that
// say what they are (a caster's rovers and stations, AdmitKind) are kept
// apart: stations keep an eighth of the share, rovers the rest.
//
// Descriptors are handed out lowest first, so an accepted descriptor
// numbered n means n others are open; refusing those at or above the
// open-file limit less its reserve keeps the reserve free of accepted
// connections whoever owns them later. The budget counts the connections
// it admitted that are still open, whoever closes them: it never needs to
// be told.
//
// Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "corekit/clock.h"

namespace netio {

// Raises the soft open-file limit to the hard one (once at start); the
// limit in force afterwards.
int64_t RaiseFileLimit();
// The soft open-file limit as last read (at first use or by RaiseFileLimit).
int64_t FileLimit();
// Tests: the limit taken as n until RaiseFileLimit reads the real one.
void SetFileLimit(int64_t n);
// Descriptors never given to accepted connections: a tenth of the limit,
// at least 32.
int64_t ReservedFiles();
// Connections all listeners together may hold: the limit less the reserve.
int64_t ConnRoom();
// The part of the room only the control ports take.
int64_t ControlRoom();
// Every listener's cap unless it sets one; 0: its share alone.
int64_t DefaultConnCap();
// n <= 0: its share alone.
void SetDefaultConnCap(int64_t n);

enum class ShareKind : int8_t { kListener, kControl };
// What a connection says it is once its head is read.
enum class ConnKind : int8_t { kRover, kStation };

// Counts the descriptor's connection as a kind, or refuses it when that
// kind holds its part of the listener's share (the caller answers and
// closes it then). A descriptor no listener admitted, or one already
// counted, passes.
bool AdmitKind(int fd, ConnKind kind);

class ConnCap {
 public:
  // Joins the budget as one more listener of the kind; cap <= 0: the
  // default cap, else its share.
  explicit ConnCap(int64_t cap = 0, ShareKind kind = ShareKind::kListener);
  // Leaves the budget: what it admitted is counted no more.
  ~ConnCap();
  ConnCap(const ConnCap&) = delete;
  ConnCap& operator=(const ConnCap&) = delete;

  void SetCap(int64_t cap) { cap_.store(cap); }
  // The cap in force: its share, or the cap set when lower.
  int64_t Cap() const;
  // Counts the accepted descriptor in, or refuses it: the caller closes
  // it then.
  bool Admit(int fd);
  // The admitted connections still open.
  int64_t Live();
  int64_t Refused() const { return refused_.load(); }
  // The refusals since the last call that returned some, once a minute at
  // most (0 otherwise): for a caller that logs them.
  int64_t DueRefusals();

  struct Budget;

 private:
  friend struct Budget;
  friend bool AdmitKind(int fd, ConnKind kind);

  void refused();

  const ShareKind kind_;
  std::atomic<int64_t> cap_;
  std::atomic<int64_t> refused_{0};
  // Guarded by the budget's lock.
  int64_t held_ = 0;
  int64_t heldKind_[2] = {0, 0};
  std::mutex mu_;
  corekit::SteadyTime reported_{};  // guarded by mu_
  int64_t unreported_ = 0;          // guarded by mu_
};

}  // namespace netio
