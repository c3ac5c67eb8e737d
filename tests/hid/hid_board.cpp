// A K8055 board under umockdev, for the real hidapi path end to end.
//
//   hid-board DIR [ADDR[,ADDR...]]
//
// Makes a test bed with one board per address (hidraw0, hidraw1, ... in that
// order), writes DIR/env (UMOCKDEV_DIR=...) once the boards are there, and
// runs until SIGTERM or SIGINT. Programs run under umockdev-wrapper with that
// UMOCKDEV_DIR find the boards through hidapi as real ones.
//
//   DIR/trace    every report received, as the emulated board writes it:
//                MICROS ADDR OUT B0 .. B8
//   DIR/control  commands, one a line, appended; each is done once:
//                inputs D A1 A2 C1 C2 [D A1 A2 C1 C2]
//                        what every board sends from now on; with a second
//                        set, every send is two reports back to back, the
//                        second one newest
//                unplug  the oldest board still plugged goes away
//                plug A  a new board with address A, under a new node
//   DIR/state    one line per change: "plugged NODE ADDR", "opened NODE"
//                (a program opened it), "unplugged NODE"
//
// While a board has an open client it sends its input report every 10 ms,
// as the board does every few milliseconds.

#include <fcntl.h>
#include <linux/hidraw.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <umockdev.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> stopAsked = false;
void onStopSignal(int) { stopAsked = true; }

// Vendor page, 8 bytes in, 8 bytes out, no report ID.
// clang-format off
const std::uint8_t kDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x08, 0x09, 0x01, 0x81, 0x02, 0x95, 0x08, 0x09, 0x01, 0x91, 0x02, 0xC0,
};
// clang-format on

std::mutex traceMutex;
std::FILE* traceFile = nullptr;
std::string stateFile;

void record(int address, const std::uint8_t* bytes, int size) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string line = std::to_string(micros) + " " + std::to_string(address) + " OUT";
  char hex[4];
  for (int i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    line += hex;
  }
  line += "\n";
  std::lock_guard lock(traceMutex);
  std::fputs(line.c_str(), traceFile);
  std::fflush(traceFile);
}

std::mutex stateMutex;
void state(const std::string& line) {
  std::lock_guard lock(stateMutex);
  std::ofstream(stateFile, std::ios::app) << line << std::endl;
}

struct Board {
  int address = 0;
  std::string node;                   // /dev/hidrawN
  std::vector<std::string> syspaths;  // top-down
  UMockdevIoctlBase* handler = nullptr;
  int fd = -1;  // the test bed's side of the node
  std::atomic<bool> gone = false;
  std::atomic<int> clients = 0;
  bool wasIdle = true;
  std::vector<std::uint8_t> unsent;  // the rest of a report a full queue cut
};

UMockdevTestbed* bed = nullptr;
std::mutex inputsMutex;
std::vector<std::uint8_t> inputReports(8, 0);  // one or two reports of 8 bytes

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* board = static_cast<Board*>(data);
  if (board->gone) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const gulong request = umockdev_ioctl_client_get_request(client);
  GError* error = nullptr;
  if (request == HIDIOCGRDESCSIZE) {
    UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error);
    if (out == nullptr) return FALSE;
    const int size = sizeof kDescriptor;
    std::memcpy(out->data, &size, sizeof size);
  } else if (request == HIDIOCGRDESC) {
    UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error);
    if (out == nullptr) return FALSE;
    auto* d = reinterpret_cast<hidraw_report_descriptor*>(out->data);
    d->size = sizeof kDescriptor;
    std::memcpy(d->value, kDescriptor, sizeof kDescriptor);
  } else if (request == HIDIOCGRAWINFO) {
    UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), &error);
    if (out == nullptr) return FALSE;
    auto* info = reinterpret_cast<hidraw_devinfo*>(out->data);
    info->bustype = 3;  // BUS_USB
    info->vendor = 0x10CF;
    info->product = static_cast<__s16>(0x5500 + board->address);
  } else {
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* board = static_cast<Board*>(data);
  if (board->gone) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  record(board->address, arg->data, arg->data_len);
  umockdev_ioctl_client_complete(client, arg->data_len, 0);
  return TRUE;
}

void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
  auto* board = static_cast<Board*>(data);
  ++board->clients;
  state("opened " + board->node);
}
void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) { --static_cast<Board*>(data)->clients; }

std::vector<std::unique_ptr<Board>> boards;
int nextNode = 0;

