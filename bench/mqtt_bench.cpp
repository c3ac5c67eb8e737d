// brevant-run on an MQTT broker, as a user who watches it from the bus
// meets it. A Mosquitto of our own on 127.0.0.1 (a free port, no other
// listener) and a subscriber of ours reading every topic at QoS 1:
//  - step lateness (as step_lateness measures it) with --mqtt and without,
//    the same file, in alternated runs: LORIMET_BENCH_MQTT_LATENESS_RUNS
//    (2) pairs of LORIMET_BENCH_MQTT_LATENESS_SECONDS (60) ticks; the runs
//    without MQTT are the limit;
//  - CPU per published message: brevant-run by timer blinking outputs 1 to
//    8 at 100/100 with --mqtt and, in the same seconds, the same without;
//    the difference of their CPU (schedstat of all threads) over the
//    messages the subscriber got from it, over LORIMET_BENCH_MQTT_CPU_SECONDS
//    (20). The limit: a bare libmosquitto client (this program again, as
//    `--publish`) publishing eight retained topics every 100 ms, in the
//    same seconds, its CPU over its delivered messages;
//  - resident memory of the blinking run with --mqtt over
//    LORIMET_BENCH_MQTT_MEMORY_SECONDS (30; 600 for the long run that
//    `--memory` alone makes): VmRSS each second, start, end, max and the
//    slope after the first tenth of the run.
//
//   mqtt_bench BREVANT_RUN MOSQUITTO
//   mqtt_bench --memory BREVANT_RUN MOSQUITTO     (the memory figure alone)

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "lateness.h"

namespace {

using namespace std::chrono_literals;

int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    bench::cannot("no free port");
  ::close(s);
  return ntohs(a.sin_port);
}

bool accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Mosquitto on 127.0.0.1 only; nothing kept on disk. Its config is read
// before it drops to its own user, so our folder may stay ours.
class Broker {
 public:
  explicit Broker(const std::string& mosquitto) : port_(freePort()) {
    bench::writeFile(work_ / "mosquitto.conf", "listener " + std::to_string(port_) +
                                                   " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                                   "log_dest none\nmax_queued_messages 100000\n");
    child_ = std::make_unique<bench::Child>(bench::Spawn{
        {mosquitto, "-c", (work_ / "mosquitto.conf").string()}, {}, work_.path(), "/dev/null", work_ / "err.txt"});
    for (int i = 0; i < 200 && !accepts(port_); ++i) std::this_thread::sleep_for(20ms);
    if (!accepts(port_)) bench::cannot("the broker did not start: " + bench::readFile(work_ / "err.txt"));
  }
  int port() const { return port_; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

 private:
  bench::WorkDir work_;
  int port_;
  std::unique_ptr<bench::Child> child_;
};

// A client of ours reading everything under "bench/", counting the
// messages of each card's prefix (bench/NAME/...).
class Subscriber {
 public:
  explicit Subscriber(int port) {
    mosquitto_lib_init();
    m_ = mosquitto_new(nullptr, true, this);
    if (m_ == nullptr) bench::cannot("mosquitto_new failed");
    mosquitto_connect_callback_set(m_, [](mosquitto* m, void*, int rc) {
      if (rc == 0) mosquitto_subscribe(m, nullptr, "bench/#", 1);
    });
    mosquitto_subscribe_callback_set(
        m_, [](mosquitto*, void* self, int, int, const int*) { static_cast<Subscriber*>(self)->subscribed_ = true; });
    mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* msg) {
      static_cast<Subscriber*>(self)->got(msg->topic);
    });
    if (mosquitto_connect(m_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS || mosquitto_loop_start(m_) != 0)
      bench::cannot("the subscriber could not connect");
    for (int i = 0; i < 200 && !subscribed_; ++i) std::this_thread::sleep_for(10ms);
    if (!subscribed_) bench::cannot("the subscriber was not subscribed");
  }
  ~Subscriber() {
    mosquitto_disconnect(m_);
    mosquitto_loop_stop(m_, false);
    mosquitto_destroy(m_);
    mosquitto_lib_cleanup();
  }
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  long count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  void got(const char* topic) {
    const std::string t = topic;
    const auto a = t.find('/'), b = t.find('/', a + 1);
    std::lock_guard lock(mutex_);
    ++counts_[t.substr(a + 1, b - a - 1)];
  }

  mosquitto* m_ = nullptr;
  std::atomic<bool> subscribed_{false};
  mutable std::mutex mutex_;
  std::map<std::string, long> counts_;
};

// The limit of the CPU figure: what eight outputs blinking 100/100 in step
// publish, eight retained topics at QoS 1 every 100 ms, ON and OFF by
// turns, for SECONDS.
int publishFloor(int port, double seconds) {
  mosquitto_lib_init();
  mosquitto* m = mosquitto_new(nullptr, true, nullptr);
  if (m == nullptr || mosquitto_connect(m, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS || mosquitto_loop_start(m) != 0)
    return 1;
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds); ++k) {
    std::this_thread::sleep_until(start + k * 100ms);
    const char* payload = k % 2 == 0 ? "ON" : "OFF";
    for (int n = 1; n <= 8; ++n) {
      const std::string topic = "bench/floor/output/" + std::to_string(n);
      mosquitto_publish(m, nullptr, topic.c_str(), static_cast<int>(std::strlen(payload)), payload, 1, true);
    }
  }
  std::this_thread::sleep_for(500ms);
  mosquitto_disconnect(m);
  mosquitto_loop_stop(m, false);
  mosquitto_destroy(m);
  mosquitto_lib_cleanup();
  return 0;
}

