#pragma once
// Facts of the K8055 board that every part of the program shares: how it
// is told apart on the bus and where its inputs sit in the input report.

#include <array>
#include <cstdint>

namespace tamsel {

inline constexpr std::uint16_t kVendorId = 0x10CF;
// The product number carries the card address (0 to 3, set by jumpers).
inline constexpr std::uint16_t productId(int address) { return static_cast<std::uint16_t>(0x5500 + address); }

// The bit of the digital-input byte that carries input 1..5.
inline constexpr std::array<int, 5> kInputBits{4, 5, 0, 6, 7};

}  // namespace tamsel
