/*
 * Runs statements on pooled MySQL connections whose number is limited by a ConnBudget that several
 * pools can share. take hands out an idle connection or counts room for a new one, the statement
 * runs without the lock held, and give resets the connection and keeps or closes it. A transaction
 * holds its connection from Begin until it ends. The budget's mutex guards idle_, open_ and
 * closed_ of its pools, because one pool may drop the idle connection of another.
 */
#include "hux/goutils/db-utils/sql_pool.h"

#include <algorithm>

#include "corekit/format.h"
#include "hux/goutils/db-utils/sql_args.h"
#include "hux/goutils/utils/logger.h"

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
                                            SqlPoolSettings settings, ConnBudgetPtr budget) {
  if (driverName != "mysql") return {nullptr, corekit::Errorf("sql: unknown driver \"%s\"", driverName)};
  auto [parsed, err] = ParseMysqlDSN(dsn);
  if (err) return {nullptr, err};
  return {std::make_shared<SqlDB>(std::move(parsed), settings, std::move(budget)), {}};
}

// Without a budget the pool makes its own, limited by maxOpen. The budget holds a plain pointer to
// the pool, which the destructor has to remove before the pool's memory goes.
SqlDB::SqlDB(MysqlDSN dsn, SqlPoolSettings settings, ConnBudgetPtr budget)
    : dsn_(std::move(dsn)),
      settings_(settings),
      budget_(budget ? std::move(budget) : std::make_shared<ConnBudget>(settings.maxOpen)) {
  std::lock_guard<std::mutex> lock(budget_->mu_);
  budget_->pools_.push_back(this);
}

SqlDB::~SqlDB() {
  // Close locks the same mutex, which is not recursive, so it has to finish before the lock below
  // is taken.
  Close();
  std::lock_guard<std::mutex> lock(budget_->mu_);
  auto& pools = budget_->pools_;
  pools.erase(std::remove(pools.begin(), pools.end(), this), pools.end());
}

// Returns the connection, whether it was idle before, and an error. With fresh the idle ones are
// passed over; without wait a full budget fails at once. The inner loop ends with either c set or
// room counted for a connection that is opened after unlocking. The deadline is fixed once, so
// further rounds do not extend maxWait.
std::tuple<SqlDB::ConnPtr, bool, corekit::Error> SqlDB::take(bool fresh, bool wait) {
  const auto deadline = std::chrono::steady_clock::now() + settings_.maxWait;
  ConnBudget& b = *budget_;
  for (;;) {
    ConnPtr c;
    std::vector<ConnPtr> dropped;  // closed outside the lock
    {
      std::unique_lock<std::mutex> lock(b.mu_);
      bool waiting = false;  // counted among the budget's waiters
      // A caller counted in waiters_ must be taken out on every way out of the loop: here on
      // failure, after the loop on success. Otherwise the places for waiters would run out.
      auto fail = [&](corekit::Error err) {
        if (waiting) b.waiters_--;
        return std::tuple<ConnPtr, bool, corekit::Error>(nullptr, false, std::move(err));
      };
      // Warns at most once a minute per budget and adds up the refusals in between: after 40
      // silent ones the next warning reports 41 and the count restarts at 0. The waiter count is
      // settled before unlocking, and the log is written after it so that logging holds up no
      // other statement.
      auto refuse = [&] {
        const auto now = std::chrono::steady_clock::now();
        const int64_t max = b.max_;
        int64_t refused = ++b.refused_;
        if (now - b.lastNote_ < std::chrono::minutes(1)) refused = 0;
        if (refused > 0) {
          b.lastNote_ = now;
          b.refused_ = 0;
        }
        auto result = fail(corekit::Errorf("sql: all %d connections busy", max));
        lock.unlock();
        if (refused > 0) {
          utils::AppLogger().WarnTypef("", "sql: all %d connections busy at %s, %d statements refused", max,
                                       dsn_.addr, refused);
        }
        return result;
      };
      // Each wake-up checks everything again, since another caller may have taken the room or the
      // pool may have closed. After a timeout, lastLook allows one more pass, so a connection
      // freed at the last moment is still used.
      for (bool lastLook = false;;) {
        if (closed_) return fail(ErrDBClosed());
        takeAged(dropped);
        if (!fresh && !idle_.empty()) {
          // The one given back last goes out first, so the surplus at the front stays unused and
          // can age.
          c = std::move(idle_.back().conn);
          idle_.pop_back();
          break;
        }
        // The room is counted before connecting; otherwise callers connecting at the same time
        // could together exceed max_.
        if (b.open_ < b.max_) {
          b.open_++;
          open_++;
          break;
        }
        // A retry wants a new connection, and another pool of the
        // datasource may hold the idle ones: an idle one makes room.
        if (dropIdle(dropped)) continue;
        if (!wait) return fail(corekit::Errorf("sql: all %d connections busy", b.max_));
        if (lastLook) return refuse();
        if (!waiting) {
          // waiters_ covers all pools of the budget, while the limit comes from this pool's DSN.
          if (b.waiters_ >= dsn_.maxWaiters) return refuse();
          b.waiters_++;
          waiting = true;
        }
        lastLook = b.freed_.wait_until(lock, deadline) == std::cv_status::timeout;
      }
      if (waiting) b.waiters_--;
    }
    if (!c) break;
    // The look at the socket is a system call: not under the lock every
    // statement takes.
    if (c->IdleAlive()) return {std::move(c), true, corekit::Error()};
    // The idle connection is dead: its room is returned and the outer loop looks again.
    std::lock_guard<std::mutex> lock(b.mu_);
    b.open_--;
    open_--;
    b.freed_.notify_all();
  }
  auto [c, err] = MysqlConn::Connect(dsn_, settings_.noBackslashEscapes);
  // The room counted above has to be returned, or each failed connect would shrink the budget for
  // good.
  if (err) {
    std::lock_guard<std::mutex> lock(b.mu_);
    b.open_--;
    open_--;
    b.freed_.notify_all();
  }
  return {std::move(c), false, err};
}

