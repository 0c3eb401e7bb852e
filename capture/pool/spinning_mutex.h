// A mutex whose waiters spin a little before they sleep, for the ordered
// pool's locks, which are held for microseconds and wanted by every thread
// once a batch.
//
// Why: with a plain mutex, a thread that finds the turn to read taken
// sleeps in the kernel, and the one that releases the turn wakes it with a
// futex call; the woken thread runs tens of microseconds later, while the
// turn lies unused. At -j15 the turn passes every 10 to 20 microseconds,
// so the reading stood still for much of the run (xml -j15 of 1 M frames:
// 108 ms of the threads' time waiting for the turn against 9 ms of
// reading). A waiter that spins takes the turn within a fraction of a
// microsecond of its release; one that has spun kSpinTime without getting
// it sleeps, so that a thread of a busy machine that waits long costs the
// other processes nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wlandec::capture {

class SpinningMutex {
 public:
  void lock() {
    if (TryLockSpinning()) return;
    mutex_.lock();
    held_.store(true, std::memory_order_relaxed);
  }
  bool try_lock() {
    if (held_.load(std::memory_order_relaxed) || !mutex_.try_lock()) return false;
    held_.store(true, std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    held_.store(false, std::memory_order_relaxed);
    mutex_.unlock();
  }

  // Waits on cv until pred() holds, the lock held by the caller (and again
  // when pred is checked and when this returns). A plain condition
  // variable: std::condition_variable_any, which takes any lock, locks a
  // mutex of its own at every wait and notify, which the waiting and the
  // notifying threads then fought over (40% of xml -j15's futex calls).
  template <class Pred>
  void Wait(std::condition_variable& cv, Pred pred) {
    std::unique_lock<std::mutex> inner(mutex_, std::adopt_lock);
    while (!pred()) {
      held_.store(false, std::memory_order_relaxed);
      cv.wait(inner);
      held_.store(true, std::memory_order_relaxed);
    }
    inner.release();
  }

 private:
  // Longer than the turn is held (a batch's reading takes 5 to 20
  // microseconds), far shorter than a batch's decoding.
  static constexpr std::chrono::microseconds kSpinTime{50};
  // The clock is read once per this many looks.
  static constexpr unsigned kLooksPerClock = 32;

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
  }

  bool TryLockSpinning() {
    if (try_lock()) return true;
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
      for (unsigned i = 0; i < kLooksPerClock; ++i) {
        Pause();
        // Looks without writing while the lock is held: the holder's line
        // stays its own until the release.
        if (try_lock()) return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
    }
  }

  std::mutex mutex_;
  // Whether the lock is held, as far as a spinning waiter need know: a hint
  // read without writing; mutex_ alone decides.
  std::atomic<bool> held_{false};
};

}  // namespace wlandec::capture
