#pragma once
// The start-up shared by the window and brevant-run: the single-instance
// lock, the card probe and the card's start-up reports.

#include <optional>
#include <string>

namespace brevant {

inline constexpr const char* kFatalCaption = "Fatal Error";
inline constexpr const char* kOtherInstanceText =
    "You can only run one instance of this program at a time!";
inline constexpr const char* kNoCardText = "Unable to locate a K8055 card on your system!";

enum class StartOutcome { Ready, OtherInstance, NoCard };

struct StartResult {
  StartOutcome outcome = StartOutcome::NoCard;
  int address = -1;  // the card found, when Ready
  // When a board was found but could not be opened: what to tell the user
  // beside the no-card message.
  std::string openFailure;
};

// Takes the instance lock, then probes addresses 0 to 3 and keeps the first
// board's handle in tamsel::_card.
StartResult startUp();

// The card part of the window's start: record prepared, one read, the
// reports with codes 1, 2 and 5 (every output off). No lock: nothing else
// runs yet.
void initCard(int address);

}  // namespace brevant
