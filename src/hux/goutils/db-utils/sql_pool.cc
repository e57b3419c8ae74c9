#include "hux/goutils/db-utils/sql_pool.h"

#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_args.h"

namespace db_utils {
namespace {

// A reused connection that the server dropped while it was idle fails
// before the statement is sent; such a statement is tried once more on a
// new connection (the other idle ones may have been dropped as well).
bool RetryOnNewConn(const corekit::Error& err) { return err.Code() == 2006; }

}  // namespace

const corekit::Error& ErrDBClosed() {
  static const corekit::Error& err = corekit::NewProcessError("sql: database is closed");
  return err;
}

const corekit::Error& ErrTxDone() {
  static const corekit::Error& err =
      corekit::NewProcessError("sql: transaction has already been committed or rolled back");
  return err;
}

std::pair<SqlDBPtr, corekit::Error> SqlOpen(std::string_view driverName, std::string_view dsn,
                                            SqlPoolSettings settings) {
  if (driverName != "mysql") return {nullptr, corekit::Errorf("sql: unknown driver \"%s\"", driverName)};
  auto [parsed, err] = ParseMysqlDSN(dsn);
  if (err) return {nullptr, err};
  return {std::make_shared<SqlDB>(std::move(parsed), settings), {}};
}

SqlDB::~SqlDB() { Close(); }

std::tuple<SqlDB::ConnPtr, bool, corekit::Error> SqlDB::take(bool fresh) {
  const auto deadline = std::chrono::steady_clock::now() + settings_.maxWait;
  const int64_t maxOpen = std::max<int64_t>(1, settings_.maxOpen);
  for (;;) {
    ConnPtr c;
    std::vector<ConnPtr> dropped;  // closed outside the lock
    {
      std::unique_lock<std::mutex> lock(mu_);
      for (bool lastLook = false;; lastLook = freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
        if (closed_) return {nullptr, false, ErrDBClosed()};
        takeAged(dropped);
        if (!fresh && !idle_.empty()) {
          c = std::move(idle_.back().conn);
          idle_.pop_back();
          break;
        }
        if (open_ < maxOpen) {
          open_++;
          break;
        }
        if (!idle_.empty()) {
          // A retry wants a new connection: an idle one makes room.
          dropped.push_back(std::move(idle_.front().conn));
          idle_.erase(idle_.begin());
          open_--;
          continue;
        }
        if (lastLook) return {nullptr, false, corekit::Errorf("sql: all %d connections busy", maxOpen)};
      }
    }
    if (!c) break;
    // The look at the socket is a system call: not under the lock every
    // statement takes.
    if (c->IdleAlive()) return {std::move(c), true, corekit::Error()};
    std::lock_guard<std::mutex> lock(mu_);
    open_--;
    freed_.notify_one();
  }
  auto [c, err] = MysqlConn::Connect(dsn_, settings_.noBackslashEscapes);
  if (err) {
    std::lock_guard<std::mutex> lock(mu_);
    open_--;
    freed_.notify_one();
  }
  return {std::move(c), false, err};
}

void SqlDB::give(ConnPtr c, bool reusable) {
  if (!c) return;
  // Nothing a statement set may reach the next one.
  if (reusable && !c->Bad()) reusable = !c->ResetSession();
  std::vector<ConnPtr> dropped;  // closed outside the lock
  {
    std::lock_guard<std::mutex> lock(mu_);
    takeAged(dropped);
    freed_.notify_one();
    if (reusable && !closed_ && !c->Bad() && static_cast<int64_t>(idle_.size()) < settings_.maxIdle) {
      idle_.push_back({std::move(c), std::chrono::steady_clock::now()});
      return;
    }
    open_--;
  }
  c.reset();  // closes the server connection outside the lock
}

void SqlDB::takeAged(std::vector<ConnPtr>& dropped) {
  if (settings_.maxIdleTime <= std::chrono::steady_clock::duration::zero()) return;
  const auto limit = std::chrono::steady_clock::now() - settings_.maxIdleTime;
  size_t n = 0;
  while (n < idle_.size() && idle_[n].since < limit) n++;
  for (size_t i = 0; i < n; i++) dropped.push_back(std::move(idle_[i].conn));
  idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(n));
  open_ -= static_cast<int64_t>(n);
}

