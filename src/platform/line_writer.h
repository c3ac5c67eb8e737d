#pragma once
// Lines for stdout and stderr, written by a thread of their own: a reader
// that stops reading (a full pipe, a terminal held with Ctrl+S) holds up
// only that thread, never a stop, a run's end or the closing report.

#include <chrono>
#include <memory>
#include <string>

namespace brevant::platform {

class LineWriter {
 public:
  enum Stream { Out = 1, Err = 2 };

  LineWriter();
  // Waits at most kDrainLimit for the lines still queued, then leaves them
  // to the writer thread, which the end of the process takes down.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues text and a line break; never waits for the stream.
  void line(Stream to, std::string text);

  // True once every queued line is written (or failed); false when `limit`
  // passed first.
  bool drain(std::chrono::milliseconds limit);

  static constexpr std::chrono::milliseconds kDrainLimit{2000};

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace brevant::platform
