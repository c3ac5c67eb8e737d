#pragma once
// The benchmark's X server (Xvfb through scripts/x-server, no window
// manager, or the caller's) and a
// watcher that tells when a program's first top-level window is mapped.

#include <poll.h>
#include <sys/prctl.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

#include "bench_support.h"

namespace bench {

class XServer {
 public:
  // LORIMET_BENCH_DISPLAY names a server the caller runs (":N"), used as it
  // is; without it, scripts/x-server starts one of our own (Xvfb on a free
  // display, checked to answer, tried again on a busy machine), ended with us.
  XServer() {
    if (const char* chosen = std::getenv("LORIMET_BENCH_DISPLAY"); chosen != nullptr && *chosen != '\0') {
      display_ = chosen;
      if (!answers()) cannot("no X server answers on LORIMET_BENCH_DISPLAY=" + display_);
      return;
    }
    if (!start() || !answers()) {
      stop();
      cannot("scripts/x-server did not start an X server (is Xvfb installed?)");
    }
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
    const std::string script = std::string(LORIMET_SOURCE_DIR) + "/scripts/x-server";
    pid_ = ::fork();
    if (pid_ == 0) {
      // A benchmark that gives up exits without its destructors: the
      // server still goes with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(fds[1], 1);
      ::dup2(null, 2);
      ::close(fds[1]);
      ::execl(script.c_str(), script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The script prints the display once the server answers (three tries).
    std::string line;
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 90000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    display_ = line;
    return !line.empty();
  }
  // Keeps the first connection that works: with one client always there,
  // the server never resets between rounds (the script's Xvfb runs without
  // -noreset), so a later connection cannot meet a reset.
  bool answers() {
    for (int i = 0; i < 20; ++i) {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      if (!xcb_connection_has_error(c)) {
        keep_ = c;
        return true;
      }
      xcb_disconnect(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // TERM: the script ends its server and removes the server's lock.
  void stop() {
    if (keep_ != nullptr) xcb_disconnect(keep_);
    keep_ = nullptr;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
  xcb_connection_t* keep_ = nullptr;
};

// Listens on the root window from construction on: waitForMap() returns
// when a top-level window (not override-redirect) has been mapped, and
// waitForFirstPaint() when that window's first paint is finished, told by
// the DAMAGE extension: the end of the first burst of drawing into it
// (no more for 50 ms). Every top-level window is watched from its creation,
// so no drawing can come before the watch.
class MapWatcher {
 public:
  explicit MapWatcher(const XServer& x) {
    conn_ = xcb_connect(x.display().c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) cannot("cannot connect to " + x.display());
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_damage_id);
    if (ext == nullptr || !ext->present) cannot("the X server has no DAMAGE extension");
    damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    std::free(xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
  }
  ~MapWatcher() { xcb_disconnect(conn_); }
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  using Time = std::chrono::steady_clock::time_point;

  // The moment of the map, or nothing after `limit`.
  std::optional<Time> waitForMap(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!mapped_) {
      if (!pump(end)) return std::nullopt;
    }
    return mappedAt_;
  }

  // The end of the mapped window's first burst of drawing.
  std::optional<Time> waitForFirstPaint(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!waitForMap(limit)) return std::nullopt;
    while (!lastDamage_ || std::chrono::steady_clock::now() - *lastDamage_ < std::chrono::milliseconds(50)) {
      const auto quiet = lastDamage_ ? *lastDamage_ + std::chrono::milliseconds(50) : end;
      if (!pump(std::min(end, quiet)) && std::chrono::steady_clock::now() >= end) return std::nullopt;
    }
    return lastDamage_;
  }

  // The mapped window (0 before the map).
  xcb_window_t window() const { return window_; }

 private:
  // Handles what has come, waiting at most until `until`; false on time out.
  bool pump(Time until) {
    bool any = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      handle(e);
      std::free(e);
      any = true;
    }
    if (any) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)) + 1);
    return true;
  }

  void handle(xcb_generic_event_t* e) {
    const auto now = std::chrono::steady_clock::now();
    const int type = e->response_type & 0x7F;
    if (type == XCB_CREATE_NOTIFY) {
      const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
      if (c->override_redirect) return;
      const xcb_damage_damage_t d = xcb_generate_id(conn_);
      xcb_damage_create(conn_, d, c->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
      xcb_flush(conn_);
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
      if (m->override_redirect || mapped_) return;
      mapped_ = true;
      mappedAt_ = now;
      window_ = m->window;
    } else if (type == damageEvent_) {
      const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
      if (mapped_ && d->drawable == window_) lastDamage_ = now;
    }
  }

  xcb_connection_t* conn_ = nullptr;
  int damageEvent_ = -1;
  bool mapped_ = false;
  Time mappedAt_{};
  xcb_window_t window_ = 0;
  std::optional<Time> lastDamage_;
};

}  // namespace bench
