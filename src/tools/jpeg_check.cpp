#include "tools/jpeg_check.h"

namespace vexa::tools {
namespace {

// The tables of one DHT segment (bytes `at` to `end`).
bool TablesSound(const std::vector<std::uint8_t> &file, std::size_t at, std::size_t end, std::string *why) {
    while (at < end) {
        if (end - at < 17) {
            *why = "a Huffman table is cut short";
            return false;
        }
        unsigned codes = 0;
        for (int i = 1; i <= 16; ++i) codes += file[at + i];
        if (codes > 256) {
            *why = "a Huffman table declares " + std::to_string(codes) + " codes (at most 256)";
            return false;
        }
        at += 17 + codes;
    }
    if (at != end) {
        *why = "a Huffman table runs past its segment";
        return false;
    }
    return true;
}

}  // namespace

bool JpegTablesSound(const std::vector<std::uint8_t> &file, std::string *why) {
    const std::size_t size = file.size();
    // The decoder takes FF fill bytes before the start marker as well.
    std::size_t at = 0;
    while (at < size && file[at] == 0xFF) ++at;
    if (at == 0 || at >= size || file[at] != 0xD8) return true;
    ++at;
    while (at + 1 < size) {
        if (file[at] != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xD8) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return true;
        if (at + 4 > size) return true;
        const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
        const std::size_t end = at + 2 + length;
        if (marker == 0xC4 && (length < 2 || end > size)) {
            *why = "a Huffman table segment is cut short";
            return false;
        }
        if (length < 2 || end > size) return true;  // the decoder reports the cut itself
        if (marker == 0xC4 && !TablesSound(file, at + 4, end, why)) return false;
        at = end;  // after a scan header its entropy-coded data follow, where FF00 and RSTn are skipped above
    }
    return true;
}

}  // namespace vexa::tools
