/*
 * Turns a rectangle of true-colour pixels into palette indices for a GIF image. QuantiseForGif
 * sizes the image and tries Exact, which collects the distinct colours in a ColourSet and gives up
 * when they exceed the table. Only then does Quantise hand the pixels to libimagequant for an
 * approximate palette. Both paths ignore the top byte of a pixel and map the key colour to a
 * transparent index. No state is shared between calls except the looked-up OpenMP function
 * pointer.
 */
#include "tools/gif_quantise.h"

#include <algorithm>
#include <array>
#include <dlfcn.h>
#include <libimagequant.h>
#include <memory>
#include <vector>


namespace vexa::tools {
namespace {

// The distinct colours of a rectangle, up to a limit: an open-addressed table of 1024 slots.
class ColourSet {
public:
    // False once more than `limit` colours were seen.
    bool Add(std::uint32_t colour, std::size_t limit) {
        std::uint32_t slot = Hash(colour);
        // The separate used_ flags are needed because black is 0, the same value an empty slot
        // holds. With at most 256 of 1024 slots filled, the probe always meets a free one.
        while (used_[slot]) {
            if (colours_[slot] == colour) return true;
            slot = (slot + 1) & (kSlots - 1);
        }
        // Tested after the search, so a colour already in a full set is still accepted.
        if (list_.size() == limit) return false;
        used_[slot] = true;
        colours_[slot] = colour;
        list_.push_back(colour);
        return true;
    }
    // Palette order: colours sorted, so the same picture always gets the same table.
    void Sort() {
        std::sort(list_.begin(), list_.end());
        for (std::size_t i = 0; i < list_.size(); ++i) {
            std::uint32_t slot = Hash(list_[i]);
            while (colours_[slot] != list_[i]) slot = (slot + 1) & (kSlots - 1);
            // Callers' limits keep the list to 256 entries, so the position fits a byte.
            index_[slot] = static_cast<std::uint8_t>(i);
        }
    }
    // Valid only after Sort and for a colour that was added: the probe has no stop for a missing
    // one.
    std::uint8_t IndexOf(std::uint32_t colour) const {
        std::uint32_t slot = Hash(colour);
        while (colours_[slot] != colour) slot = (slot + 1) & (kSlots - 1);
        return index_[slot];
    }
    const std::vector<std::uint32_t> &List() const { return list_; }

private:
    static constexpr std::uint32_t kSlots = 1024;
    // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023; colour 1 lands
    // in slot 632.
    static std::uint32_t Hash(std::uint32_t c) { return (c * 2654435761u) >> 22; }
    std::array<std::uint32_t, kSlots> colours_{};
    std::array<bool, kSlots> used_{};
    std::array<std::uint8_t, kSlots> index_{};
    std::vector<std::uint32_t> list_;
};

// libimagequant parallelises within an image through the OpenMP runtime it links; a render
// already encodes frames on several threads, so each quantisation keeps to its caller's thread
// (which also keeps the result independent of the machine).
void OneThreadForOpenMp() {
    using SetThreads = void (*)(int);
    // Looked up once, and null if no OpenMP runtime is loaded. The setting applies to the calling
    // thread, so it is made again before each quantisation.
    static const auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set) set(1);
}

struct LiqDeleter {
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};

// Makes one pass to gather colours and a second to write indices. The image's palette and pixels
// are not touched until the colours are known to fit, so a false return leaves them ready for
// Quantise.
bool Exact(const std::uint32_t *pixels, std::size_t stride, const std::uint32_t *key, GifImage *image) {
    const int w = image->width, h = image->height;
    ColourSet set;
    // A key reserves index 255, leaving 0 to 254 for colours, even if no pixel turns out to have
    // it.
    const std::size_t limit = key ? 255 : 256;
    bool keyed = false;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t *row = pixels + static_cast<std::size_t>(y) * stride;
        // No masked pixel can equal this value, so the first of each row is always examined; after
        // that, runs of one colour skip the hash lookup.
        std::uint32_t last = ~0u;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = row[x] & 0xFFFFFF;
            if (c == last) continue;
            last = c;
            if (key && c == *key) {
                keyed = true;
                continue;
            }
            if (!set.Add(c, limit)) return false;
        }
    }
    set.Sort();
    const auto &list = set.List();
    // The key takes the last entry of a full table, as the animation writer always did.
    const std::size_t entries = keyed ? 256 : std::max<std::size_t>(1, list.size());
    // Ten colours plus key pixels give 256 entries: 0 to 9 are used, 10 to 254 stay black, and 255
    // is the transparent one.
    image->palette.assign(entries * 3, 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        image->palette[i * 3] = static_cast<std::uint8_t>(list[i] >> 16);
        image->palette[i * 3 + 1] = static_cast<std::uint8_t>(list[i] >> 8);
        image->palette[i * 3 + 2] = static_cast<std::uint8_t>(list[i]);
    }
    image->transparent = keyed ? 255 : -1;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t *row = pixels + static_cast<std::size_t>(y) * stride;
        std::uint8_t *out = image->pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = row[x] & 0xFFFFFF;
            out[x] = key && c == *key ? 255 : set.IndexOf(c);
        }
    }
    return true;
}