void SqlDB::CloseAgedIdle() {
  std::vector<ConnPtr> dropped;
  std::lock_guard<std::mutex> lock(mu_);
  takeAged(dropped);
}

template <class F>
auto SqlDB::withConn(F&& f) -> decltype(f(std::declval<MysqlConn&>())) {
  for (int attempt = 0;; attempt++) {
    auto [c, reused, err] = take(attempt > 0);
    if (err) {
      decltype(f(*c)) failed;
      failed.second = err;
      return failed;
    }
    auto result = f(*c);
    const bool retry = result.second && reused && attempt == 0 && RetryOnNewConn(result.second);
    give(std::move(c));
    if (!retry) return result;
  }
}

std::pair<SqlRowsPtr, corekit::Error> SqlDB::Query(std::string_view sql, const corekit::Args& args,
                                                   int64_t maxRows) {
  auto [text, err] = BindArgs(sql, args, settings_.noBackslashEscapes);
  if (err) return {nullptr, err};
  return withConn([&](MysqlConn& c) { return c.Query(text, maxRows); });
}

std::pair<SqlResult, corekit::Error> SqlDB::Exec(std::string_view sql, const corekit::Args& args) {
  auto [text, err] = BindArgs(sql, args, settings_.noBackslashEscapes);
  if (err) return {{}, err};
  return withConn([&](MysqlConn& c) { return c.Exec(text); });
}

corekit::Error SqlDB::Ping() {
  return withConn([](MysqlConn& c) { return std::pair<int, corekit::Error>(0, c.Ping()); }).second;
}

std::pair<SqlTxPtr, corekit::Error> SqlDB::Begin() {
  for (int attempt = 0;; attempt++) {
    auto [c, reused, err] = take(attempt > 0);
    if (err) return {nullptr, err};
    auto [res, begin_err] = c->Exec("START TRANSACTION");
    if (!begin_err) return {std::make_shared<SqlTx>(shared_from_this(), std::move(c)), {}};
    const bool retry = reused && attempt == 0 && RetryOnNewConn(begin_err);
    give(std::move(c));
    if (!retry) return {nullptr, begin_err};
  }
}

corekit::Error SqlDB::Close() {
  std::vector<Idle> drop;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    drop.swap(idle_);
    open_ -= static_cast<int64_t>(drop.size());
  }
  freed_.notify_all();  // waiters fail at once
  return {};
}

bool SqlDB::IsClosed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

SqlDB::Stats SqlDB::GetStats() const {
  std::lock_guard<std::mutex> lock(mu_);
  return {open_, static_cast<int64_t>(idle_.size())};
}

SqlTx::~SqlTx() {
  if (conn_) Rollback();
}

std::pair<SqlRowsPtr, corekit::Error> SqlTx::Query(std::string_view sql, const corekit::Args& args,
                                                   int64_t maxRows) {
  if (!conn_) return {nullptr, ErrTxDone()};
  auto [text, err] = BindArgs(sql, args, db_->settings_.noBackslashEscapes);
  if (err) return {nullptr, err};
  return conn_->Query(text, maxRows);
}

std::pair<SqlResult, corekit::Error> SqlTx::Exec(std::string_view sql, const corekit::Args& args) {
  if (!conn_) return {{}, ErrTxDone()};
  auto [text, err] = BindArgs(sql, args, db_->settings_.noBackslashEscapes);
  if (err) return {{}, err};
  return conn_->Exec(text);
}

corekit::Error SqlTx::end(std::string_view sql) {
  if (!conn_) return ErrTxDone();
  auto [res, err] = conn_->Exec(sql);
  // A connection whose transaction state is unknown is not reused.
  db_->give(std::move(conn_), !err);
  return err;
}

corekit::Error SqlTx::Commit() { return end("COMMIT"); }
corekit::Error SqlTx::Rollback() { return end("ROLLBACK"); }

}  // namespace db_utils
