/*
 * Offers blocking HTTP calls on top of one libcurl multi handle per client, run by a single
 * transfer thread. Do builds a Transfer on the caller's thread, queues it and sleeps on its
 * condition variable. The transfer thread moves queued transfers into curl, whose callbacks fill
 * in the response, and reports the result through Finish. Closing sets a flag under the queue's
 * mutex, so an accepted transfer is either run to its end or finished as aborted, and no caller is
 * left waiting.
 */
#include "hux/goutils/whttp/http_client.h"

#include <curl/curl.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "corekit/format.h"
#include "hux/goutils/utils/text_case.h"

namespace whttp {
namespace {

long Millis(corekit::Duration d) { return static_cast<long>(d / corekit::Millisecond); }

// At program start, on the main thread: made on a worker instead, the TLS
// library's per-thread state that the set-up leaves there was reported as
// a leak when the process ended with that worker still alive.
[[maybe_unused]] const bool kGlobalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

bool IEquals(std::string_view a, std::string_view b) { return utils::CompareIgnoreCase(a, b) == 0; }

// The result points into the argument, so callers copy it before the line's buffer goes away. Tabs
// are kept.
std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// "Get", "Post": the method as the operation of an error text.
std::string OpName(const std::string& method) {
  // An empty method stands for GET, as it does in Prepare.
  std::string op = method.empty() ? "Get" : method;
  for (size_t i = 1; i < op.size(); i++) {
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  }
  return op;
}

}  // namespace

// The first match in order of arrival wins. A header that is absent and one with an empty value
// give the same result.
std::string Response::HeaderValue(std::string_view name) const {
  for (const auto& [k, v] : Header) {
    if (IEquals(k, name)) return v;
  }
  return "";
}

// One request in flight. The caller's thread sets it up and waits; the
// transfer thread runs it and says when it is done.
struct Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;  // the request body; curl reads it in place
  // Not guarded by mu: the callbacks write it on the transfer thread before Finish, and the caller
  // reads it after it has seen done.
  Response resp;
  bool headersDone = false;  // a final status line and its head arrived
  bool tooLarge = false;
  bool tlsTimeout = false;
  bool https = false;
  int64_t maxBody = 0;
  corekit::Duration tlsLimit = 0;
  curl_socket_t sock = CURL_SOCKET_BAD;           // the last socket opened for this transfer
  std::chrono::steady_clock::time_point tcpUp{};  // when it was first seen connected
  char errbuf[CURL_ERROR_SIZE] = {};

  std::mutex mu;
  std::condition_variable cv;
  bool done = false;                 // guarded by mu
  CURLcode result = CURLE_OK;        // guarded by mu

  ~Transfer() {
    // The handle goes first, because it still refers to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }

  // Setting result and done under the mutex also makes what the callbacks stored visible to the
  // caller that wakes up.
  void Finish(CURLcode code) {
    std::lock_guard<std::mutex> lk(mu);
    result = code;
    done = true;
    cv.notify_all();
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t len = size * n;
    // The limit itself is allowed. With a limit of 10 and 8 bytes stored, a block of 4 would make
    // 12, so it is dropped whole and the flag records why the transfer failed.
    if (static_cast<int64_t>(t->resp.Body.size() + len) > t->maxBody) {
      t->tooLarge = true;
      return 0;  // fails the transfer
    }
    t->resp.Body.append(data, len);
    return len;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    if (line.substr(0, 5) == "HTTP/") {
      // A new reply (after a redirect or a 100 Continue) starts over.
      t->resp.Header.clear();
      t->headersDone = false;
      size_t sp = line.find(' ');
      // "HTTP/1.1 404 Not Found" leaves the status "404 Not Found"; atoi then stops at the space
      // and gives 404. A line without a space gives an empty status and code 0.
      t->resp.Status = sp == std::string_view::npos ? "" : std::string(TrimLine(line.substr(sp + 1)));
      t->resp.StatusCode = std::atoi(t->resp.Status.c_str());
    } else if (TrimLine(line).empty()) {
      // The blank line ends a head. After a 100 the flag stays false, since the real reply is
      // still to come; a redirect sets it, and the next status line clears it again.
      t->headersDone = t->resp.StatusCode >= 200;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->resp.Header.emplace_back(std::string(line.substr(0, colon)), std::string(TrimLine(line.substr(colon + 1))));
    }
    // curl takes any other count than the one it passed in as a failure, so lines that are ignored
    // must be reported as consumed too.
    return size * n;
  }

  // Opens the sockets itself so that the TLS limit can tell when TCP is up.
  static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* addr) {
    auto* t = static_cast<Transfer*>(self);
    // The close-on-exec flag keeps the socket from being inherited by programs this process
    // starts. Clearing tcpUp restarts the handshake limit for a new connection, such as one to a
    // second address.
    t->sock = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
    t->tcpUp = {};
    return t->sock;
  }

