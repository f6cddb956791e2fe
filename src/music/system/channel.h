// Channels from the game side to the audio thread.
//
// `channel<T>()` makes an unbounded multi-producer, single-consumer queue: senders allocate one node per
// message on their own thread; the receiver (the audio thread) only polls, never waits, never frees: each
// node it takes is retired (retire.h) and freed later on the game thread. A receiver may be closed (its
// mixer has ended); `send` then fails and hands nothing over.
//
// The queue is Dmitry Vyukov's intrusive MPSC design: a push is one atomic exchange plus one store.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "music/system/retire.h"

namespace music::system {

namespace detail {

struct QueueNode {
  std::atomic<QueueNode*> next{nullptr};
};

class MpscQueue {
 public:
  MpscQueue() : head_(&stub_), tail_(&stub_) {}
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;

  // Any thread.
  void push(QueueNode* node) noexcept {
    node->next.store(nullptr, std::memory_order_relaxed);
    QueueNode* prev = head_.exchange(node, std::memory_order_acq_rel);
    prev->next.store(node, std::memory_order_release);
  }

  // The one consumer thread. Returns nullptr when empty (or while a push is halfway).
  QueueNode* pop() noexcept {
    QueueNode* tail = tail_;
    QueueNode* next = tail->next.load(std::memory_order_acquire);
    if (tail == &stub_) {
      if (!next) return nullptr;
      tail_ = next;
      tail = next;
      next = next->next.load(std::memory_order_acquire);
    }
    if (next) {
      tail_ = next;
      return tail;
    }
    if (tail != head_.load(std::memory_order_acquire)) return nullptr;
    push(&stub_);
    next = tail->next.load(std::memory_order_acquire);
    if (next) {
      tail_ = next;
      return tail;
    }
    return nullptr;
  }

 private:
  std::atomic<QueueNode*> head_;
  QueueNode* tail_;
  QueueNode stub_;
};

template <class T>
struct ChannelNode : QueueNode {
  explicit ChannelNode(T v) : value(std::move(v)) {}
  T value;
};

template <class T>
struct ChannelState {
  MpscQueue queue;
  std::atomic<bool> closed{false};
  ~ChannelState() {
    while (QueueNode* n = queue.pop()) delete static_cast<ChannelNode<T>*>(n);
  }
};

}  // namespace detail

template <class T>
class Receiver;

// The sending end; copyable (every copy sends into the same queue). Sending allocates: game side only.
template <class T>
class Sender {
 public:
  // Returns false (and drops the value) when the receiver has been closed or destroyed.
  bool send(T value) const {
    if (!state_ || state_->closed.load(std::memory_order_acquire)) return false;
    state_->queue.push(new detail::ChannelNode<T>(std::move(value)));
    return true;
  }
  bool is_closed() const { return !state_ || state_->closed.load(std::memory_order_acquire); }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The receiving end; move-only, used by one thread. Polling never blocks and never frees.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  ~Receiver() { close(); }

  // Takes the oldest message, if any. The emptied node is retired, not freed.
  std::optional<T> try_recv() noexcept {
    if (!state_) return std::nullopt;
    auto* node = static_cast<detail::ChannelNode<T>*>(state_->queue.pop());
    if (!node) return std::nullopt;
    std::optional<T> value(std::move(node->value));
    retire(std::unique_ptr<detail::ChannelNode<T>>(node));
    return value;
  }
  // Later sends fail. Safe on the audio thread.
  void close() noexcept {
    if (state_) state_->closed.store(true, std::memory_order_release);
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace music::system
