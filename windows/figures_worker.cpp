#include "windows/figures_worker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include "analysis/measurements.h"
#include "windows/range_measurer.h"

namespace carvelo {

namespace {

constexpr int WorkerNicer = 10;

}  // namespace

FiguresWorker::FiguresWorker() : thread_([this] { Run(); }) {}

FiguresWorker::~FiguresWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FiguresWorker::Use(MeasuredSignal signal) {
  signal_ = std::move(signal);
}

void FiguresWorker::Ask(double low, double high) {
  if (!signal_.signal) return;
  {
    const std::lock_guard lock(mutex_);
    waiting_ = Request{signal_, low, high, ++asked_};
  }
  changed_.notify_all();
}

void FiguresWorker::Wait() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return delivered_ == asked_ || (done_ && done_->number == asked_); });
  }
  Deliver();
}

void FiguresWorker::Deliver() {
  std::optional<Result> result;
  {
    const std::lock_guard lock(mutex_);
    result.swap(done_);
  }
  if (!result || result->number != asked_ || result->number == delivered_) return;
  delivered_ = result->number;
  shown_ = std::move(result->analysis);
  emit Measured(shown_.get());
}

void FiguresWorker::Run() {
  // Behind the window's thread, whose redraws are what the user waits for:
  // ten steps nicer than the program (a thread's own nice value on Linux).
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  if (errno == 0) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(nice + WorkerNicer, 19));
  }
  RangeMeasurer measurer;
  const LongSignal* measuring = nullptr;
  // A long range stops as soon as a newer one is asked for.
  const PassProgress newerWaiting = [this](std::uint64_t, std::uint64_t) {
    const std::lock_guard lock(mutex_);
    return !stopping_ && !waiting_.has_value();
  };
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
      if (stopping_) return;
      request = std::move(*waiting_);
      waiting_.reset();
    }
    if (request.signal.signal.get() != measuring) {
      measuring = request.signal.signal.get();
      measurer.Use(request.signal);
    }
    std::shared_ptr<const Analysis> analysis;
    try {
      if (const Analysis* measured = measurer.Measure(request.low, request.high, newerWaiting)) {
        analysis = std::make_shared<const Analysis>(*measured);
      }
    } catch (const PassCancelled&) {
      // A newer range waits: it is measured next, and only its figures shown.
      continue;
    } catch (const std::exception&) {
      // A range that cannot be measured has no figures to show.
    }
    {
      const std::lock_guard lock(mutex_);
      done_ = Result{std::move(analysis), request.number};
    }
    changed_.notify_all();
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::QueuedConnection);
  }
}

}  // namespace carvelo
