#pragma once
// Unicode simple case folding, for words of the locale that people type in
// any case: "μ.μ." and "Μ.Μ.", "öö" and "ÖÖ". Text is UTF-8.

#include <cstddef>
#include <string_view>

namespace brevant::case_fold {

// The folded form of one code point; most fold to themselves.
char32_t simple(char32_t c);

// The folded code point of the character that starts at s[i], and its
// length in `bytes`. A byte that starts no valid UTF-8 sequence stands for
// itself alone, as a value no code point has.
char32_t foldedAt(std::string_view s, std::size_t i, std::size_t& bytes);

}  // namespace brevant::case_fold
