// The user's settings file and private files beside it.
#pragma once

#include <string>

namespace vexa::platform {

// $XDG_CONFIG_HOME/vexa/settings.reg, or ~/.config/vexa/settings.reg.
std::string SettingsFilePath();
// Creates the folder and its parents, new ones with mode 0700.
void EnsurePrivateFolder(const std::string &folder);
// Replaces `path` atomically with `contents`, mode 0600.
bool WritePrivateFile(const std::string &path, const std::string &contents);

}  // namespace vexa::platform
