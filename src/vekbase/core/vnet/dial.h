// Blocking TCP dialing on plain descriptors: direct, or through a SOCKS5
// proxy without authentication (RFC 1928, CONNECT). A whole dial, proxy
// handshake included, ends by its time-out, and another thread can cut
// it short through a DialCancel.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/error.h"
#include "corekit/time.h"

namespace vnet {

// The longest a dial takes unless the caller gives another bound.
inline constexpr corekit::Duration kDialTimeout = 10 * corekit::Second;

// Ends the dials that watch it, at once and for good. Thread-safe.
class DialCancel {
 public:
  DialCancel();
  ~DialCancel();
  DialCancel(const DialCancel&) = delete;
  DialCancel& operator=(const DialCancel&) = delete;

  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }
  // Readable once cancelled; for the dialer's waits.
  int WakeFd() const { return fd_; }

 private:
  const int fd_;
  std::atomic<bool> cancelled_{false};
};

// (connected descriptor in blocking mode, none) or (-1, error). A dial
// that runs out of time fails with "... i/o timeout", a cancelled one with
// "... operation was canceled".
std::pair<int, corekit::Error> DialTcp(std::string_view addr, corekit::Duration timeout = kDialTimeout,
                                       const DialCancel* cancel = nullptr);
std::pair<int, corekit::Error> DialSocks5(std::string_view proxyAddr, std::string_view addr,
                                          corekit::Duration timeout = kDialTimeout,
                                          const DialCancel* cancel = nullptr);

// Splits "host:port" and "[v6]:port"; false without a ":".
bool SplitHostPort(std::string_view addr, std::string& host, std::string& port);
// A port written as a decimal number 1-65535, else 0. Service names are
// not ports: every client of a setting must reach the same verdict on it,
// and the resolver's names differ from machine to machine.
int ParsePort(std::string_view port);

// The system's text of an errno value, lower-case first ("connection refused").
std::string ErrnoText(int err);

}  // namespace vnet
