// The MCI "sequencer" device: a Standard MIDI File read at open and played by fluidsynth
// with a General MIDI soundfont, as one voice of the mixer. The synthesiser renders in the
// mixer's pull (the player is timed by the samples it renders, so a virtual clock plays a
// sequence exactly as fast as its time passes). Completion comes to the notify window as
// MM_MCINOTIFY. Device identifiers are never handed out twice in a process, so a late
// notification never names a newer device.
#include <fluidsynth.h>
#include <strings.h>
#include <sys/stat.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "platform/audio/mixer.h"
#include "platform/audio/sequence_needs.h"
#include "platform/audio/soundfont_subset.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace vexa::platform::audio {
namespace {

// The synthesiser and its soundfont, loaded once per process (a soundfont takes a while), and
// again only when a sequence selects programs the loaded part of the font does not hold.
struct Synth {
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    std::string soundfont;
    fluid_sfloader_t *loader = nullptr;  // ours, owned by the synthesiser
    int font = FLUID_FAILED;  // the loaded font's identifier
    std::shared_ptr<SoundfontSubset> subset;  // the part of the font loaded; null: the whole font
    PresetChoice presets;  // the presets the part holds
    bool Holds(const Needs &needs) const { return !subset || (!needs.whole_font && presets.Covers(needs.presets)); }
    ~Synth() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

bool IsFile(const std::string &path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The soundfont named by the "SoundFont" setting (HKEY_CURRENT_USER\Software\Vexa) or by
// VEXA_SOUNDFONT, else a General MIDI soundfont of the machine.
std::string FindSoundfont() {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vexa", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[4096] = {};
        DWORD size = sizeof value - 1, type = 0;
        LSTATUS status = RegQueryValueExA(key, "SoundFont", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
        RegCloseKey(key);
        if (status == ERROR_SUCCESS && type == REG_SZ && value[0]) return value;
    }
    if (const char *env = std::getenv("VEXA_SOUNDFONT"); env && *env) return env;
    for (const char *path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/soundfonts/default.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2",
                             "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (IsFile(path)) return path;
    return "";
}

void QuietLog(int, const char *, void *) {}

std::unique_ptr<Synth> &TheSynthSlot() {
    static std::unique_ptr<Synth> synth;
    return synth;
}

// Loads into the synthesiser the font's directory cut down to `presets`, or the whole font
// when it cannot be cut (or `whole`) or its part does not load; false when nothing loads.
bool LoadFont(Synth &s, bool whole, const PresetChoice &presets) {
    s.subset = whole || !s.loader ? nullptr : MakeSoundfontSubset(s.soundfont, presets);
    s.font = s.subset ? fluid_synth_sfload(s.synth, SoundfontSubsetName(*s.subset).c_str(), 1) : FLUID_FAILED;
    if (s.font == FLUID_FAILED) {
        s.subset.reset();
        s.font = fluid_synth_sfload(s.synth, s.soundfont.c_str(), 1);
    }
    s.presets = presets;
    return s.font != FLUID_FAILED;
}

fluid_synth_t *GetSynth(const Needs &needs) {
    std::string path = FindSoundfont();
    auto &slot = TheSynthSlot();
    if (slot && slot->soundfont == path) {
        if (slot->Holds(needs)) return slot->synth;
        // The same synthesiser takes a larger part of the font, with what the part before
        // held, so sequences that alternate settle on one part.
        PresetChoice presets = needs.presets;
        presets |= slot->presets;
        fluid_synth_sfunload(slot->synth, slot->font, 1);
        if (LoadFont(*slot, needs.whole_font, presets)) return slot->synth;
        TheMixer().SetUnavailable("soundfont " + path + " cannot be loaded");
        slot.reset();
        return nullptr;
    }
    slot.reset();
    if (path.empty() || !IsFile(path)) {
        TheMixer().SetUnavailable(path.empty() ? "no General MIDI soundfont found (install fluid-soundfont-gm)"
                                               : "soundfont " + path + " not found");
        return nullptr;
    }
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, QuietLog, nullptr);
    auto s = std::make_unique<Synth>();
    s->soundfont = path;
    s->settings = new_fluid_settings();
    if (!s->settings) return nullptr;
    fluid_settings_setnum(s->settings, "synth.sample-rate", kRate);
    fluid_settings_setstr(s->settings, "player.timing-source", "sample");
    fluid_settings_setint(s->settings, "synth.lock-memory", 0);
    // Samples are read from the soundfont when a preset is first selected on a channel, so a
    // sequence costs the instruments it plays rather than the whole font.
    fluid_settings_setint(s->settings, "synth.dynamic-sample-loading", 1);
    s->synth = new_fluid_synth(s->settings);
    if (!s->synth) return nullptr;
    // Fonts are read through the file functions that also open a font's cut-down part.
    s->loader = new_fluid_defsfloader(s->settings);
    if (s->loader) {
        UseSoundfontFiles(s->loader);
        fluid_synth_add_sfloader(s->synth, s->loader);
    }
    if (!LoadFont(*s, needs.whole_font, needs.presets)) {
        TheMixer().SetUnavailable("soundfont " + path + " cannot be loaded");
        return nullptr;
    }
    slot = std::move(s);
    return slot->synth;
}

// The player resets the synthesiser as the sequence begins, which gives every channel its
// first instrument. At the first event, a channel that plays no note lets go of its instrument
// and so of its samples (a program change on it selects one again); the sound is the same.
struct ChannelFilter {
    fluid_synth_t *synth;
    unsigned used;  // channels with notes, one bit each
    bool applied = false;
};

int FilterEvent(void *data, fluid_midi_event_t *event) {
    auto *filter = static_cast<ChannelFilter *>(data);
    if (!filter->applied) {
        filter->applied = true;
        for (int channel = 0; channel < 16; ++channel)
            if (!(filter->used & (1u << channel))) fluid_synth_unset_program(filter->synth, channel);
    }
    return fluid_synth_handle_midi_event(filter->synth, event);
}

class SequenceVoice final : public Voice {
public:
    SequenceVoice(fluid_synth_t *synth, fluid_player_t *player, unsigned used)
        : synth_(synth), player_(player), filter_{synth, used} {
        fluid_player_set_playback_callback(player_, FilterEvent, &filter_);
    }
    ~SequenceVoice() override {
        fluid_player_stop(player_);
        delete_fluid_player(player_);
        fluid_synth_all_sounds_off(synth_, -1);
    }

    std::size_t Render(std::int32_t *acc, std::size_t frames) override {
        buffer_.resize(frames * kChannels);
        fluid_synth_write_s16(synth_, static_cast<int>(frames), buffer_.data(), 0, 2, buffer_.data(), 1, 2);
        for (std::size_t i = 0; i < frames * kChannels; ++i) acc[i] += buffer_[i];
        // The sequence ends with its last event; the player itself waits for the voices to
        // fade out before it calls itself done.
        const int total = fluid_player_get_total_ticks(player_);
        if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING ||
            (total > 0 && fluid_player_get_current_tick(player_) >= total))
            done_ = true;
        return frames;
    }

    std::size_t FramesLeft() const override { return done_ ? 0 : SIZE_MAX; }

private:
    fluid_synth_t *synth_;
    fluid_player_t *player_;
    ChannelFilter filter_;
    std::vector<std::int16_t> buffer_;
    bool done_ = false;
};

struct Sequence {
    std::vector<char> midi;
    Needs needs;
    VoiceId voice = 0;
    HWND notify = 0;  // the window waiting for the end of the play command
};

std::map<MCIDEVICEID, Sequence> &Sequences() {
    static std::map<MCIDEVICEID, Sequence> sequences;
    return sequences;
}

MCIDEVICEID next_id = 1;

void Notify(HWND hwnd, WPARAM flag, MCIDEVICEID id) {
    if (hwnd) PostMessageA(hwnd, MM_MCINOTIFY, flag, static_cast<LPARAM>(id));
}

void Tell(const char *action) {
    if (Observer *observer = CurrentObserver()) observer->SoundEvent(action, "midi");
}

// Stops the play command in progress: its notification, if one waits, is aborted.
void Halt(MCIDEVICEID id, Sequence &seq) {
    if (seq.voice) TheMixer().Stop(seq.voice);
    seq.voice = 0;
    if (seq.notify) Notify(seq.notify, MCI_NOTIFY_ABORTED, id);
    seq.notify = 0;
}

HWND CallbackOf(DWORD_PTR flags, DWORD_PTR param) {
    if (!(flags & MCI_NOTIFY) || !param) return 0;
    return static_cast<HWND>(reinterpret_cast<MCI_GENERIC_PARMS *>(param)->dwCallback);
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMSA *parms) {
    if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_OPEN_TYPE) || !parms->lpstrDeviceType || (flags & MCI_OPEN_TYPE_ID))
        return MCIERR_INVALID_DEVICE_NAME;
    if (strcasecmp(parms->lpstrDeviceType, "sequencer") != 0) return MCIERR_INVALID_DEVICE_NAME;
    if (!(flags & MCI_OPEN_ELEMENT) || !parms->lpstrElementName) return MCIERR_MISSING_PARAMETER;
    if (!TheMixer().Available()) {
        NoteNoSound();
        return MCIERR_HARDWARE;
    }
    // One sequencer at a time, as the MIDI output it drives is one port (and the
    // synthesiser is not replaced under a playing sequence).
    if (!Sequences().empty()) return MCIERR_DEVICE_OPEN;
    // The file is read first: the synthesiser loads the part of the font it selects.
    Sequence seq;
    std::ifstream in(parms->lpstrElementName, std::ios::binary);
    const bool found = static_cast<bool>(in);
    if (found) seq.midi.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool valid = found && seq.midi.size() >= 14 && std::memcmp(seq.midi.data(), "MThd", 4) == 0;
    if (valid) seq.needs = ReadNeeds(seq.midi);
    else seq.needs.whole_font = false;  // a synthesiser of any font part tells whether one can be had
    if (!GetSynth(seq.needs)) {
        NoteNoSound();
        return MCIERR_CANNOT_LOAD_DRIVER;
    }
    if (!found) return MCIERR_FILE_NOT_FOUND;
    if (!valid) return MCIERR_INVALID_FILE;
    MCIDEVICEID id = next_id++;
    Sequences()[id] = std::move(seq);
    parms->wDeviceID = id;
    return 0;
}

