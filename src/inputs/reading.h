#pragma once
// One reading of the board's inputs, in the order every part of the
// program passes it on: digital-input byte, counter 1, counter 2, analog 1,
// analog 2.

#include <array>
#include <cstddef>
#include <cstdint>

#include "card/board.h"
#include "card/card.h"

namespace brevant {

struct InputReading {
  std::int32_t digs = 0;
  std::int32_t ctr1 = 0;
  std::int32_t ctr2 = 0;
  std::int32_t ana1 = 0;
  std::int32_t ana2 = 0;
  friend bool operator==(const InputReading&, const InputReading&) = default;
};

inline bool inputOn(std::int32_t digs, std::size_t input0) { return ((digs >> tamsel::kInputBits[input0]) & 1) != 0; }

// The last reading as the card record holds it; the caller holds mutCard
// where other threads may touch the record.
inline InputReading readingOfCard(const tamsel::Card& card) {
  const auto& c = card._card;
  return {c.digIns, c.ctr1, c.ctr2, c.anaIn1, c.anaIn2};
}

}  // namespace brevant
