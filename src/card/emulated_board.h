#pragma once
// The emulated board: K8055 boards that live in this process, chosen by
// the environment, so the whole program runs without the hardware.
//
//   BREVANT_EMULATED_CARDS    card addresses in enumeration order, "0" or
//                             "1,3"; "N:busy" is a board another program
//                             holds open.
//   BREVANT_EMULATED_TRACE    file; one line per report received or
//                             delivered: MICROS ADDR OUT|IN B0 .. B8
//   BREVANT_EMULATED_CONTROL  file of commands, re-applied whenever it
//                             changes: inputs D A1 A2 C1 C2 | loopback |
//                             unplug | plug | absent; while the last of
//                             unplug, absent and plug is not plug, no board
//                             is listed (absent: from the start)

#include <memory>
#include <string>

#include "card/hid_transport.h"

namespace tamsel {

struct EmulatorConfig {
  std::string cards;    // as BREVANT_EMULATED_CARDS
  std::string trace;    // empty: no trace
  std::string control;  // empty: no control file
};

std::unique_ptr<HidTransport> makeEmulatedTransport(const EmulatorConfig& config);

}  // namespace tamsel
