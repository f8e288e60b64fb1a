/*
 * Wraps SDL_mixer for the sound commands. AudioMixer opens the audio device for its lifetime, each
 * SoundSlot owns one loaded chunk that is freed on reload or destruction, and the commands map a
 * number to a slot in soundSlots. TRIGGERSOUND returns an id combining slot and channel, which
 * CHANNELBUSY decodes. Music uses the single musicHandle, and the movie commands only print a
 * notice.
 */
#include "frame/sound.h"

#include <cstdio>

#include "frame/archive.h"
#include "frame/gp2x/regular_file.h"
#include "frame/truncate.h"

AudioMixer* audioMixer = nullptr;
SoundSlot* soundSlots = nullptr;
Mix_Music* musicHandle = nullptr;

namespace {
constexpr int kFullVolume = 128;
constexpr char kMovieNotice[] = "PLAYMOVIE + LOOPMOVIE only on Win32";

// The commands' slot: capped at 127. A negative slot names none.
SoundSlot* CommandSlot(double slot, int* index) {
    *index = TruncateToInt(slot);
    // *index is written even when no slot results. A slot above kCommandSlotLimit is lowered to
    // it, while a negative slot or a missing slot array yields null.
    if (*index > kCommandSlotLimit) *index = kCommandSlotLimit;
    if (*index < 0 || soundSlots == nullptr) return nullptr;
    return &soundSlots[*index];
}
}  // namespace

AudioMixer::AudioMixer() : field(0) {
    // If the device does not open, the volumes are left unset.
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 256) != 0) return;
    Mix_Volume(-1, kFullVolume);
    Mix_VolumeMusic(64);
}

AudioMixer::~AudioMixer() {
    Mix_CloseAudio();
}

SoundSlot::~SoundSlot() {
    FreeSample(*this);
}

void FreeSample(SoundSlot& slot) {
    if (slot.chunk != nullptr) Mix_FreeChunk(slot.chunk);
    slot.chunk = nullptr;
}

int LoadSampleFile(SoundSlot& slot, AudioMixer*, const char* fileName, int) {
    // The old sample is freed first, so a failed load leaves the slot empty; the result is 1
    // either way.
    FreeSample(slot);
    FILE* file = OpenRegularFile(fileName);
    if (file == nullptr) return 1;
    // The stream takes ownership of the file and the loader frees the stream, so only the failure
    // path closes the file itself.
    if (SDL_RWops* stream = SDL_RWFromFP(file, 1))
        slot.chunk = Mix_LoadWAV_RW(stream, 1);
    else
        std::fclose(file);
    return 1;
}

int PlaySample(SoundSlot& slot, int, int volume) {
    if (slot.chunk == nullptr) return -1;
    // A volume of 0..100 scales to SDL_mixer's 0..128: 50 gives 64. The sample plays once on the
    // first free channel with no time limit.
    Mix_VolumeChunk(slot.chunk, volume * kFullVolume / 100);
    return Mix_PlayChannelTimed(-1, slot.chunk, 0, -1);
}

// Channels beyond those SDL_mixer allocated are never playing.
bool IsChannelPlaying(const SoundSlot*, int channel) {
    return channel != -1 && channel < Mix_AllocateChannels(-1) && Mix_Playing(channel) != 0;
}

int HaltAllChannels() {
    Mix_HaltChannel(-1);
    return 1;
}

void READSAMPLE(RuntimeString& file, double slot, double buffers) {
    int index;
    SoundSlot* target = CommandSlot(slot, &index);
    if (target == nullptr) return;
    ResolveInPlace(file);
    LoadSampleFile(*target, audioMixer, file.GetCString(), TruncateToInt(buffers));
}

double TRIGGERSOUND(double slot, double pan, double volume) {
    int index;
    SoundSlot* target = CommandSlot(slot, &index);
    if (target == nullptr) return -1;
    int panning = pan >= 1 ? 255 : pan >= -1 ? TruncateToInt(pan * 255) : -255;
    double level = volume * 100;
    // A volume of 0..1 becomes 0..100, clamped; a NaN volume fails both tests and gives 0.
    level = level > 100 ? 100 : level > 0 ? level : 0;
    int channel = PlaySample(*target, panning, TruncateToInt(level));
    // The id packs slot and channel: slot 3 on channel 5 gives 5 + 768 = 773, and CHANNELBUSY
    // keeps the low 8 bits to get 5 back.
    return channel < 0 ? channel : channel + 256.0 * index;
}

double CHANNELBUSY(double id) {
    if (id < 0) return 0.0;
    return IsChannelPlaying(soundSlots, TruncateToInt(id) & 255) ? 1.0 : 0.0;
}

void SILENCEALL() {
    for (int i = 0; i <= kCommandSlotLimit; ++i) HaltAllChannels();
}

void PLAYMUSIC(const RuntimeString& file) {
    FREEMUSIC();
    // SDL_mixer opens the file by its name (which tells it the kind of music)
    // and would wait on a pipe: only a regular file gets there.
    FILE* regular = OpenRegularFile(file.GetCString());
    if (regular != nullptr) {
        std::fclose(regular);
        musicHandle = Mix_LoadMUS(file.GetCString());
    } else {
        Mix_SetError("Couldn't open '%s'", file.GetCString());
    }
    if (musicHandle != nullptr) {
        Mix_PlayMusic(musicHandle, -1);
    } else {
        std::puts("PLAYMUSIC:");
        std::puts(Mix_GetError());
    }
    // Music volume is set to full after every attempt, whether or not the music loaded.
    Mix_VolumeMusic(kFullVolume);
}

void FREEMUSIC() {
    if (musicHandle != nullptr) Mix_FreeMusic(musicHandle);
    musicHandle = nullptr;
}

void SETMUSICLEVEL(double level) {
    // A level of 0.5 gives 64 of 128.
    Mix_VolumeMusic(TruncateToInt(level * kFullVolume));
}

void SETPLATFORMFLAG(double) {}

void PLAYMOVIE(const RuntimeString&) {
    std::puts(kMovieNotice);
}
void LOOPMOVIE(const RuntimeString&) {
    std::puts(kMovieNotice);
}

double MOVIEPLAYING() {
    std::puts(kMovieNotice);
    return 0.0;
}
