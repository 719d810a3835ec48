// The platform's services for the tools, behind the public header.
#include "platform/audio/mixer.h"
#include "platform/gdi/blit_batch.h"
#include "platform/password/password_store.h"
#include "platform/png_writer.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace vexa::platform {

// Hands the tools' requests on to the audio, PNG, screen and password code. The file writers and
// password calls pass the error string through and return what the callee returns. WatchSound
// stores the notice before it asks the mixer about sound, so that the notice is in place by the
// time NoteNoSound runs.
bool WatchSound(std::function<void(const std::string &)> notice) {
    audio::SetNoSoundNotice(std::move(notice));
    if (audio::TheMixer().Available()) return true;
    audio::NoteNoSound();
    return false;
}

std::string SoundUnavailable() {
    return audio::TheMixer().Available() ? std::string() : audio::TheMixer().Unavailable();
}

bool EncodePixelsPng(const std::uint32_t *pixels, int width, int height, std::vector<std::uint8_t> *png) {
    return EncodePng(pixels, width, height, png);
}

bool WritePixelsPng(const std::string &path, const std::uint32_t *pixels, int width, int height, std::string *error) {
    return WritePng(path, pixels, width, height, error);
}

bool WriteBytesFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string *error) {
    return WriteFileBytes(path, bytes, error);
}

bool WriteScreenPng(const std::string &path, std::string *error) {
    // The batched GDI drawing is flushed before the pixels are read; in the other order the
    // picture could lack the latest drawing.
    FlushGdiBatch();
    const Screen &screen = TheScreen();
    return WritePng(path, screen.Pixels(), screen.Width(), screen.Height(), error);
}

bool SetScreenSaverPassword(const char *password, std::size_t length, std::string *error) {
    return password::SetPassword(password, length, error);
}

bool ClearScreenSaverPassword(std::string *error) { return password::ClearPassword(error); }

}  // namespace vexa::platform