std::string add(const char* subsystem, const std::string& name, const std::string& parent,
                std::vector<std::string> attributes, std::vector<std::string> properties) {
  std::vector<gchar*> a, p;
  for (auto& s : attributes) a.push_back(s.data());
  for (auto& s : properties) p.push_back(s.data());
  a.push_back(nullptr);
  p.push_back(nullptr);
  gchar* path = umockdev_testbed_add_devicev(bed, subsystem, name.c_str(), parent.empty() ? nullptr : parent.c_str(),
                                             a.data(), p.data());
  if (path == nullptr) {
    std::fprintf(stderr, "hid-board: cannot add %s\n", name.c_str());
    std::exit(2);
  }
  std::string out = path;
  g_free(path);
  return out;
}

void plug(int address) {
  auto board = std::make_unique<Board>();
  const int n = nextNode++;
  board->address = address;
  const std::string hidraw = "hidraw" + std::to_string(n);
  board->node = "/dev/" + hidraw;
  char pid[8];
  std::snprintf(pid, sizeof pid, "%04x", 0x5500 + address);
  char hidId[40];
  std::snprintf(hidId, sizeof hidId, "0003:000010CF:0000%04X", 0x5500 + address);
  const std::string port = "1-" + std::to_string(n + 1);
  const std::string usb = add("usb", port, "",
                              {"idVendor", "10cf", "idProduct", pid, "busnum", "1", "devnum", std::to_string(n + 2),
                               "bcdDevice", "0100", "manufacturer", "Velleman", "product", "USB K8055"},
                              {"DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", std::to_string(n + 2)});
  const std::string intf = add("usb", port + ":1.0", usb, {"bInterfaceNumber", "00"}, {"DEVTYPE", "usb_interface"});
  char hidName[32];
  std::snprintf(hidName, sizeof hidName, "0003:10CF:%04X.%04X", 0x5500 + address, n + 1);
  const std::string hid = add("hid", hidName, intf, {},
                              {"HID_ID", hidId, "HID_NAME", "Velleman USB K8055", "HID_UNIQ", "", "HID_PHYS",
                               "usb-0000:00:01.0-" + std::to_string(n + 1) + "/input0"});
  umockdev_testbed_set_attribute_binary(bed, hid.c_str(), "report_descriptor", const_cast<guint8*>(kDescriptor),
                                        sizeof kDescriptor);
  const std::string raw = add("hidraw", hidraw, hid, {"dev", "241:" + std::to_string(n)},
                              {"DEVNAME", board->node, "MAJOR", "241", "MINOR", std::to_string(n)});
  // hidapi finds the hid device of a node through its device link.
  gchar* root = umockdev_testbed_get_root_dir(bed);
  const std::string link = std::string(root) + raw + "/device";
  g_free(root);
  if (::symlink("..", link.c_str()) != 0 && errno != EEXIST) {
    std::perror("hid-board: device link");
    std::exit(2);
  }
  board->syspaths = {usb, intf, hid, raw};

  board->handler = umockdev_ioctl_base_new();
  g_signal_connect(board->handler, "handle-ioctl", G_CALLBACK(onIoctl), board.get());
  g_signal_connect(board->handler, "handle-write", G_CALLBACK(onWrite), board.get());
  g_signal_connect(board->handler, "client-connected", G_CALLBACK(onConnected), board.get());
  g_signal_connect(board->handler, "client-vanished", G_CALLBACK(onVanished), board.get());
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(bed, board->node.c_str(), board->handler, &error)) {
    std::fprintf(stderr, "hid-board: attach: %s\n", error != nullptr ? error->message : "?");
    std::exit(2);
  }
  // The node is a pty, a byte stream as the kernel's hidraw queue is: the
  // input reports go in at this end.
  int slave = -1;
  char ptyName[256];
  if (::openpty(&board->fd, &slave, ptyName, nullptr, nullptr) != 0) {
    std::perror("hid-board: openpty");
    std::exit(2);
  }
  ::close(slave);
  {
    gchar* top = umockdev_testbed_get_root_dir(bed);
    const std::string nodePath = std::string(top) + board->node;
    g_free(top);
    if (::symlink(ptyName, nodePath.c_str()) != 0) {
      std::perror("hid-board: node");
      std::exit(2);
    }
  }
  if (board->fd >= 0) {
    termios t{};
    if (::tcgetattr(board->fd, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(board->fd, TCSANOW, &t);
    }
    ::fcntl(board->fd, F_SETFL, ::fcntl(board->fd, F_GETFL) | O_NONBLOCK);
  }
  umockdev_testbed_uevent(bed, raw.c_str(), "add");
  state("plugged " + board->node + " " + std::to_string(address));
  boards.push_back(std::move(board));
}

