#pragma once
// A few locales' forms for the fuzzers, picked by the input's first byte.

#include <cstddef>
#include <cstdint>

#include "sequence/time_field.h"

namespace fuzz {

inline const brevant::LocaleForms& pickLocale(const std::uint8_t*& data, std::size_t& size) {
  using Order = brevant::LocaleForms::DateOrder;
  static const brevant::LocaleForms kLocales[] = {
      {"AM", "PM", Order::MDY, '/'},
      {"am", "pm", Order::DMY, '/'},
      {"AM", "PM", Order::DMY, '.'},
      {"de.", "du.", Order::YMD, '.'},
      {"\uC624\uC804", "\uC624\uD6C4", Order::YMD, '.'},
      {"a", "am", Order::YMD, '-'},  // one designator the start of the other
  };
  constexpr std::size_t kCount = sizeof kLocales / sizeof kLocales[0];
  if (size == 0) return kLocales[0];
  const brevant::LocaleForms& forms = kLocales[data[0] % kCount];
  ++data;
  --size;
  return forms;
}

// Stops the run where a property does not hold; libFuzzer keeps the input.
inline void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace fuzz
