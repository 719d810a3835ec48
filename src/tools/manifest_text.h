// Texts between the manifest (UTF-8) and the saver file (code page 1252).
#pragma once

#include <string>

namespace vexa::tools {

// False when a character has no place in code page 1252 (*bad receives it, as UTF-8).
bool Utf8ToCp1252(const std::string &utf8, std::string *out, std::string *bad);
std::string Cp1252ToUtf8(const std::string &text);

// A text escaped for a JSON or TOML basic string (without the quotes).
std::string Escaped(const std::string &utf8);

}  // namespace vexa::tools
