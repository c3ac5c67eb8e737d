#include "platform/line_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/thread_start.h"

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace brevant::platform {
namespace {

// The whole text, or as much as the stream takes before it fails.
void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
#ifdef _WIN32
    const int n = ::_write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (n <= 0) return;
#else
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader has gone (SIGPIPE is ignored) or the stream is bad
#endif
    done += static_cast<std::size_t>(n);
  }
}

// Without a writer thread: only what the stream takes at once.
void writeIfReady(int fd, const std::string& text) {
#ifndef _WIN32
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
#endif
  writeAll(fd, text);
}

}  // namespace

struct LineWriter::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::pair<int, std::string>> queue;
  bool writing = false;  // a line is out of the queue but not yet written
  bool quit = false;
  bool threaded = false;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return quit || !queue.empty(); });
      if (queue.empty()) return;
      auto [fd, text] = std::move(queue.front());
      queue.pop_front();
      writing = true;
      lock.unlock();
      writeAll(fd, text);
      lock.lock();
      writing = false;
      changed.notify_all();
    }
  }
};

LineWriter::LineWriter() : state_(std::make_shared<State>()) {
  try {
    // The thread holds the state too: left behind on a stalled stream, it
    // never touches a destroyed object.
    startThread([state = state_] { state->run(); }).detach();
    state_->threaded = true;
  } catch (const std::system_error&) {
    // No thread to be had: lines go out only when the stream is ready.
  }
}

LineWriter::~LineWriter() {
  drain(kDrainLimit);
  std::lock_guard lock(state_->mutex);
  state_->quit = true;
  state_->changed.notify_all();
}

void LineWriter::line(Stream to, std::string text) {
  text += '\n';
  if (!state_->threaded) {
    writeIfReady(to, text);
    return;
  }
  std::lock_guard lock(state_->mutex);
  state_->queue.emplace_back(to, std::move(text));
  state_->changed.notify_all();
}

bool LineWriter::drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [this] { return state_->queue.empty() && !state_->writing; });
}

}  // namespace brevant::platform
