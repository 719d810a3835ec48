// Cutting a soundfont's preset directory down to some programs, and the file functions through
// which fluidsynth reads the result. A soundfont is a RIFF file of three lists in this order:
// the information, the sample data and the directory ("pdta"), whose nine chunks hold presets,
// their zones ("bags"), modulators and generators, then the same for instruments, then the
// sample headers; each chunk ends with a terminal record, and a record's zones run to the next
// record's first zone. Anything else than that layout, or an index out of its range, and no
// subset is made: the font is then loaded whole, as it always was.
#include "platform/audio/soundfont_subset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace vexa::platform::audio {

struct SoundfontSubset {
    std::string path;   // the original file
    std::string name;   // what fluidsynth is given to open
    std::uint32_t kept = 0;  // bytes of the original before its directory, read from the file
    unsigned char riff[8];   // "RIFF" and the new size: the first 8 bytes
    std::vector<unsigned char> directory;  // the new directory list
    int presets = 0;
    long long Size() const { return static_cast<long long>(kept) + static_cast<long long>(directory.size()); }
};

namespace {

constexpr std::uint16_t kInstrumentGenerator = 41;
constexpr std::uint16_t kKeyRangeGenerator = 43;
constexpr std::uint16_t kSampleGenerator = 53;
constexpr std::uint32_t kMaxDirectory = 64u << 20;

std::uint16_t Get16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const unsigned char *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void Put16(unsigned char *p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char *p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

bool ReadAt(int fd, void *buffer, std::size_t n, off_t offset) {
    auto *p = static_cast<unsigned char *>(buffer);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, n, offset);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// One chunk of the directory: its records.
struct Table {
    const unsigned char *data = nullptr;
    std::uint32_t size = 0;  // bytes of a record
    std::uint32_t count = 0;  // records, the terminal one included
    const unsigned char *At(std::uint32_t i) const { return data + static_cast<std::size_t>(i) * size; }
};

// The nine chunks in their order, with their record sizes.
constexpr struct {
    const char *id;
    std::uint32_t size;
} kChunks[9] = {{"phdr", 38}, {"pbag", 4}, {"pmod", 10}, {"pgen", 4}, {"inst", 22},
                {"ibag", 4},  {"imod", 10}, {"igen", 4}, {"shdr", 46}};
enum { PHDR, PBAG, PMOD, PGEN, INST, IBAG, IMOD, IGEN, SHDR };

bool SplitDirectory(const std::vector<unsigned char> &list, Table tables[9]) {
    std::size_t at = 0;
    for (int c = 0; c < 9; ++c) {
        if (list.size() - at < 8 || std::memcmp(list.data() + at, kChunks[c].id, 4) != 0) return false;
        const std::uint32_t size = Get32(list.data() + at + 4);
        at += 8;
        if (size > list.size() - at || size % kChunks[c].size != 0 || size == 0) return false;
        tables[c] = {list.data() + at, kChunks[c].size, size / kChunks[c].size};
        at += size;
    }
    return true;
}

// A level of the directory (presets or instruments): the records, their zones, the zones'
// modulators and generators.
struct Level {
    const Table &headers, &bags, &mods, &gens;
    std::uint32_t bag_field;  // where a header keeps its first zone
    std::uint16_t reference;  // the generator naming a zone's instrument or sample
    const std::bitset<128> *keys;  // zones for none of these keys are left out; null: none is
};

// The first zone of header i, and of bag b its first modulator and generator.
std::uint32_t FirstBag(const Level &l, std::uint32_t i) { return Get16(l.headers.At(i) + l.bag_field); }
std::uint32_t FirstGen(const Level &l, std::uint32_t b) { return Get16(l.bags.At(b)); }
std::uint32_t FirstMod(const Level &l, std::uint32_t b) { return Get16(l.bags.At(b) + 2); }

// Whether zone b of header i can sound. The first zone (which may be the global one) always
// stays, and so does a zone without a reference or whose range is not plainly its first
// generator; else its range must hold a key that is played.
bool Sounds(const Level &l, std::uint32_t i, std::uint32_t b);

// Zones, modulators and generators of every header in order and in range.
bool Consistent(const Level &l) {
    for (std::uint32_t i = 0; i + 1 < l.headers.count; ++i)
        if (FirstBag(l, i) > FirstBag(l, i + 1)) return false;
    if (FirstBag(l, l.headers.count - 1) >= l.bags.count) return false;
    for (std::uint32_t b = 0; b + 1 < l.bags.count; ++b)
        if (FirstGen(l, b) > FirstGen(l, b + 1) || FirstMod(l, b) > FirstMod(l, b + 1)) return false;
    const std::uint32_t last = l.bags.count - 1;
    return FirstGen(l, last) <= l.gens.count && FirstMod(l, last) <= l.mods.count;
}

bool Sounds(const Level &l, std::uint32_t i, std::uint32_t b) {
    if (l.keys == nullptr || b == FirstBag(l, i)) return true;
    const std::uint32_t first = FirstGen(l, b), end = FirstGen(l, b + 1);
    if (first == end || Get16(l.gens.At(first)) != kKeyRangeGenerator) return true;
    bool referenced = false;
    for (std::uint32_t g = first; g < end; ++g) {
        const std::uint16_t oper = Get16(l.gens.At(g));
        if (oper == kKeyRangeGenerator && g != first) return true;
        referenced |= oper == l.reference;
    }
    if (!referenced) return true;
    const unsigned low = l.gens.At(first)[2], high = l.gens.At(first)[3];
    for (unsigned key = low; key <= high && key < 128; ++key)
        if ((*l.keys)[key]) return true;
    return false;
}

// The records of one level for the chosen headers, in order, without the zones that never
// sound; the reference of each zone renumbered through `renumber` (its targets all chosen).
bool CopyLevel(const Level &l, const std::vector<std::uint32_t> &chosen, const std::vector<std::int32_t> &renumber,
               std::vector<unsigned char> out[4]) {
    const std::uint16_t reference = l.reference;
    std::uint32_t bags = 0, mods = 0, gens = 0;
    for (std::uint32_t i : chosen) {
        const unsigned char *h = l.headers.At(i);
        out[0].insert(out[0].end(), h, h + l.headers.size);
        Put16(out[0].data() + out[0].size() - l.headers.size + l.bag_field, bags);
        for (std::uint32_t b = FirstBag(l, i); b < FirstBag(l, i + 1); ++b) {
            if (!Sounds(l, i, b)) continue;
            ++bags;
            unsigned char bag[4];
            Put16(bag, gens);
            Put16(bag + 2, mods);
            out[1].insert(out[1].end(), bag, bag + 4);
            const unsigned char *m = l.mods.At(FirstMod(l, b));
            const std::uint32_t nmods = FirstMod(l, b + 1) - FirstMod(l, b);
            out[2].insert(out[2].end(), m, m + static_cast<std::size_t>(nmods) * l.mods.size);
            mods += nmods;
            for (std::uint32_t g = FirstGen(l, b); g < FirstGen(l, b + 1); ++g) {
                ++gens;
                unsigned char gen[4];
                std::memcpy(gen, l.gens.At(g), 4);
                if (Get16(gen) == reference) {
                    const std::uint32_t target = Get16(gen + 2);
                    if (target >= renumber.size() || renumber[target] < 0) return false;
                    Put16(gen + 2, static_cast<std::uint32_t>(renumber[target]));
                }
                out[3].insert(out[3].end(), gen, gen + 4);
            }
        }
        if (bags > 0xFFFF || gens > 0xFFFF || mods > 0xFFFF) return false;
    }
    // The terminal records: the header's as it was, pointing past the last zone; zeros else.
    const unsigned char *end = l.headers.At(l.headers.count - 1);
    out[0].insert(out[0].end(), end, end + l.headers.size);
    Put16(out[0].data() + out[0].size() - l.headers.size + l.bag_field, bags);
    unsigned char bag[4];
    Put16(bag, gens);
    Put16(bag + 2, mods);
    out[1].insert(out[1].end(), bag, bag + 4);
    out[2].insert(out[2].end(), l.mods.size, 0);
    out[3].insert(out[3].end(), l.gens.size, 0);
    return true;
}

// The targets of the references in the zones of the chosen headers that can sound, marked.
bool MarkTargets(const Level &l, const std::vector<std::uint32_t> &chosen, std::uint32_t targets,
                 std::vector<bool> *marked) {
    for (std::uint32_t i : chosen)
        for (std::uint32_t b = FirstBag(l, i); b < FirstBag(l, i + 1); ++b) {
            if (!Sounds(l, i, b)) continue;
            for (std::uint32_t g = FirstGen(l, b); g < FirstGen(l, b + 1); ++g) {
                if (Get16(l.gens.At(g)) != l.reference) continue;
                const std::uint32_t target = Get16(l.gens.At(g) + 2);
                if (target >= targets) return false;
                (*marked)[target] = true;
            }
        }
    return true;
}

std::vector<std::int32_t> Renumber(const std::vector<bool> &marked, std::vector<std::uint32_t> *chosen) {
    std::vector<std::int32_t> to(marked.size(), -1);
    for (std::uint32_t i = 0; i < marked.size(); ++i)
        if (marked[i]) to[i] = static_cast<std::int32_t>(chosen->size()), chosen->push_back(i);
    return to;
}

bool BuildDirectory(const std::vector<unsigned char> &list, const PresetChoice &choice, SoundfontSubset *out) {
    Table t[9];
    if (!SplitDirectory(list, t)) return false;
    const Level presets{t[PHDR], t[PBAG], t[PMOD], t[PGEN], 24, kInstrumentGenerator, nullptr};
    const Level instruments{t[INST], t[IBAG], t[IMOD], t[IGEN], 20, kSampleGenerator,
                            choice.keys.all() ? nullptr : &choice.keys};
    if (!Consistent(presets) || !Consistent(instruments)) return false;

    std::vector<std::uint32_t> chosen_presets;
    for (std::uint32_t i = 0; i + 1 < t[PHDR].count; ++i) {
        const std::uint32_t program = Get16(t[PHDR].At(i) + 20), bank = Get16(t[PHDR].At(i) + 22);
        if (choice.Chooses(bank, program)) chosen_presets.push_back(i);
    }
    if (chosen_presets.empty()) return false;
    std::vector<bool> marked(t[INST].count - 1, false);
    if (!MarkTargets(presets, chosen_presets, t[INST].count - 1, &marked)) return false;
    std::vector<std::uint32_t> chosen_instruments;
    const std::vector<std::int32_t> instrument_to = Renumber(marked, &chosen_instruments);
    std::vector<bool> samples(t[SHDR].count - 1, false);
    if (!MarkTargets(instruments, chosen_instruments, t[SHDR].count - 1, &samples)) return false;
    // A stereo sample names its other half: that header comes along too.
    std::vector<std::uint32_t> linked;
    for (std::uint32_t s = 0; s < samples.size(); ++s)
        if (samples[s]) linked.push_back(s);
    while (!linked.empty()) {
        const std::uint32_t link = Get16(t[SHDR].At(linked.back()) + 42);
        linked.pop_back();
        if (link >= samples.size()) return false;
        if (!samples[link]) samples[link] = true, linked.push_back(link);
    }
    std::vector<std::uint32_t> chosen_samples;
    const std::vector<std::int32_t> sample_to = Renumber(samples, &chosen_samples);

    std::vector<unsigned char> chunks[9];
    if (!CopyLevel(presets, chosen_presets, instrument_to, chunks + PHDR) ||
        !CopyLevel(instruments, chosen_instruments, sample_to, chunks + INST))
        return false;
    for (std::uint32_t s : chosen_samples) {
        const unsigned char *h = t[SHDR].At(s);
        chunks[SHDR].insert(chunks[SHDR].end(), h, h + t[SHDR].size);
        Put16(chunks[SHDR].data() + chunks[SHDR].size() - t[SHDR].size + 42,
              static_cast<std::uint32_t>(sample_to[Get16(h + 42)]));
    }
    const unsigned char *eos = t[SHDR].At(t[SHDR].count - 1);
    chunks[SHDR].insert(chunks[SHDR].end(), eos, eos + t[SHDR].size);

    std::vector<unsigned char> &d = out->directory;
    d.assign({'L', 'I', 'S', 'T', 0, 0, 0, 0, 'p', 'd', 't', 'a'});
    for (int c = 0; c < 9; ++c) {
        unsigned char head[8];
        std::memcpy(head, kChunks[c].id, 4);
        Put32(head + 4, static_cast<std::uint32_t>(chunks[c].size()));
        d.insert(d.end(), head, head + 8);
        d.insert(d.end(), chunks[c].begin(), chunks[c].end());
    }
    Put32(d.data() + 4, static_cast<std::uint32_t>(d.size() - 8));
    out->presets = static_cast<int>(chosen_presets.size());
    return true;
}

// The live subsets by name. fluidsynth opens a font again when it reads samples on demand,
// from whichever thread selects the preset. Never destroyed: a synthesiser kept in a static
// may let go of its subset at exit, after other statics are gone.
std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<SoundfontSubset>> &Registry() {
    static auto *registry = new std::map<std::string, std::weak_ptr<SoundfontSubset>>;
    return *registry;
}
std::atomic<unsigned> subsets_made{0};

void Unregister(SoundfontSubset *subset) {
    {
        std::lock_guard lock(registry_mutex);
        Registry().erase(subset->name);
    }
    delete subset;
}

// An open file of the loader: the subset's view, or a plain file.
struct OpenFile {
    int fd = -1;
    std::shared_ptr<SoundfontSubset> subset;
    long long size = 0;
    long long position = 0;
};

void *OpenCallback(const char *filename) {
    auto file = std::make_unique<OpenFile>();
    std::string path = filename;
    {
        std::lock_guard lock(registry_mutex);
        auto it = Registry().find(filename);
        if (it != Registry().end()) file->subset = it->second.lock();
    }
    if (file->subset) path = file->subset->path;
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) return nullptr;
    const off_t end = ::lseek(file->fd, 0, SEEK_END);
    if (end < 0 || (file->subset && end < static_cast<off_t>(file->subset->kept))) {
        ::close(file->fd);
        return nullptr;
    }
    file->size = file->subset ? file->subset->Size() : end;
    return file.release();
}

int ReadCallback(void *buffer, fluid_long_long_t count, void *handle) {
    auto *file = static_cast<OpenFile *>(handle);
    if (count < 0 || count > file->size - file->position) return FLUID_FAILED;
    auto *out = static_cast<unsigned char *>(buffer);
    long long at = file->position, left = count;
    const SoundfontSubset *s = file->subset.get();
    while (left > 0) {
        long long n;
        if (s && at < 8) {
            n = std::min(left, 8 - at);
            std::memcpy(out, s->riff + at, static_cast<std::size_t>(n));
        } else if (s && at >= s->kept) {
            n = left;
            std::memcpy(out, s->directory.data() + (at - s->kept), static_cast<std::size_t>(n));
        } else {
            n = s ? std::min(left, s->kept - at) : left;
            if (!ReadAt(file->fd, out, static_cast<std::size_t>(n), static_cast<off_t>(at))) return FLUID_FAILED;
        }
        out += n, at += n, left -= n;
    }
    file->position = at;
    return FLUID_OK;
}

int SeekCallback(void *handle, fluid_long_long_t offset, int origin) {
    auto *file = static_cast<OpenFile *>(handle);
    long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? file->position : origin == SEEK_END ? file->size : -1;
    if (base < 0 || offset < -base || offset > file->size - base) return FLUID_FAILED;
    file->position = base + offset;
    return FLUID_OK;
}

fluid_long_long_t TellCallback(void *handle) { return static_cast<OpenFile *>(handle)->position; }

int CloseCallback(void *handle) {
    auto *file = static_cast<OpenFile *>(handle);
    ::close(file->fd);
    delete file;
    return FLUID_OK;
}

// Finds the three lists of the file; the directory must be the last and end the file's RIFF.
bool FindDirectory(int fd, std::uint32_t *at, std::uint32_t *size) {
    unsigned char head[12];
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 12 || !ReadAt(fd, head, 12, 0) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0)
        return false;
    const long long riff_end = 8 + static_cast<long long>(Get32(head + 4));
    if (riff_end > end) return false;
    long long position = 12;
    for (const char *type : {"INFO", "sdta", "pdta"}) {
        unsigned char list[12];
        if (riff_end - position < 12 || !ReadAt(fd, list, 12, static_cast<off_t>(position)) ||
            std::memcmp(list, "LIST", 4) != 0 || std::memcmp(list + 8, type, 4) != 0)
            return false;
        const long long length = Get32(list + 4);
        if (length < 4 || length > riff_end - position - 8) return false;
        if (std::strcmp(type, "pdta") == 0) {
            if (position + 8 + length != riff_end || length - 4 > kMaxDirectory) return false;
            *at = static_cast<std::uint32_t>(position);
            *size = static_cast<std::uint32_t>(length - 4);
            return true;
        }
        position += 8 + length + (length & 1);
    }
    return false;
}

}  // namespace