  // Ends a TLS handshake that takes too long: curl's own timers show the
  // connection only once TLS is done, so TCP is watched on the socket.
  // Called about once a second while nothing moves.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    // A transfer that reuses a connection opens no socket, so sock stays unset and there is no
    // handshake to time.
    if (!t->https || t->tlsLimit <= 0 || t->sock == CURL_SOCKET_BAD) return 0;
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer > 0) return 0;
    auto now = std::chrono::steady_clock::now();
    if (t->tcpUp == std::chrono::steady_clock::time_point{}) {
      sockaddr_storage peer{};
      socklen_t len = sizeof peer;
      // getpeername succeeds once TCP is connected. The limit counts from the first call that
      // notices this, so it may end somewhat later than its exact value.
      if (::getpeername(t->sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0) t->tcpUp = now;
      return 0;
    }
    if (now - t->tcpUp > std::chrono::nanoseconds(t->tlsLimit)) {
      t->tlsTimeout = true;
      // A nonzero answer makes curl stop with CURLE_ABORTED_BY_CALLBACK, the code that closing
      // uses too; tlsTimeout tells the two apart in Do.
      return 1;
    }
    return 0;
  }
};

struct HttpClient::Impl {
  explicit Impl(ClientOptions o) : opts(std::move(o)) {
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(opts.MaxIdleConns));
    // Transfers beyond this number for one host wait inside curl until a connection is free, and
    // their time limit goes on running.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(opts.MaxConnsPerHost));
    // Started last, when the multi handle is set up and the mutex, queue and flag that Loop uses
    // are built.
    thread = std::thread([this] { Loop(); });
  }

  ~Impl() {
    // The loop must have ended before the multi handle it works on is released.
    Close();
    curl_multi_cleanup(multi);
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lk(mu);
      if (closed) return;
      closed = true;
    }
    // Wakes the loop from its poll so that it sees the flag without waiting out the second. The
    // mutex is free again by now; holding it during the join would block Loop, which needs it.
    curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
  }

  // false once closed.
  bool Submit(const std::shared_ptr<Transfer>& t) {
    {
      std::lock_guard<std::mutex> lk(mu);
      // Loop reads the flag and takes the queue under the same lock, so a transfer accepted here
      // is still picked up by the last round.
      if (closed) return false;
      pending.push_back(t);
    }
    curl_multi_wakeup(multi);
    return true;
  }

  void Loop() {
    // Owns the transfers while curl holds raw pointers to them in its callbacks.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> active;
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> fresh;
      bool stop;
      {
        std::lock_guard<std::mutex> lk(mu);
        fresh.swap(pending);
        stop = closed;
      }
      for (auto& t : fresh) {
        if (stop) {
          t->Finish(CURLE_ABORTED_BY_CALLBACK);
          continue;
        }
        // A multi handle must not be used by several threads at once, so handles are added and
        // removed on this thread; other threads just call curl_multi_wakeup, which is allowed from
        // anywhere.
        curl_multi_add_handle(multi, t->easy);
        active.emplace(t->easy, t);
      }
      if (stop) break;
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        auto it = active.find(m->easy_handle);
        // Copied before the handle is removed, because the message belongs to curl and is no
        // longer valid afterwards.
        CURLcode code = m->data.result;
        curl_multi_remove_handle(multi, m->easy_handle);
        if (it == active.end()) continue;
        it->second->Finish(code);
        active.erase(it);
      }
      // Returns on socket activity, on a wake-up from Submit or Close, when one of curl's timers
      // is due, or after one second.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers still running at the close are detached from curl first and then finished, which
    // releases their callers.
    for (auto& [easy, t] : active) {
      curl_multi_remove_handle(multi, easy);
      t->Finish(CURLE_ABORTED_BY_CALLBACK);
    }
  }

  std::shared_ptr<Transfer> Prepare(const Request& req) {
    auto t = std::make_shared<Transfer>();
    t->easy = curl_easy_init();
    t->maxBody = opts.MaxBodyBytes;
    t->tlsLimit = opts.TLSHandshakeTimeout;
    t->https = req.URL.rfind("https:", 0) == 0 || req.URL.rfind("HTTPS:", 0) == 0;
    // A copy held by the transfer, since curl is given a pointer to these bytes and not the bytes
    // themselves.
    t->body = req.Body;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, req.URL.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Keeps curl from using signals for its time-outs, which is required in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this, the protocols open to a redirect would be curl's own choice and not the two
    // allowed for the request.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // curl also unpacks the reply, so OnBody receives and counts the unpacked bytes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // Matches every host, so proxy settings in the environment have no effect.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!opts.CAFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, opts.CAFile.c_str());
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(opts.Timeout));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(opts.ConnectTimeout));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, static_cast<long>(opts.KeepAlive / corekit::Second));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, static_cast<long>(opts.KeepAlive / corekit::Second));
    curl_easy_setopt(e, CURLOPT_EXPECT_100_TIMEOUT_MS, Millis(opts.ExpectContinueTimeout));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(opts.IdleConnTimeout / corekit::Second));
    // Stops early when the announced length is over the limit. A reply that announces none, or
    // grows when unpacked, is caught by the count in OnBody.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(opts.MaxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Progress calls are off by default; without this line OnProgress would not run and the TLS
    // limit would have no effect.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());

    const std::string method = req.Method.empty() ? "GET" : req.Method;
    if (method == "HEAD") {
      // Tells curl not to wait for a body, which a HEAD reply does not carry even if it names a
      // length.
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !t->body.empty()) {
      // Setting the post fields turns the request into a POST, so other methods, including a GET
      // with a body, need their name set on top.
      if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
      // The explicit size allows zero bytes within the body.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    }
    bool expect = false;
    for (const auto& [k, v] : req.Header) {
      expect = expect || IEquals(k, "Expect");
      t->headers = curl_slist_append(t->headers, (k + ": " + v).c_str());
    }
    // Only what the caller asked for: no "Expect" of curl's own.
    if (!expect) t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    return t;
  }

  ClientOptions opts;
  CURLM* multi = nullptr;
  std::thread thread;
  std::mutex mu;
  std::vector<std::shared_ptr<Transfer>> pending;  // guarded by mu
  bool closed = false;                             // guarded by mu
};

