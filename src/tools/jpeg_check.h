// A check of a JPEG file's Huffman tables before the decoder builds them: a table that declares
// more than 256 codes would be written past the decoder's tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

// True when `file` is not a JPEG, or when every Huffman table it defines declares at most 256
// codes whose symbols lie within its segment; false with the reason otherwise.
bool JpegTablesSound(const std::vector<std::uint8_t> &file, std::string *why);

}  // namespace vexa::tools