// Needs the budget's mutex held. Takes the longest idle connection of this pool, or else of the
// first pool that has one, and leaves closing it to the caller. With 10 of 10 open and an idle one
// in another pool, the budget's count falls to 9 and the caller's next pass can open its own.
bool SqlDB::dropIdle(std::vector<ConnPtr>& dropped) {
  SqlDB* from = idle_.empty() ? nullptr : this;
  for (SqlDB* p : budget_->pools_) {
    if (from == nullptr && !p->idle_.empty()) from = p;
  }
  if (from == nullptr) return false;
  dropped.push_back(std::move(from->idle_.front().conn));
  from->idle_.erase(from->idle_.begin());
  from->open_--;
  budget_->open_--;
  return true;
}

MysqlConn::EndStatement SqlDB::cutter() {
  // Captures this, so the function must not be called once the pool is gone.
  return [this](uint64_t connectionId) { return endStatement(connectionId); };
}

// KILL QUERY has to come from a second connection, as the first is busy with the statement; it
// ends the statement and leaves that connection open.
bool SqlDB::endStatement(uint64_t connectionId) {
  // Does not wait: the statement to be ended may itself hold the room that a wait would be for.
  // With no room the result is false.
  auto [c, reused, err] = take(false, false);
  if (err) return false;
  const std::string kill = "KILL QUERY " + std::to_string(connectionId);
  auto [res, kerr] = c->Exec(kill);
  give(std::move(c));
  return !kerr;
}

// Each connection from take must come back through here, or its room stays counted. One that is
// not reusable, or whose reset fails, is closed.
void SqlDB::give(ConnPtr c, bool reusable) {
  if (!c) return;
  // Nothing a statement set may reach the next one.
  if (reusable && !c->Bad()) reusable = !c->ResetSession();
  ConnBudget& b = *budget_;
  std::vector<ConnPtr> dropped;  // closed outside the lock
  {
    std::lock_guard<std::mutex> lock(b.mu_);
    takeAged(dropped);
    // If more connections are open than max_ allows, this one is closed to bring the number down.
    if (reusable && !closed_ && !c->Bad() && static_cast<int64_t>(idle_.size()) < settings_.maxIdle &&
        b.open_ <= b.max_) {
      idle_.push_back({std::move(c), std::chrono::steady_clock::now()});
      b.freed_.notify_all();
      return;
    }
  }
  // Counted until the server connection is closed: a server that still
  // holds it counts it against its own limit.
  c.reset();
  std::lock_guard<std::mutex> lock(b.mu_);
  b.open_--;
  open_--;
  b.freed_.notify_all();
}

