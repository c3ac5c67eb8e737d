#pragma once
// A file named "-": standard input, read to its end.

#include <cstddef>
#include <string>

namespace brevant::tools {

// All of standard input, in binary; false with the reason when it could
// not be read or held more than `limit` bytes.
bool readStandardInput(std::string& bytes, std::size_t limit, std::string& why);

}  // namespace brevant::tools
