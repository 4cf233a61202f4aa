#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/signal_meter.h"

namespace carvelo {

struct Analysis;

// Measures time ranges on a thread of its own, so that a zoom or a pan is
// drawn at once and its figures follow. Only the range asked last is
// measured: a range asked while another is being measured waits, and is
// dropped when a newer one comes; a long range being measured is given up
// for it. Measured is emitted in the asking thread, for the range asked last
// only.
class FiguresWorker : public QObject {
  Q_OBJECT
 public:
  FiguresWorker();
  ~FiguresWorker() override;

  // The signal the ranges asked from now on are taken of: its samples are
  // shared, never changed, and outlive its last range.
  void Use(MeasuredSignal signal);
  // Measures `low` to `high` seconds of the plot's time, `low` included.
  void Ask(double low, double high);
  // Waits until the range asked last is measured and Measured emitted for it;
  // at once when it was, or when none was asked.
  void Wait();

 signals:
  // Valid until the next Measured; nothing when no sample of the signal lies
  // in the range.
  void Measured(const Analysis* analysis);

 private:
  struct Request {
    MeasuredSignal signal;
    double low = 0.0;
    double high = 0.0;
    std::uint64_t number = 0;
  };
  struct Result {
    std::shared_ptr<const Analysis> analysis;
    std::uint64_t number = 0;
  };

  void Run();
  // In the asking thread: emits Measured for a result of the range asked
  // last, if one came.
  void Deliver();

  MeasuredSignal signal_;
  std::uint64_t asked_ = 0;
  std::uint64_t delivered_ = 0;
  // The analysis Measured last gave out.
  std::shared_ptr<const Analysis> shown_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Request> waiting_;
  std::optional<Result> done_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace carvelo