MCIERROR Play(MCIDEVICEID id, Sequence &seq, DWORD_PTR flags, DWORD_PTR param) {
    Halt(id, seq);
    fluid_synth_t *synth = GetSynth(seq.needs);
    if (!synth) return MCIERR_CANNOT_LOAD_DRIVER;
    fluid_synth_system_reset(synth);
    fluid_player_t *player = new_fluid_player(synth);
    if (!player) return MCIERR_OUT_OF_MEMORY;
    if (fluid_player_add_mem(player, seq.midi.data(), seq.midi.size()) != FLUID_OK ||
        fluid_player_play(player) != FLUID_OK) {
        delete_fluid_player(player);
        return MCIERR_INVALID_FILE;
    }
    HWND notify = CallbackOf(flags, param);
    auto sequence = std::make_unique<SequenceVoice>(synth, player, seq.needs.channels);
    VoiceId voice = TheMixer().Play(std::move(sequence), [id, notify] {
        auto it = Sequences().find(id);
        if (it == Sequences().end()) return;
        it->second.voice = 0;
        it->second.notify = 0;
        Notify(notify, MCI_NOTIFY_SUCCESSFUL, id);
        Tell("end");
    });
    if (!voice) return MCIERR_HARDWARE;
    seq.voice = voice;
    seq.notify = notify;
    return 0;
}

}  // namespace

