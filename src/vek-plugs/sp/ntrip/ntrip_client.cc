/*
 * Runs one caster connection as a loop on its own thread: each turn reads a block, finishes a
 * dropped connection, waits or dials. Other threads steer it through atomics: stopflag ends the
 * loop, while disflag marks the current connection for closing until the next dial clears it.
 * Texts and times are shared under mu, which is released before a hook is called. While the loop
 * runs, hasConn changes on that thread alone, so OnDisconnected comes once for each connection.
 * startedflag survives a stop, so another run needs a Reset first.
 */
#include "vek-plugs/sp/ntrip/ntrip_client.h"

#include <chrono>

#include "corekit/catch_panic.h"
#include "corekit/conn_string.h"
#include "corekit/format.h"
#include "corekit/io_errors.h"
#include "corekit/text_trim.h"
#include "hux/goutils/gis/nmea.h"
#include "vek-plugs/sp/ntrip/read_first.h"

namespace ntrip {
namespace {

std::atomic<int32_t> aliveClients{0};
std::atomic<int32_t> workingClients{0};

constexpr corekit::Duration kPacingTurn = 100 * corekit::Millisecond;
constexpr size_t kRecvBlock = 1024;

bool store(std::string& field, std::string_view v) {
  if (field == v) return false;
  field = v;
  return true;
}

}  // namespace

std::string NtripClientCounters() {
  return corekit::Sprintf("alive:%d, work:%d", aliveClients.load(), workingClients.load());
}

NtripClientPtr NewNtripClient() { return std::make_shared<NtripClient>(); }

NtripClient::NtripClient() : conn(vnet::NewTcpCliConn()) { aliveClients.fetch_add(1); }

NtripClient::~NtripClient() {
  RequestStop("Stop");
  WaitShutdown();
  aliveClients.fetch_sub(1);
}

bool NtripClient::ConfigConnectString(std::string_view text) {
  const corekit::ConnString cs = corekit::ParseConnString(text);
  // Without a slash find gives npos and the whole rest is kept: both "MP1" and "MP1/extra" yield
  // "MP1".
  const std::string mp = cs.Rest.substr(0, cs.Rest.find('/'));
  std::lock_guard g(mu);
  bool changed = store(addr, cs.Host);
  // store stands left of || so that it runs even when an earlier field has changed; the other way
  // round the new user would be skipped.
  changed = store(user, cs.User) || changed;
  changed = store(pass, cs.Password) || changed;
  return store(requestService, mp) || changed;
}

bool NtripClient::storeLocked(std::string& field, std::string_view v) {
  std::lock_guard g(mu);
  return store(field, v);
}

bool NtripClient::ConfigRemoteAddr(std::string_view v) { return storeLocked(addr, v); }
bool NtripClient::ConfigDialAddr(std::string_view v) { return storeLocked(dialProxyAddr, v); }
bool NtripClient::ConfigUserAgent(std::string_view v) { return storeLocked(userAgent, v); }
bool NtripClient::ConfigRequestService(std::string_view v) { return storeLocked(requestService, v); }

bool NtripClient::ConfigUserPass(std::string_view u, std::string_view p) {
  std::lock_guard g(mu);
  const bool changed = store(user, u);
  return store(pass, p) || changed;
}

void NtripClient::ConfigReconnectMinInterval(corekit::Duration d) {
  reconnectMinInterval.store(d < 100 * corekit::Millisecond ? corekit::Second : d);
}

void NtripClient::ConfigSleepRecvDuration(corekit::Duration d) { sleepRecvDuration.store(d); }

void NtripClient::ConfigBlockTime(corekit::SteadyTime t) {
  std::lock_guard g(mu);
  blockTime = t;
}

int NtripClient::CheckStart() {
  std::lock_guard g(lk);
  if (startedflag.load() == 1) return 0;
  // Assigning to a joinable std::thread terminates the program, so an ended run is joined first.
  if (thread.joinable()) thread.join();  // a run that ended at a stop
  startedflag.store(1);
  // Raised before the thread exists; otherwise a run that ends at once could lower execflag and
  // the count before they go up.
  execflag.store(1);
  workingClients.fetch_add(1);
  thread = std::thread([this] {
    corekit::DeferCatchPanic([this] { loop(); });
    execflag.store(0);
    workingClients.fetch_sub(1);
  });
  return 1;
}

void NtripClient::markDropped(const std::string& reason) {
  int32_t was = 0;
  if (!disflag.compare_exchange_strong(was, 1)) return;
  std::lock_guard g(mu);
  disreason = reason;
}

void NtripClient::RequestDis(const std::string& reason) {
  // Marked before the close: a read that fails because of it then finds disflag set and cannot
  // replace the reason.
  markDropped(reason);
  conn->Close();
}

void NtripClient::RequestStop(const std::string& reason) {
  {
    // Under waitMu the flag cannot change between pause's check and its wait, which would lose the
    // wake-up and let the pause run its full length.
    std::lock_guard g(waitMu);
    stopflag.store(1);
  }
  wake.notify_all();
  RequestDis(reason);
}

void NtripClient::StopAndWait() {
  RequestStop("Stop");
  WaitShutdown();
}

void NtripClient::WaitShutdown() {
  std::lock_guard g(lk);
  // A hook may get here on the client's own thread, which cannot join itself; the call then
  // returns with the thread still running.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void NtripClient::CleanEvent() {
  OnBeforeWriteBuf = nullptr;
  OnWriteBuf = nullptr;
  OnBeforeConnect = nullptr;
  OnConnectFail = nullptr;
  OnConnected = nullptr;
  OnBuildRequestHead = nullptr;
  OnResponseAuth = nullptr;
  OnRecvBuf = nullptr;
  OnDisconnected = nullptr;
  OnMakeRecvBlock = nullptr;
}

void NtripClient::Reset() {
  stopflag.store(0);
  disflag.store(0);
  conn->Close();
  hasConn.store(false);
  CleanEvent();
  {
    std::lock_guard g(mu);
    for (std::string* s : {&responseAuth, &lastDialAddr, &dialProxyAddr, &addr, &user, &pass, &userAgent,
                           &requestService, &requestRawHead, &disreason}) {
      s->clear();
    }
  }
  startedflag.store(0);
  sleepRecvDuration.store(-corekit::Nanosecond);
}

void NtripClient::pause(corekit::Duration d) {
  std::unique_lock g(waitMu);
  wake.wait_for(g, std::chrono::nanoseconds(d), [&] { return stopflag.load() == 1; });
}

void NtripClient::loop() {
  while (stopflag.load() != 1) {
    bool ended = false;  // a dial failed or the connection ended
    if (hasConn.load()) {
      // A drop requested between two reads ends the connection here.
      if (disflag.load() == 0) {
        readOnce();
      } else {
        dropped();
      }
      ended = !hasConn.load();
    } else if (!dialDue()) {
      pause(kPacingTurn);
    } else {
      dialOnce();
      ended = !hasConn.load();
    }
    // A caster that drops or refuses at once is dialled after growing pauses.
    if (ended) {
      std::lock_guard g(mu);
      redialAt = corekit::SteadyNow() + std::chrono::nanoseconds(redial.Next());
    }
  }
  // A stop seen between two reads leaves the connection open; it is closed and reported here.
  if (hasConn.load()) dropped();
}

// Checks the time limits first, so OnBeforeConnect is asked only when a dial could follow at once;
// after a false it is asked again about 100 ms later. With an interval of 5 s and a last dial
// begun at 10 s, the answer is false until 15 s.
bool NtripClient::dialDue() {
  corekit::SteadyTime last, block, redialTime;
  {
    std::lock_guard g(mu);
    last = lastConnectTime;
    block = blockTime;
    redialTime = redialAt;
  }
  const corekit::SteadyTime now = corekit::SteadyNow();
  if (block != corekit::SteadyTime{} && now < block) return false;
  if (now < redialTime) return false;
  if (last != corekit::SteadyTime{} && now - last < std::chrono::nanoseconds(reconnectMinInterval.load())) {
    return false;
  }
  return !OnBeforeConnect || OnBeforeConnect(*this, last);
}

std::string NtripClient::requestHead() {
  std::string mp, agent, u, p;
  {
    std::lock_guard g(mu);
    mp = requestService;
    agent = userAgent.empty() ? "TarvoNtripClient" : userAgent;
    u = user;
    p = pass;
  }
  corekit::BytesBuilder b;
  b.Appendf("GET /%s HTTP/1.0\r\n", mp);
  b.Appendf("User-Agent: NTRIP %s\r\n", agent);
  // A password without a user is not sent; an empty password still leaves the colon, so "u1" gives
  // "u1:" before encoding.
  if (!u.empty()) {
    corekit::BytesBuilder cred;
    cred.AppendStr(u).AppendStr(":").AppendStr(p);
    b.Appendf("Authorization: Basic %s\r\n", cred.Base64String());
  }
  if (OnBuildRequestHead) OnBuildRequestHead(*this, b);
  b.AppendStr("\r\n");
  return b.String();
}

// Runs one attempt from the dial to the verdict on the first reply. It returns with hasConn true
// only for an accepted connection; loop takes the rest as ended.
void NtripClient::dialOnce() {
  std::string to, proxy;
  {
    std::lock_guard g(mu);
    // Taken before Open, so the reconnect interval counts from the start of the attempt, including
    // a failed one.
    lastConnectTime = corekit::SteadyNow();
    to = addr;
    proxy = dialProxyAddr;
    lastDialAddr = proxy.empty() ? addr : proxy + "," + addr;
  }
  conn->ConfigRemoteAddr(to);
  conn->ConfigProxyDialAddr(proxy);
  if (corekit::Error err = conn->Open()) {
    if (OnConnectFail) OnConnectFail(*this, err);
    return;
  }
  {
    std::lock_guard g(mu);
    disreason.clear();
  }
  authstate.store(0);
  disflag.store(0);
  // WriteBuf refuses without hasConn, so it must be set before OnConnected and the head.
  hasConn.store(true);
  redial.Connected();
  if (OnConnected) OnConnected(*this);
  // A stop during Open may have had its disflag wiped above. RequestStop raises stopflag first, so
  // it is still seen here.
  if (stopflag.load() == 1) {
    markDropped("stop!!!");
    return dropped();
  }
  const std::string head = requestHead();
  {
    std::lock_guard g(mu);
    requestRawHead = head;
  }
  if (WriteBuf(head)) return dropped();

  corekit::BytesBuilder rest;
  auto [result, text, err] = NtripCliReadFirst(
      [this](std::span<char> buf, corekit::Duration within) { return conn->ReadWithin(buf, within); }, rest);
  authstate.store(result);
  {
    std::lock_guard g(mu);
    responseAuth = text;
  }
  if (result == 1) {
    if (OnResponseAuth) OnResponseAuth(*this, text, {});
    // Data that came in together with the acceptance; later reads would not return it again.
    if (rest.Len() > 0 && OnRecvBuf) OnRecvBuf(*this, rest.String());
    return;
  }
  if (OnResponseAuth) OnResponseAuth(*this, text, err);
  markDropped(text);
  dropped();
}

void NtripClient::readOnce() {
  std::string block = OnMakeRecvBlock ? OnMakeRecvBlock() : std::string();
  if (block.empty()) block.resize(kRecvBlock);
  auto [n, err] = conn->Read(std::span<char>(block.data(), block.size()));
  if (n > 0) {
    block.resize(static_cast<size_t>(n));
    if (OnRecvBuf) OnRecvBuf(*this, std::move(block));
    if (const corekit::Duration d = sleepRecvDuration.load(); d > 0) pause(d);
    return;
  }
  markDropped("接收数据出现异常:" + (err ? err : vnet::ErrEOF()).Error());
  dropped();
}

void NtripClient::dropped() {
  conn->Close();
  hasConn.store(false);
  if (OnDisconnected) OnDisconnected(*this, GetDisReason());
}

corekit::Error NtripClient::WriteBuf(std::string_view bytes) {
  // Both write hooks run with writeMu held, so neither may call WriteBuf on this client: the mutex
  // is not recursive.
  std::lock_guard g(writeMu);
  if (!hasConn.load()) return corekit::ErrClosedPipe;
  std::string data(bytes);
  if (OnBeforeWriteBuf) data = OnBeforeWriteBuf(*this, std::move(data));
  if (data.empty()) return {};
  auto [n, err] = conn->Write(data);
  if (err) {
    markDropped("write err:" + err.Error());
    // hasConn stays set: the client's thread still has to run dropped, so that OnDisconnected is
    // called there.
    conn->Close();
    return err;
  }
  if (OnWriteBuf) OnWriteBuf(*this, n);
  return {};
}

std::pair<corekit::Error, std::string> NtripClient::WriteNmeaTempl(std::string_view templ) {
  gis::NMEA gga;
  if (gga.ParseText(corekit::Trim(templ)) != 0) return {corekit::Errorf("非法的GGA:%s", templ), ""};
  gga.SetTime(corekit::Now());
  std::string sentence = gga.EncodeBuf();
  // The sentence comes back even when the write fails; only the error tells the two cases apart.
  return {WriteBuf(sentence), sentence};
}

std::string NtripClient::PostNmeaTempl(std::string_view templ) { return WriteNmeaTempl(templ).second; }

std::string NtripClient::loaded(const std::string& field) const {
  std::lock_guard g(mu);
  return field;
}

std::string NtripClient::GetUser() const { return loaded(user); }
std::string NtripClient::GetUserAgent() const { return loaded(userAgent); }
std::string NtripClient::GetRequestService() const { return loaded(requestService); }
std::string NtripClient::GetRemoteAddr() const { return loaded(addr); }
std::string NtripClient::GetLatestRequestRawHead() const { return loaded(requestRawHead); }
std::string NtripClient::GetDisReason() const { return loaded(disreason); }

std::string NtripClient::ConnString(bool masked) const {
  std::lock_guard g(mu);
  // lastDialAddr is empty until the first dial and reads "proxy,addr" when a proxy was used; a
  // changed address shows only after the next dial.
  if (masked) return corekit::Sprintf("%s:***@%s/%s", user, lastDialAddr, requestService);
  return corekit::Sprintf("%s:%s@%s/%s", user, pass, lastDialAddr, requestService);
}

}  // namespace ntrip
