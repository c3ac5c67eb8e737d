#pragma once
// brevant-run --list: the boards this machine has at the addresses 0 to 3,
// and for each whether this user may open it and which copy of ours drives
// it, so a user learns why the window found no board.

#include <string>
#include <vector>

namespace brevant::tools {

struct ListedBoard {
  int address = 0;
  std::string path;  // the node, the Windows device path, or emulated:N
  bool mayOpen = false;
  std::string refusal;  // why not, when !mayOpen (with the udev hint where it helps)
  std::string driver;   // the copy of ours that drives it; empty: none
};

struct BoardList {
  std::vector<ListedBoard> boards;  // by address, then in the platform's order
  bool emulated = false;            // BREVANT_EMULATED_CARDS stands in for the machine's boards
  bool enumerationFailed = false;
  // An interface whose identity could not be read: the search for a board
  // ends there, so the boards after it are never opened.
  bool unidentified = false;
};

// Probes without holding anything: a board another copy drives is not
// opened, any other one is opened under its card lock and closed again.
BoardList listBoards();

// One line per board, then what the user can do about a board not opened.
std::vector<std::string> boardListLines(const BoardList& list);

}  // namespace brevant::tools
