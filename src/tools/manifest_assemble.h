// A read manifest turned into the bytes of a saver file (without the runtime part).
#pragma once

#include <string>
#include <vector>

#include "tools/manifest.h"

namespace vexa::tools {

// The runtime part followed by the saver file (the end record checks the runtime part);
// false with "FILE:LINE: error: ..." naming the item's line in *error.
bool AssembleSaverFile(const Manifest &manifest, const std::vector<unsigned char> &runtime,
                       std::vector<unsigned char> *out, std::string *error);

// A WAV file as the 16-byte PCM format record followed by the samples; false when it is not
// PCM or is malformed.
bool WavToSoundData(const std::vector<unsigned char> &wav, std::vector<unsigned char> *out, std::string *error);

}  // namespace vexa::tools
