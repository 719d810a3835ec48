// Animated GIFs to animation frames: stored images kept as they are where the block's flags
// can say what the GIF does, composed frames where they cannot.
#include "tools/gif_animation.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/gif_reader.h"
#include "tools/image_codec.h"
#include "tools/regular_file.h"

namespace vexa::tools {
namespace {

// GIF delays of 0 and 1 hundredths are shown as 100 ms by the common viewers, and so here.
int DelayMs(int hundredths) { return hundredths <= 1 ? 100 : hundredths * 10; }

std::vector<std::uint8_t> IndexedDib(const GifImage &image) {
    std::uint32_t stride = ((std::uint32_t)image.width + 3) & ~3u;
    std::vector<std::uint8_t> dib(40 + 1024 + (std::size_t)stride * image.height, 0);
    std::int32_t header[10] = {40, image.width, image.height, 0,  0, (std::int32_t)(stride * image.height),
                               0,  0,           256,          256};
    std::memcpy(dib.data(), header, sizeof(header));
    std::uint16_t planes = 1, bits = 8;
    std::memcpy(dib.data() + 12, &planes, 2);
    std::memcpy(dib.data() + 14, &bits, 2);
    for (int i = 0; i < image.colours && i < 256; i++) {
        dib[40 + i * 4] = image.palette[i * 3 + 2];
        dib[40 + i * 4 + 1] = image.palette[i * 3 + 1];
        dib[40 + i * 4 + 2] = image.palette[i * 3];
    }
    std::uint8_t *px = dib.data() + 40 + 1024;
    for (int y = 0; y < image.height; y++)
        std::memcpy(px + (std::size_t)(image.height - 1 - y) * stride,
                    image.indices.data() + (std::size_t)y * image.width, (std::size_t)image.width);
    return dib;
}

// Full-size frames as viewers compose them: each image over the canvas the previous one left
// (disposal 2 clears its rectangle, 3 brings back the canvas from before it).
bool Composed(const GifFile &gif, int bits, std::vector<AnimationFrame> *frames, std::string *error) {
    std::size_t pixels = (std::size_t)gif.width * gif.height;
    std::vector<std::uint8_t> canvas(pixels * 4, 0), before;
    for (const GifImage &image : gif.images) {
        before = canvas;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                int cx = image.x + x, cy = image.y + y;
                if (cx >= gif.width || cy >= gif.height) continue;
                int index = image.indices[(std::size_t)y * image.width + x];
                if (index == image.transparent || index >= image.colours) continue;
                std::uint8_t *p = &canvas[((std::size_t)cy * gif.width + cx) * 4];
                p[0] = image.palette[index * 3], p[1] = image.palette[index * 3 + 1],
                p[2] = image.palette[index * 3 + 2];
                p[3] = 255;
            }
        Rgba frame;
        frame.width = gif.width;
        frame.height = gif.height;
        frame.pixels = canvas;
        AnimationFrame f;
        if (!RgbaToDib(frame, bits, &f.dib, error, &f.transparent, &f.key)) return false;
        f.delay = DelayMs(image.delay);
        // A composed frame shows the whole canvas: where it is clear the screen shows, so the
        // frame before it must go first.
        f.restore = f.transparent;
        frames->push_back(std::move(f));
        if (image.disposal == 3) {
            canvas = before;
        } else if (image.disposal == 2) {
            for (int y = image.y; y < image.y + image.height && y < gif.height; y++)
                for (int x = image.x; x < image.x + image.width && x < gif.width; x++)
                    std::memset(&canvas[((std::size_t)y * gif.width + x) * 4], 0, 4);
        }
    }
    return true;
}

}  // namespace

bool GifToAnimationFrames(const std::string &path, int bits, std::vector<AnimationFrame> *frames, int *width,
                          int *height, std::string *error) {
    std::vector<std::uint8_t> file;
    if (std::string why; !ReadRegularFile(path, &file, &why)) {
        *error = "cannot read " + path + ": " + why;
        return false;
    }
    GifFile gif;
    if (!ReadGif(file, &gif, error)) {
        *error = path + ": " + *error;
        return false;
    }
    *width = gif.width;
    *height = gif.height;
    bool previous = false;
    for (const GifImage &image : gif.images) previous |= image.disposal == 3;
    if (previous || (bits != 0 && bits != 8)) return Composed(gif, bits, frames, error);
    std::size_t n = gif.images.size();
    for (std::size_t i = 0; i < n; i++) {
        const GifImage &image = gif.images[i];
        AnimationFrame f;
        f.dib = IndexedDib(image);
        f.x = image.x;
        f.y = image.y;
        f.delay = DelayMs(image.delay);
        f.transparent = image.transparent >= 0;
        f.key = f.transparent ? (std::uint32_t)image.transparent : 0;
        // The disposal of the image before (the last one, for the first: the animation loops).
        f.restore = gif.images[(i + n - 1) % n].disposal == 2;
        frames->push_back(std::move(f));
    }
    return true;
}

}  // namespace vexa::tools
