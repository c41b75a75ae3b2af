/*
 * Maps anonymous shared memory holding a mutex and a number, so that processes forked after the
 * constructor ran add to one count; when either cannot be set up, the pointer stays null and end()
 * returns false.
 */
#include "endedcount.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>

namespace gridfind {

struct endedcount::shared {
  pthread_mutex_t lock;
  unsigned count;
};

endedcount::endedcount()
    : shared_(static_cast<shared*>(::mmap(nullptr, sizeof(shared), PROT_READ | PROT_WRITE,
                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
  if (shared_ == MAP_FAILED) {
    shared_ = nullptr;
    return;
  }
  // Robust: a job killed while it holds the lock leaves it to the next job, not locked.
  pthread_mutexattr_t kind;
  pthread_mutexattr_init(&kind);
  // A mutex by default works only between threads of one process.
  pthread_mutexattr_setpshared(&kind, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&kind, PTHREAD_MUTEX_ROBUST);
  const bool made = pthread_mutex_init(&shared_->lock, &kind) == 0;
  pthread_mutexattr_destroy(&kind);
  if (!made) {
    ::munmap(shared_, sizeof(shared));
    shared_ = nullptr;
    return;
  }
  shared_->count = 0;
}

endedcount::~endedcount() {
  if (shared_ == nullptr) return;
  pthread_mutex_destroy(&shared_->lock);
  ::munmap(shared_, sizeof(shared));
}

bool endedcount::end(const std::function<void(unsigned)>& tell) const {
  if (shared_ == nullptr) return false;
  const int locked = pthread_mutex_lock(&shared_->lock);
  // The last holder died, but this process now has the lock; unless marked consistent, unlocking
  // would leave it unusable for good.
  if (locked == EOWNERDEAD) {
    pthread_mutex_consistent(&shared_->lock);
  } else if (locked != 0) {
    return false;
  }
  // Raised before the call: the first job to end is told 1.
  tell(++shared_->count);
  pthread_mutex_unlock(&shared_->lock);
  return true;
}

}  // namespace gridfind
