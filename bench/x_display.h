#pragma once
// An X server of the benchmark's own (Xvfb, no window manager) and a
// watcher that tells when a program's first top-level window is mapped.

#include <poll.h>
#include <xcb/xcb.h>

#include <optional>

#include "bench_support.h"

namespace bench {

class XServer {
 public:
  // Xvfb picks a free display; on a busy machine another server may take
  // it in the same moment, so the start is checked and tried again.
  XServer() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (start() && answers()) return;
      stop();
    }
    cannot("Xvfb did not start (is it installed?)");
  }
  ~XServer() { stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }
  std::string env() const { return "DISPLAY=" + display_; }

 private:
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) cannot("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-noreset", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    display_ = ":" + number;
    return !number.empty();
  }
  bool answers() const {
    for (int i = 0; i < 20; ++i) {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      const bool ok = !xcb_connection_has_error(c);
      xcb_disconnect(c);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// Listens on the root window from construction on; waitForMap() returns
// when a top-level window (not override-redirect) has been mapped.
class MapWatcher {
 public:
  explicit MapWatcher(const XServer& x) {
    conn_ = xcb_connect(x.display().c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) cannot("cannot connect to " + x.display());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }
  ~MapWatcher() { xcb_disconnect(conn_); }
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  // The moment of the map, or nothing after `limit`.
  std::optional<std::chrono::steady_clock::time_point> waitForMap(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
        std::free(e);
        if (mapped) return std::chrono::steady_clock::now();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
  }

 private:
  xcb_connection_t* conn_ = nullptr;
};

}  // namespace bench