// Needs the budget's mutex held. give appends at the back, so idle_ is ordered by age and the aged
// ones form its front: with a limit of 60 s and idle times of 90, 70 and 10 s, the first two go. A
// limit of zero or less turns ageing off.
void SqlDB::takeAged(std::vector<ConnPtr>& dropped) {
  if (settings_.maxIdleTime <= std::chrono::steady_clock::duration::zero()) return;
  const auto limit = std::chrono::steady_clock::now() - settings_.maxIdleTime;
  size_t n = 0;
  while (n < idle_.size() && idle_[n].since < limit) n++;
  for (size_t i = 0; i < n; i++) dropped.push_back(std::move(idle_[i].conn));
  idle_.erase(idle_.begin(), idle_.begin() + static_cast<std::ptrdiff_t>(n));
  open_ -= static_cast<int64_t>(n);
  budget_->open_ -= static_cast<int64_t>(n);
}

void SqlDB::CloseAgedIdle() {
  // Declared before the lock and so destroyed after it: the connections close with the mutex free.
  std::vector<ConnPtr> dropped;
  std::lock_guard<std::mutex> lock(budget_->mu_);
  takeAged(dropped);
}

// f returns a pair whose second is the error. It can run twice, the second time on a fresh
// connection, when a reused one fails with code 2006. Its result is returned after the connection
// was given back, so it must not depend on holding it.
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
  // The mode given here must be the one the connections were opened with, since it decides how the
  // server reads the bound literals.
  auto [text, err] = BindArgs(sql, args, settings_.noBackslashEscapes);
  if (err) return {nullptr, err};
  return withConn([&](MysqlConn& c) { return c.Query(text, maxRows, cutter()); });
}

std::pair<SqlResult, corekit::Error> SqlDB::Exec(std::string_view sql, const corekit::Args& args) {
  auto [text, err] = BindArgs(sql, args, settings_.noBackslashEscapes);
  if (err) return {{}, err};
  return withConn([&](MysqlConn& c) { return c.Exec(text); });
}

corekit::Error SqlDB::Ping() {
  // The 0 only fills the first place of the pair that withConn expects.
  return withConn([](MysqlConn& c) { return std::pair<int, corekit::Error>(0, c.Ping()); }).second;
}

// Has its own retry loop instead of withConn, because on success the connection stays with the
// SqlTx. shared_from_this needs a pool owned by a shared_ptr, as SqlOpen makes it.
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

// Closes the idle connections, after unlocking; those in use are closed by give, which sees
// closed_. A second call finds idle_ empty and changes no counts.
corekit::Error SqlDB::Close() {
  std::vector<Idle> drop;
  {
    std::lock_guard<std::mutex> lock(budget_->mu_);
    closed_ = true;
    drop.swap(idle_);
    open_ -= static_cast<int64_t>(drop.size());
    budget_->open_ -= static_cast<int64_t>(drop.size());
    budget_->freed_.notify_all();  // waiters of this pool fail at once, the others may find room
  }
  return {};
}

bool SqlDB::IsClosed() const {
  std::lock_guard<std::mutex> lock(budget_->mu_);
  return closed_;
}

SqlDB::Stats SqlDB::GetStats() const {
  std::lock_guard<std::mutex> lock(budget_->mu_);
  // The open count includes connections that are still being set up.
  return {open_, static_cast<int64_t>(idle_.size())};
}

SqlTx::~SqlTx() {
  // conn_ is empty once the transaction has ended; one still open is rolled back and the error
  // dropped.
  if (conn_) Rollback();
}

std::pair<SqlRowsPtr, corekit::Error> SqlTx::Query(std::string_view sql, const corekit::Args& args,
                                                   int64_t maxRows) {
  if (!conn_) return {nullptr, ErrTxDone()};
  auto [text, err] = BindArgs(sql, args, db_->settings_.noBackslashEscapes);
  if (err) return {nullptr, err};
  // Not retried on another connection, which would lack the transaction's earlier statements.
  return conn_->Query(text, maxRows, db_->cutter());
}

std::pair<SqlResult, corekit::Error> SqlTx::Exec(std::string_view sql, const corekit::Args& args) {
  if (!conn_) return {{}, ErrTxDone()};
  auto [text, err] = BindArgs(sql, args, db_->settings_.noBackslashEscapes);
  if (err) return {{}, err};
  return conn_->Exec(text);
}

// conn_ is moved away whatever the outcome, so even after a failed COMMIT each later call gets
// ErrTxDone.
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