HttpClient::HttpClient(ClientOptions opts) : impl_(std::make_shared<Impl>(std::move(opts))) {}

HttpClient::~HttpClient() { impl_->Close(); }

void HttpClient::Close() { impl_->Close(); }

const ClientOptions& HttpClient::Options() const { return impl_->opts; }

// Blocks until the transfer thread reports the end. Errors read like: Get "<url>": http: client
// closed.
std::pair<Response, corekit::Error> HttpClient::Do(const Request& req) {
  std::shared_ptr<Transfer> t = impl_->Prepare(req);
  auto fail = [&](std::string_view reason) {
    return corekit::Errorf("%s \"%s\": %s", OpName(req.Method), req.URL, reason);
  };
  if (!impl_->Submit(t)) return {Response(), fail("http: client closed")};
  CURLcode code;
  {
    std::unique_lock<std::mutex> lk(t->mu);
    // The transfer thread always finishes a transfer: curl's time limit
    // ends it, and so does Close.
    t->cv.wait(lk, [&] { return t->done; });
    code = t->result;
  }
  if (code == CURLE_OK) return {std::move(t->resp), corekit::Error()};
  std::string reason;
  // The order matters: a refused body arrives as a general write error, and a TLS time-out shares
  // its code with closing, so the flags are asked before the code.
  if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    reason = corekit::Sprintf("http: response body exceeds %d bytes", t->maxBody);
  } else if (t->tlsTimeout) {
    reason = "net/http: TLS handshake timeout";
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    reason = "http: client closed";
  } else {
    reason = t->errbuf[0] != '\0' ? t->errbuf : curl_easy_strerror(code);
  }
  // Once a final head has arrived, the response goes out with the error, holding whatever part of
  // the body was stored; before that, it is left empty.
  if (!t->headersDone) return {Response(), fail(reason)};
  return {std::move(t->resp), fail(reason)};
}

std::pair<Response, corekit::Error> HttpClient::Get(const std::string& url) {
  Request r;
  r.URL = url;
  return Do(r);
}

std::pair<Response, corekit::Error> HttpClient::Post(const std::string& url, std::string_view contentType,
                                                     std::string body) {
  Request r;
  r.Method = "POST";
  r.URL = url;
  r.Header.emplace_back("Content-Type", std::string(contentType));
  r.Body = std::move(body);
  return Do(r);
}

// Made on first use, with initialisation that is safe across threads. The client is not deleted
// here, so no static destructor waits for its thread at process exit.
HttpClient& SharedHttpClient() {
  static HttpClient* client = [] {
    ClientOptions o;
    o.MaxConnsPerHost = 200;
    return new HttpClient(o);
  }();
  return *client;
}

// Separate from the shared client: it has its own transfer thread and connections, and the default
// limits.
HttpClient& DefaultHttpClient() {
  static HttpClient* client = new HttpClient(ClientOptions());
  return *client;
}

}  // namespace whttp