std::shared_ptr<SoundfontSubset> MakeSoundfontSubset(const std::string &path, const PresetChoice &choice) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::uint32_t at = 0, size = 0;
    std::vector<unsigned char> list;
    bool ok = FindDirectory(fd, &at, &size);
    if (ok) {
        list.resize(size);
        ok = ReadAt(fd, list.data(), size, static_cast<off_t>(at) + 12);
    }
    ::close(fd);
    auto subset = std::make_unique<SoundfontSubset>();
    if (!ok || !BuildDirectory(list, choice, subset.get())) return nullptr;
    subset->path = path;
    subset->kept = at;
    std::memcpy(subset->riff, "RIFF", 4);
    Put32(subset->riff + 4, static_cast<std::uint32_t>(at - 8 + subset->directory.size()));
    subset->name = "vexa-soundfont-subset:" + std::to_string(++subsets_made) + ":" + path;
    std::shared_ptr<SoundfontSubset> shared(subset.release(), Unregister);
    std::lock_guard lock(registry_mutex);
    Registry()[shared->name] = shared;
    return shared;
}

std::string SoundfontSubsetName(const SoundfontSubset &subset) { return subset.name; }

int SoundfontSubsetPresets(const SoundfontSubset &subset) { return subset.presets; }

void UseSoundfontFiles(fluid_sfloader_t *loader) {
    fluid_sfloader_set_callbacks(loader, OpenCallback, ReadCallback, SeekCallback, TellCallback, CloseCallback);
}

}  // namespace vexa::platform::audio