// Drops the node's line from the test bed's map of nodes to ptys, so that
// the name is not taken for a live node.
void forgetPty(const std::string& node) {
  gchar* root = umockdev_testbed_get_root_dir(bed);
  const std::string map = std::string(root) + "/dev/.ptymap";
  g_free(root);
  std::ifstream in(map);
  if (!in) return;
  std::string line, kept;
  const std::string name = node.substr(std::strlen("/dev/"));
  while (std::getline(in, line)) {
    std::stringstream words(line);
    std::string first;
    words >> first;
    if (first == node || first == name || first == "dev/" + name) continue;
    kept += line + "\n";
  }
  in.close();
  std::ofstream(map, std::ios::trunc) << kept;
}

void unplug() {
  for (auto& b : boards) {
    if (b->gone) continue;
    b->gone = true;
    // As on a real unplug, the open node hangs up: poll sees POLLHUP.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && b->fd >= 0) ::dup2(null, b->fd);
    if (null >= 0) ::close(null);
    umockdev_testbed_uevent(bed, b->syspaths.back().c_str(), "remove");
    for (auto it = b->syspaths.rbegin(); it != b->syspaths.rend(); ++it)
      umockdev_testbed_remove_device(bed, it->c_str());
    umockdev_testbed_detach_ioctl(bed, b->node.c_str(), nullptr);
    forgetPty(b->node);
    state("unplugged " + b->node);
    return;
  }
}

bool parseByte(const std::string& s, long max, long& out) {
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && *end == '\0' && out >= 0 && out <= max;
}

void apply(const std::string& line) {
  std::stringstream words(line);
  std::string cmd;
  words >> cmd;
  if (cmd == "unplug") {
    unplug();
  } else if (cmd == "plug") {
    int address = 0;
    words >> address;
    plug(address);
  } else if (cmd == "inputs") {
    std::vector<std::uint8_t> reports;
    std::string w;
    std::vector<long> v;
    while (words >> w) {
      long x = 0;
      if (!parseByte(w, 65535, x)) return;
      v.push_back(x);
    }
    if (v.size() != 5 && v.size() != 10) return;
    for (std::size_t i = 0; i < v.size(); i += 5) {
      // D, 0, A1, A2, C1 low, C1 high, C2 low, C2 high
      const std::uint8_t r[8] = {static_cast<std::uint8_t>(v[i]),
                                 0,
                                 static_cast<std::uint8_t>(v[i + 1]),
                                 static_cast<std::uint8_t>(v[i + 2]),
                                 static_cast<std::uint8_t>(v[i + 3] & 0xFF),
                                 static_cast<std::uint8_t>(v[i + 3] >> 8),
                                 static_cast<std::uint8_t>(v[i + 4] & 0xFF),
                                 static_cast<std::uint8_t>(v[i + 4] >> 8)};
      reports.insert(reports.end(), r, r + 8);
    }
    std::lock_guard lock(inputsMutex);
    inputReports = reports;
  }
}

void send(Board& b) {
  if (b.gone || b.fd < 0) return;
  if (b.clients == 0) {
    b.wasIdle = true;
    return;
  }
  if (b.wasIdle) {
    // Nothing queued from before this client: it starts on whole reports.
    ::tcflush(b.fd, TCIOFLUSH);
    b.unsent.clear();
    b.wasIdle = false;
  }
  std::vector<std::uint8_t> out = b.unsent;
  if (out.empty()) {
    std::lock_guard lock(inputsMutex);
    out = inputReports;
  }
  // All the reports of one send in one write, so they arrive together.
  const ssize_t n = ::write(b.fd, out.data(), out.size());
  if (n < 0) return;  // the queue is full: the board's reports are lost
  b.unsent.assign(out.begin() + n, out.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hid-board DIR [ADDR[,ADDR...]]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<int> addresses;
  if (argc > 2) {
    std::stringstream list(argv[2]);
    std::string item;
    while (std::getline(list, item, ',')) addresses.push_back(std::stoi(item));
  }
  std::signal(SIGTERM, onStopSignal);
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGPIPE, SIG_IGN);

  traceFile = std::fopen((dir + "/trace").c_str(), "a");
  if (traceFile == nullptr) {
    std::perror("hid-board: trace");
    return 2;
  }
  stateFile = dir + "/state";
  const std::string control = dir + "/control";
  std::ofstream(control, std::ios::app).flush();

  bed = umockdev_testbed_new();
  for (int a : addresses) plug(a);
  gchar* root = umockdev_testbed_get_root_dir(bed);
  {
    std::ofstream env(dir + "/env.part");
    env << "UMOCKDEV_DIR=" << root << "\n";
  }
  g_free(root);
  std::rename((dir + "/env.part").c_str(), (dir + "/env").c_str());

  std::streamoff done = 0;
  while (!stopAsked) {
    std::ifstream in(control);
    in.seekg(done);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // not a whole line yet
      done = in.tellg();
      apply(line);
    }
    for (auto& b : boards) send(*b);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  g_object_unref(bed);
  return 0;
}