bool Quantise(const std::uint32_t *pixels, std::size_t stride, const std::uint32_t *key, GifImage *image,
              std::string *error) {
    const int w = image->width, h = image->height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t *row = pixels + static_cast<std::size_t>(y) * stride;
        std::uint8_t *out = rgba.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            const std::uint32_t c = row[x] & 0xFFFFFF;
            out[0] = static_cast<std::uint8_t>(c >> 16);
            out[1] = static_cast<std::uint8_t>(c >> 8);
            out[2] = static_cast<std::uint8_t>(c);
            // The key becomes fully clear here so that it can be recognised by its alpha in the
            // finished palette.
            out[3] = key && c == *key ? 0 : 255;
        }
    }
    OneThreadForOpenMp();
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr) {
        *error = "out of memory reducing a frame's colours";
        return false;
    }
    liq_set_max_colors(attr.get(), 256);
    liq_set_speed(attr.get(), 8);
    // The library reads from rgba without copying it, so the buffer must outlive this image; being
    // declared earlier, it is destroyed later.
    std::unique_ptr<liq_image, LiqDeleter> input(liq_image_create_rgba(attr.get(), rgba.data(), w, h, 0));
    liq_result *raw = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK) {
        *error = "cannot reduce a frame's colours";
        return false;
    }
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), 1.0f);
    if (liq_write_remapped_image(result.get(), input.get(), image->pixels.data(), image->pixels.size()) != LIQ_OK) {
        *error = "cannot reduce a frame's colours";
        return false;
    }
    // Fetched after remapping, since that step can still adjust the palette's colours.
    const liq_palette *palette = liq_get_palette(result.get());
    const unsigned count = std::max(1u, palette->count);
    image->palette.assign(count * 3, 0);
    image->transparent = -1;
    for (unsigned i = 0; i < palette->count; ++i) {
        image->palette[i * 3] = palette->entries[i].r;
        image->palette[i * 3 + 1] = palette->entries[i].g;
        image->palette[i * 3 + 2] = palette->entries[i].b;
        // A GIF image has one transparent index, so the first fully clear entry is taken; without
        // one it stays -1.
        if (key && image->transparent < 0 && palette->entries[i].a == 0) image->transparent = static_cast<int>(i);
    }
    return true;
}

}  // namespace

bool QuantiseForGif(const std::uint32_t *pixels, std::size_t stride, int width, int height, const std::uint32_t *key,
                    GifImage *image, std::string *error) {
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (width <= 0 || height <= 0) {
        *error = "a frame has no pixels";
        return false;
    }
    if (Exact(pixels, stride, key, image)) return true;
    return Quantise(pixels, stride, key, image, error);
}

}  // namespace vexa::tools
