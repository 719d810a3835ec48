// Fuzz target of the image importers of `vexa build`: any bytes as a picture file (PNG, BMP,
// JPEG, GIF) to a DIB at the depth the first byte picks, and as an animated GIF to the frames of
// an animation item and to its stored images. Whatever the bytes, reading must end in a picture or a
// message, never a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gif_animation.h"
#include "tools/gif_reader.h"
#include "tools/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1 || size > 512 * 1024) return 0;
    static const std::string path = "/tmp/vexa-fuzz-image-" + std::to_string(::getpid());
    static const int kBits[8] = {0, 1, 4, 8, 24, 32, 0, 8};
    const int bits = kBits[data[0] & 7];
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    std::string error;
    vexa::tools::Bytes dib;
    bool hastransparent = false;
    std::uint32_t transparent = 0;
    const bool keyed = (data[0] & 8) != 0;
    if (vexa::tools::LoadPictureFile(path, bits, &dib, &error, keyed ? &hastransparent : nullptr,
                                     keyed ? &transparent : nullptr)) {
        if (dib.size() < 40) __builtin_trap();  // a picture is at least its header
    } else if (error.empty()) {
        __builtin_trap();  // every failure says why
    }
    std::vector<vexa::tools::AnimationFrame> frames;
    int width = 0, height = 0;
    error.clear();
    if (vexa::tools::GifToAnimationFrames(path, bits, &frames, &width, &height, &error)) {
        for (const vexa::tools::AnimationFrame &frame : frames)
            if (frame.dib.size() < 40) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    vexa::tools::GifFile gif;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (vexa::tools::ReadGif(bytes, &gif, &error))
        for (const vexa::tools::GifImage &image : gif.images)
            if (image.indices.size() != (std::size_t)image.width * image.height) __builtin_trap();
    return 0;
}