void ResetSequencer() {
    for (auto &[id, seq] : Sequences())
        if (seq.voice) TheMixer().Stop(seq.voice);
    Sequences().clear();
}

}  // namespace vexa::platform::audio

using namespace vexa::platform::audio;

MCIERROR mciSendCommandA(MCIDEVICEID IDDevice, UINT uMsg, DWORD_PTR fdwCommand, DWORD_PTR dwParam) {
    if (uMsg == MCI_OPEN) {
        MCIERROR error = Open(fdwCommand, reinterpret_cast<MCI_OPEN_PARMSA *>(dwParam));
        if (!error && (fdwCommand & MCI_NOTIFY))
            Notify(CallbackOf(fdwCommand, dwParam), MCI_NOTIFY_SUCCESSFUL,
                   reinterpret_cast<MCI_OPEN_PARMSA *>(dwParam)->wDeviceID);
        return error;
    }
    auto it = Sequences().find(IDDevice);
    if (it == Sequences().end()) return MCIERR_INVALID_DEVICE_ID;
    Sequence &seq = it->second;
    MCIERROR error = 0;
    switch (uMsg) {
        case MCI_PLAY:
            error = Play(IDDevice, seq, fdwCommand, dwParam);
            if (!error) Tell("start");
            // The play command's own notification comes when the sequence ends.
            return error;
        case MCI_STOP:
            Halt(IDDevice, seq);
            break;
        case MCI_CLOSE:
            Halt(IDDevice, seq);
            Sequences().erase(it);
            break;
        default:
            return MCIERR_UNRECOGNIZED_COMMAND;
    }
    if (fdwCommand & MCI_NOTIFY) Notify(CallbackOf(fdwCommand, dwParam), MCI_NOTIFY_SUCCESSFUL, IDDevice);
    return error;
}