// Outputs 1 to 8 blinking 100/100 by timer for `seconds`; an ON step then
// ends the run.
std::string blinkProgram(int seconds) {
  std::string program;
  for (int n = 1; n <= 8; ++n) program += "0:00:00, BL" + std::to_string(n) + ", 100, 100\n";
  char end[32];
  std::snprintf(end, sizeof end, "%d:%02d:%02d, ON1\n", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return program + end;
}

std::vector<std::string> mqttOptions(const Broker& broker, const std::string& name) {
  return {"--mqtt", broker.url(), "--mqtt-topic", "bench/" + name};
}

// A blinking run of brevant-run in a folder of its own.
struct BlinkRun {
  bench::WorkDir work;
  std::unique_ptr<bench::Child> child;
  BlinkRun(const std::string& program, int seconds, const std::vector<std::string>& extra) {
    bench::writeFile(work / "blink.txt", blinkProgram(seconds));
    std::vector<std::string> argv{program, "--by-timer"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back((work / "blink.txt").string());
    child = std::make_unique<bench::Child>(bench::Spawn{argv, bench::ourEnvironment(work.path(), "", 1000), work.path(),
                                                        work / "out.txt", work / "err.txt"});
  }
  void waitRunning() {
    for (int i = 0; i < 500 && bench::readFile(work / "out.txt").find("Running") == std::string::npos; ++i) {
      if (!child->alive()) bench::cannot("brevant-run ended: " + bench::readFile(work / "err.txt"));
      std::this_thread::sleep_for(10ms);
    }
  }
  void stop() {
    child->signal(SIGTERM);
    if (!child->waitFor(10s)) bench::cannot("brevant-run did not stop");
  }
};

void latenessFigures(const std::string& program, const Broker& broker) {
  const int seconds = static_cast<int>(bench::seconds("LORIMET_BENCH_MQTT_LATENESS_SECONDS", 60));
  const int pairs = static_cast<int>(bench::seconds("LORIMET_BENCH_MQTT_LATENESS_RUNS", 2));
  if (seconds < 2 || pairs < 1) bench::cannot("LORIMET_BENCH_MQTT_LATENESS_SECONDS must be 2 or more, _RUNS 1 or more");
  std::vector<double> on, off;
  for (int i = 0; i < pairs * 2; ++i) {
    // off on, on off, ...: neither always comes first.
    const bool mqtt = (i % 2 == 0) == (i / 2 % 2 == 1);
    const auto r =
        bench::lateness::runOnce(program, seconds, mqtt ? mqttOptions(broker, "lateness") : std::vector<std::string>{});
    auto& into = mqtt ? on : off;
    into.insert(into.end(), r.ours.begin(), r.ours.end());
  }
  const std::string n = std::to_string(pairs * seconds);
  bench::printRatioFigure("step lateness p50, MQTT on/off (" + n + " ticks)", bench::percentile(on, 50),
                          bench::percentile(off, 50), "us", 1, 1.1);
  bench::printRatioFigure("step lateness p99, MQTT on/off", bench::percentile(on, 99), bench::percentile(off, 99), "us",
                          1, 1.1);
}

void cpuFigure(const std::string& self, const std::string& program, const Broker& broker, const Subscriber& sub) {
  const double seconds = bench::seconds("LORIMET_BENCH_MQTT_CPU_SECONDS", 20);
  if (seconds < 2) bench::cannot("LORIMET_BENCH_MQTT_CPU_SECONDS must be 2 or more");
  // Long enough to outlast the window, ended by us.
  const int runSeconds = static_cast<int>(seconds) + 30;
  BlinkRun with(program, runSeconds, mqttOptions(broker, "cpu")), without(program, runSeconds, {});
  with.waitRunning();
  without.waitRunning();
  std::this_thread::sleep_for(2s);  // past the start-up and the first retained burst
  bench::WorkDir floorWork;
  bench::Child floor(
      {{self, "--publish", std::to_string(broker.port()), bench::fixed(seconds + 2, 1)}, {}, floorWork.path()});
  std::this_thread::sleep_for(1s);
  const double w0 = bench::processCpuNanos(with.child->pid()), o0 = bench::processCpuNanos(without.child->pid()),
               f0 = bench::processCpuNanos(floor.pid());
  const long m0 = sub.count("cpu"), fm0 = sub.count("floor");
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double w1 = bench::processCpuNanos(with.child->pid()), o1 = bench::processCpuNanos(without.child->pid()),
               f1 = bench::processCpuNanos(floor.pid());
  const long m1 = sub.count("cpu"), fm1 = sub.count("floor");
  with.stop();
  without.stop();
  floor.waitFor(10s);
  const long messages = m1 - m0, floorMessages = fm1 - fm0;
  if (messages <= 0 || floorMessages <= 0) bench::cannot("no messages reached the subscriber");
  const double ours = (w1 - w0 - (o1 - o0)) / 1e3 / static_cast<double>(messages);
  const double bare = (f1 - f0) / 1e3 / static_cast<double>(floorMessages);
  bench::printRatioFigure("CPU per published message (8 x 100/100)", ours, bare, "us", 1, 2.0);
  bench::printInfoFigure("  messages per second", bench::fixed(static_cast<double>(messages) / seconds, 1) + " /s",
                         bench::fixed(static_cast<double>(floorMessages) / seconds, 1) + " /s",
                         bench::fixed(static_cast<double>(messages) / static_cast<double>(floorMessages), 2) + "x");
  bench::printInfoFigure("  CPU with MQTT, without", bench::fixed((w1 - w0) / 1e6 / seconds, 3) + " ms/s",
                         bench::fixed((o1 - o0) / 1e6 / seconds, 3) + " ms/s",
                         bench::fixed((w1 - w0) / (o1 - o0), 2) + "x");
}

// Least-squares slope of (t, v).
double slope(const std::vector<double>& t, const std::vector<double>& v) {
  const double n = static_cast<double>(t.size());
  double st = 0, sv = 0, stt = 0, stv = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sv += v[i];
    stt += t[i] * t[i];
    stv += t[i] * v[i];
  }
  return (n * stv - st * sv) / (n * stt - st * st);
}

void memoryFigures(const std::string& program, const Broker& broker, const Subscriber& sub) {
  const int seconds = static_cast<int>(bench::seconds("LORIMET_BENCH_MQTT_MEMORY_SECONDS", 30));
  if (seconds < 10) bench::cannot("LORIMET_BENCH_MQTT_MEMORY_SECONDS must be 10 or more");
  BlinkRun run(program, seconds + 5, mqttOptions(broker, "memory"));
  run.waitRunning();
  const auto start = std::chrono::steady_clock::now();
  std::vector<double> t, kib;
  for (int i = 1; i <= seconds; ++i) {
    std::this_thread::sleep_until(start + std::chrono::seconds(i));
    const long k = bench::residentKiB(run.child->pid());
    if (k < 0) bench::cannot("brevant-run ended early: " + bench::readFile(run.work / "err.txt"));
    t.push_back(i);
    kib.push_back(static_cast<double>(k));
  }
  const long messages = sub.count("memory");
  run.stop();
  // The first tenth is the start-up's: arenas and buffers settling.
  const std::size_t skip = t.size() / 10;
  const std::vector<double> lt(t.begin() + static_cast<long>(skip), t.end()),
      lk(kib.begin() + static_cast<long>(skip), kib.end());
  const double perMinute = slope(lt, lk) * 60;
  const double max = *std::max_element(kib.begin(), kib.end());
  const std::string span = seconds >= 120 ? std::to_string(seconds / 60) + " min" : std::to_string(seconds) + " s";
  bench::printInfoFigure("resident memory with MQTT, start and end", bench::fixed(kib.front() / 1024, 2) + " MiB",
                         bench::fixed(kib.back() / 1024, 2) + " MiB", bench::fixed(kib.back() / kib.front(), 2) + "x");
  bench::printInfoFigure("  the most, over " + span, bench::fixed(max / 1024, 2) + " MiB",
                         std::to_string(messages) + " msgs", "-");
  // Flat: less than a message's worth of bytes kept per second would show.
  bench::printFigure("  resident memory slope, " + span + " (8 x 100/100)", bench::fixed(perMinute, 1) + " KiB/min",
                     "-", "-", "at most 4 KiB/min", perMinute <= 4.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--publish") return publishFloor(std::atoi(argv[2]), std::atof(argv[3]));
  const bool memoryOnly = argc == 4 && std::string(argv[1]) == "--memory";
  if (argc != 3 && !memoryOnly) bench::cannot("usage: mqtt_bench [--memory] BREVANT_RUN MOSQUITTO");
  const std::string program = argv[argc - 2];
  Broker broker(argv[argc - 1]);
  Subscriber sub(broker.port());
  if (!memoryOnly) {
    latenessFigures(program, broker);
    cpuFigure(argv[0], program, broker, sub);
  }
  memoryFigures(program, broker, sub);
  return 0;
}
