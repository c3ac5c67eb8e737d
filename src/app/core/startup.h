#pragma once
// The start-up shared by the window and brevant-run: the single-instance
// lock, the card probe and the card's start-up reports.

#include <optional>
#include <string>

#include "card/card.h"

namespace brevant {

inline constexpr const char* kFatalCaption = "Fatal Error";
inline constexpr const char* kOtherInstanceText = "You can only run one instance of this program at a time!";
inline constexpr const char* kNoCardText = "Unable to locate a K8055 card on your system!";

enum class StartOutcome { Ready, OtherInstance, NoCard };

struct StartResult {
  StartOutcome outcome = StartOutcome::NoCard;
  int address = -1;                    // the card found, when Ready
  tamsel::HidDevice* board = nullptr;  // its opened board, kept for the whole run
  // When a board was found but could not be opened, or the board asked
  // for is driven by another copy: what to tell the user beside the message.
  std::string openFailure;
};

// Without `card`: takes the instance lock, then probes addresses 0 to 3 and
// keeps the first board's handle in the result, skipping a board that
// another copy drives. With it: only that address, beside other copies, and
// OtherInstance while another copy drives it. Either way the board's card
// lock is held until the process ends.
StartResult startUp(std::optional<int> card = std::nullopt);

// The card part of the window's start: record prepared, one read, the
// two debounce reports and one set-outputs report (every output off). No
// lock: nothing else runs yet.
void initCard(tamsel::Card& card);

// The first aid after a crash: every output of the opened board off with
// one set-outputs report, the record as initCard leaves it. False when the
// board did not take it.
bool switchAllOff(tamsel::Card& card);

}  // namespace brevant
