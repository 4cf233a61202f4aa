#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

namespace carvelo {

// Apart by this many bytes, two positions never share a cache line.
inline constexpr std::size_t CacheLineBytes = 64;

// A ring between one thread that fills it and one that empties it, without a
// lock: a paced loop on one side, a writer on the other. Its slots are made,
// and each of their pages written, when the ring is made, before any loop
// starts, so that filling a slot is one store.
//
// Positions count elements since the start and never wrap; the slot of
// position p is p modulo the capacity. The filler writes slots past what it
// has published, then publishes up to a position; the emptier reads what is
// published and releases what it has read, which the filler may then write
// again. Each side's position sits on a cache line of its own.
template <class T>
class SpscRing {
 public:
  // `capacity` is a power of two.
  explicit SpscRing(std::size_t capacity)
      : slots_(std::make_unique_for_overwrite<T[]>(capacity)), mask_(capacity - 1) {
    if (capacity == 0 || !std::has_single_bit(capacity)) {
      throw std::invalid_argument("ring capacity not a power of two");
    }
    // The system maps a fresh page on its first touch, which must not fall
    // inside the loop.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* bytes = reinterpret_cast<volatile unsigned char*>(slots_.get());
    for (std::size_t at = 0; at < Bytes(); at += page) bytes[at] = 0;
  }
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;
  ~SpscRing() {
    if (locked_) ::munlock(slots_.get(), Bytes());
  }

  std::size_t Capacity() const { return mask_ + 1; }
  std::size_t Bytes() const { return Capacity() * sizeof(T); }

  // Keeps the slots in memory, never paged out; false when the system's
  // limit for this user refuses it.
  bool Lock() {
    if (!locked_) locked_ = ::mlock(slots_.get(), Bytes()) == 0;
    return locked_;
  }

  // --- The filler's side ---
  [[gnu::always_inline]] T& Slot(std::uint64_t position) { return slots_[position & mask_]; }
  // Whether the slots up to `end` (excluded) are free to write. Reads the
  // emptier's position only when the one seen last leaves too little room.
  bool FreeUpTo(std::uint64_t end) {
    if (end - releasedSeen_ <= Capacity()) return true;
    releasedSeen_ = released_.load(std::memory_order_acquire);
    return end - releasedSeen_ <= Capacity();
  }
  // Everything before `end` is written and may be read.
  void Publish(std::uint64_t end) { published_.store(end, std::memory_order_release); }

  // --- The emptier's side ---
  std::uint64_t Published() const { return published_.load(std::memory_order_acquire); }
  const T& Slot(std::uint64_t position) const { return slots_[position & mask_]; }
  // The published elements from `from` to `end` that lie in one stretch of
  // the slots: all of them, or those up to the ring's end.
  std::span<const T> Stretch(std::uint64_t from, std::uint64_t end) const {
    const std::size_t first = from & mask_;
    const std::size_t count = static_cast<std::size_t>(end - from);
    return {slots_.get() + first, count < Capacity() - first ? count : Capacity() - first};
  }
  // Everything before `end` is read: its slots may be written again.
  void Release(std::uint64_t end) { released_.store(end, std::memory_order_release); }
  std::uint64_t Released() const { return released_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<T[]> slots_;
  std::size_t mask_;
  bool locked_ = false;
  alignas(CacheLineBytes) std::atomic<std::uint64_t> published_{0};
  alignas(CacheLineBytes) std::atomic<std::uint64_t> released_{0};
  // The filler's own copy of released_, on the filler's line.
  alignas(CacheLineBytes) std::uint64_t releasedSeen_ = 0;
};

}  // namespace carvelo
