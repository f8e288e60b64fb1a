// Sound effects and music over SDL_mixer.
//
// One mixer, 256 sample slots of which the commands use 0..127, and one
// looping music stream. Command volumes are 0..1, the sample layer's 0..100
// and SDL_mixer's 0..128. A sound id is channel + 256 x slot.
#pragma once

#include <SDL_mixer.h>

#include "runtime/runtime_string.h"

class AudioMixer {
  public:
    AudioMixer();  // opens SDL_mixer; a failure leaves every later call quiet
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int field;
};

class SoundSlot {
  public:
    SoundSlot() = default;
    ~SoundSlot();
    SoundSlot(const SoundSlot&) = delete;
    SoundSlot& operator=(const SoundSlot&) = delete;

    Mix_Chunk* chunk = nullptr;
};

constexpr int kSoundSlotCount = 256;
constexpr int kCommandSlotLimit = 127;

extern AudioMixer* audioMixer;
extern SoundSlot* soundSlots;  // kSoundSlotCount slots
extern Mix_Music* musicHandle;

void FreeSample(SoundSlot& slot);
int LoadSampleFile(SoundSlot& slot, AudioMixer* mixer, const char* fileName, int buffers);
// The channel playing the sample, or -1 for an empty slot or no free channel.
int PlaySample(SoundSlot& slot, int pan, int volume);
bool IsChannelPlaying(const SoundSlot* slot, int channel);
int HaltAllChannels();

void READSAMPLE(RuntimeString& file, double slot, double buffers);
double TRIGGERSOUND(double slot, double pan, double volume);
double CHANNELBUSY(double id);
void SILENCEALL();
void PLAYMUSIC(const RuntimeString& file);
void FREEMUSIC();
void SETMUSICLEVEL(double level);
void SETPLATFORMFLAG(double number);
void PLAYMOVIE(const RuntimeString& file);
void LOOPMOVIE(const RuntimeString& file);
double MOVIEPLAYING();
