// Texts of the tools: code page 1252 in the saver file, UTF-8 in every file and output of
// ours (manifests, JSON, traces), and the escaping of JSON and TOML strings.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::tools {

// False when the text is not UTF-8 or a character has no place in code page 1252; *bad then
// names the character ("'✓' (U+2713)") or the fault.
bool Utf8ToCp1252(const std::string &utf8, std::string *out, std::string *bad);
std::string Cp1252ToUtf8(const std::string &text);

// A UTF-8 text escaped for a JSON or TOML basic string (without the quotes).
std::string Escaped(const std::string &utf8);
// A UTF-8 text as a quoted JSON or TOML string.
std::string Quoted(const std::string &utf8);
// A code page 1252 text as a quoted JSON string.
std::string JsonText(const std::string &cp1252);

// The characters of a four-byte tag or name key (code page 1252), up to its first zero byte.
std::string KeyText(std::uint32_t key);

}  // namespace vexa::tools
