/*
 * Keeps one process-wide transport behind a mutex, made when first asked for.
 */
#include <cstdlib>
#include <mutex>

#include "card/emulated_board.h"
#include "card/hid_transport.h"

namespace tamsel {
namespace {

std::mutex transportMutex;
std::unique_ptr<HidTransport> current;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

HidTransport& transport() {
  std::lock_guard lock(transportMutex);
  if (!current) {
    // Being set is enough, even to an empty value.
    if (std::getenv("BREVANT_EMULATED_CARDS") != nullptr) {
      current = makeEmulatedTransport(
          {env("BREVANT_EMULATED_CARDS"), env("BREVANT_EMULATED_TRACE"), env("BREVANT_EMULATED_CONTROL")});
    } else {
      current = makeHidapiTransport();
    }
  }
  return *current;
}

void setTransport(std::unique_ptr<HidTransport> t) {
  std::lock_guard lock(transportMutex);
  // Destroys the previous transport, so references transport() gave out earlier must no longer be
  // used.
  current = std::move(t);
}

}  // namespace tamsel
