// C11 threads on pthreads, preloaded into the processes of a
// ThreadSanitizer build (scripts/run-tests.sh). glibc's thrd_*, mtx_* and
// cnd_* reach its pthread internals directly, past the sanitizer's
// interceptors: a library using them (librdkafka) would start threads and
// take locks the sanitizer never sees, and crash inside its allocator.
// Built without the sanitizer, so that any program it is preloaded into
// (the test servers a test starts) runs as it would without it.
#include <errno.h>
#include <pthread.h>
#include <threads.h>

#include <cstdint>
#include <new>

static_assert(sizeof(thrd_t) == sizeof(pthread_t));
static_assert(sizeof(mtx_t) == sizeof(pthread_mutex_t));
static_assert(sizeof(cnd_t) == sizeof(pthread_cond_t));
static_assert(sizeof(once_flag) == sizeof(pthread_once_t));

namespace {

int result(int rc) {
  switch (rc) {
    case 0:
      return thrd_success;
    case ETIMEDOUT:
      return thrd_timedout;
    case EBUSY:
      return thrd_busy;
    case ENOMEM:
    case EAGAIN:
      return thrd_nomem;
    default:
      return thrd_error;
  }
}

struct Start {
  thrd_start_t fn;
  void* arg;
};

void* run(void* p) {
  const Start s = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  return reinterpret_cast<void*>(static_cast<intptr_t>(s.fn(s.arg)));
}

pthread_mutex_t* mutexOf(mtx_t* m) { return reinterpret_cast<pthread_mutex_t*>(m); }
pthread_cond_t* condOf(cnd_t* c) { return reinterpret_cast<pthread_cond_t*>(c); }

}  // namespace

extern "C" {

int thrd_create(thrd_t* t, thrd_start_t fn, void* arg) {
  auto* s = new (std::nothrow) Start{fn, arg};
  if (s == nullptr) return thrd_nomem;
  const int rc = pthread_create(reinterpret_cast<pthread_t*>(t), nullptr, run, s);
  if (rc != 0) delete s;
  return result(rc);
}

int thrd_join(thrd_t t, int* res) {
  void* r = nullptr;
  const int rc = pthread_join(t, &r);
  if (rc == 0 && res != nullptr) *res = static_cast<int>(reinterpret_cast<intptr_t>(r));
  return result(rc);
}

int mtx_init(mtx_t* m, int type) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  if (type & mtx_recursive) pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(mutexOf(m), &a);
  pthread_mutexattr_destroy(&a);
  return result(rc);
}
int mtx_lock(mtx_t* m) { return result(pthread_mutex_lock(mutexOf(m))); }
int mtx_unlock(mtx_t* m) { return result(pthread_mutex_unlock(mutexOf(m))); }
void mtx_destroy(mtx_t* m) { pthread_mutex_destroy(mutexOf(m)); }

int cnd_init(cnd_t* c) { return result(pthread_cond_init(condOf(c), nullptr)); }
int cnd_signal(cnd_t* c) { return result(pthread_cond_signal(condOf(c))); }
int cnd_broadcast(cnd_t* c) { return result(pthread_cond_broadcast(condOf(c))); }
int cnd_wait(cnd_t* c, mtx_t* m) { return result(pthread_cond_wait(condOf(c), mutexOf(m))); }
int cnd_timedwait(cnd_t* c, mtx_t* m, const struct timespec* at) {
  return result(pthread_cond_timedwait(condOf(c), mutexOf(m), at));
}
void cnd_destroy(cnd_t* c) { pthread_cond_destroy(condOf(c)); }

void call_once(once_flag* f, void (*fn)(void)) { pthread_once(reinterpret_cast<pthread_once_t*>(f), fn); }

}  // extern "C"
