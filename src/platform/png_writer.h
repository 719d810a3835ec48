// Writing the screen (or any 0x00RRGGBB pixels) to a PNG file.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::platform {

bool WritePng(const std::string &path, const std::uint32_t *pixels, int width, int height, std::string *error);

}  // namespace vexa::platform
