// Sound on SDL's dummy audio driver. SDL_mixer's own getters are the oracle
// for volumes and playing state; the sample files come from Python's wave
// module.
#include "frame/sound.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/archive.h"
#include "support/scratch_folder.h"

namespace {
// Python source that defines tone(path, seconds), which writes a stereo, 16-bit, 44,100 Hz file
// repeating one frame for the given length; callers append their own tone calls to it.
const char kWaveWriter[] = R"(
import wave
def tone(path, seconds):
    with wave.open(path, 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b'\x00\x10\x00\xf0' * int(44100 * seconds))
)";

// Builds the two sample files in the scratch folder, then owns the mixer and the slot array while
// exposing them through the globals audioMixer and soundSlots, which the sound commands read.
class SoundTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // The last argument 0 keeps any audio driver already chosen in the environment; it must be
        // set before the mixer opens.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The 30-second file outlasts every test, so its channels stay busy while checked; the
        // 0.1-second one ends quickly enough to poll for.
        RunPython(std::string(kWaveWriter) + "tone('short.wav', 0.1)\ntone('long.wav', 30)\n");
        mixer.reset(new AudioMixer());
        audioMixer = mixer.get();
        slots.reset(new SoundSlot[kSoundSlotCount]);
        soundSlots = slots.get();
        // Passing -1 only asks for the channel count, and a count of 0 means the mixer never
        // opened.
        ASSERT_NE(Mix_AllocateChannels(-1), 0) << "the mixer did not open: " << Mix_GetError();
    }
    // In shutdown's order: the music, the slots from the last, the mixer.
    void TearDown() override {
        FREEMUSIC();
        EXPECT_EQ(musicHandle, nullptr);
        soundSlots = nullptr;
        // The globals are cleared before the objects behind them are freed, so no command can
        // reach a freed mixer or slot array.
        slots.reset();
        audioMixer = nullptr;
        mixer.reset();
        ScratchFolderTest::TearDown();
    }

    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<SoundSlot[]> slots;

    // READSAMPLE takes the name as a RuntimeString it may rewrite, as the archive test shows, so a
    // fresh one is built for each call.
    static void Load(const char* file, double slot) {
        RuntimeString name(file);
        READSAMPLE(name, slot, 0);
    }

    // Polls until the channel stops, for at most ten seconds.
    static bool StopsPlaying(double id) {
        for (int i = 0; i < 1000; ++i) {
            if (CHANNELBUSY(id) == 0.0) return true;
            SDL_Delay(10);
        }
        return false;
    }
};

TEST_F(SoundTest, TriggerAnswersChannelAndSlotAndSetsTheVolume) {
    Load("long.wav", 3);
    Load("long.wav", 300);  // slot 127
    ASSERT_NE(soundSlots[3].chunk, nullptr);
    ASSERT_NE(soundSlots[127].chunk, nullptr);
    // The answer is 256 times the slot plus the channel, so slot 3 on channel 2 gives 770; the
    // volume scales to 128 and clamps, so 0.5 gives 64, 2 gives 128 and -1 gives 0.
    struct Case {
        double slot, volume;
        int mixerVolume;
    } cases[] = {{3, 0.5, 64}, {3, 2, 128}, {3, -1, 0}, {300, 1, 128}, {127, 0.25, 32}};
    for (const Case& c : cases) {
        double id = TRIGGERSOUND(c.slot, 0, c.volume);
        // Slot numbers above 127 are treated as 127, as slot 300 is here.
        int slot = c.slot > 127 ? 127 : static_cast<int>(c.slot);
        ASSERT_GE(id, 256.0 * slot) << c.slot;
        EXPECT_LT(id, 256.0 * slot + Mix_AllocateChannels(-1));
        EXPECT_EQ(Mix_VolumeChunk(soundSlots[slot].chunk, -1), c.mixerVolume);
        EXPECT_EQ(CHANNELBUSY(id), 1.0);
    }
    SILENCEALL();
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(SoundTest, EmptyAndNegativeSlotsPlayNothing) {
    EXPECT_EQ(TRIGGERSOUND(5, 0, 1), -1.0);
    Load("absent.wav", 5);
    EXPECT_EQ(soundSlots[5].chunk, nullptr);
    EXPECT_EQ(TRIGGERSOUND(5, 0, 1), -1.0);
    // A negative slot stores the sample nowhere, so the loop checks that no slot gained a chunk.
    Load("short.wav", -1);
    for (int i = 0; i < kSoundSlotCount; ++i) EXPECT_EQ(soundSlots[i].chunk, nullptr) << i;
    EXPECT_EQ(TRIGGERSOUND(-1, 0, 1), -1.0);
    EXPECT_EQ(CHANNELBUSY(-1), 0.0);
    EXPECT_EQ(CHANNELBUSY(255), 0.0);  // beyond the mixer's channels
}

TEST_F(SoundTest, ChannelIsBusyWhileTheSamplePlays) {
    Load("short.wav", 0);
    double id = TRIGGERSOUND(0, 0, 1);
    ASSERT_GE(id, 0.0);
    EXPECT_EQ(CHANNELBUSY(id), 1.0);
    EXPECT_TRUE(StopsPlaying(id));
}

TEST_F(SoundTest, SamplesLoadFromTheArchiveUnderTheirResolvedName) {
    // The script packs one length-prefixed LZO entry, a directory naming beep.wav at offset 0,
    // then a trailer of "sbX" and the directory's offset.
    RunPython(R"(
import lzo, struct
data = open('short.wav', 'rb').read()
entry = struct.pack('<I', len(data)) + lzo.compress(data, 1, False)
directory = bytes([8]) + b'beep.wav' + struct.pack('<ii', 0, len(entry)) + b'\0'
open('sounds.sbx', 'wb').write(entry + directory + b'sbX' + struct.pack('<i', len(entry)))
)");
    primaryArchive = new Archive();
    USEARCHIVE(RuntimeString("sounds.sbx"), RuntimeString(""));
    // The folder and capitals differ from the directory's entry, yet the sample loads, and
    // READSAMPLE rewrites the name to the extracted temporary file's path.
    RuntimeString name("sfx/BEEP.WAV");
    READSAMPLE(name, 9, 0);
    EXPECT_STREQ(name.GetCString(), primaryArchive->tempPath);
    EXPECT_EQ(std::string(name.GetCString()).rfind(TestPlatformFolder() + "/mnt/sd/sbxA", 0), 0u);
    EXPECT_EQ(name.length, std::strlen(primaryArchive->tempPath));
    ASSERT_NE(soundSlots[9].chunk, nullptr);
    EXPECT_GE(TRIGGERSOUND(9, 0, 1), 256.0 * 9);
    ReleaseArchive(primaryArchive);
}

TEST_F(SoundTest, MusicLoopsAtFullVolume) {
    testing::internal::CaptureStdout();
    // A missing file prints a report starting with "PLAYMUSIC:" and leaves no handle.
    PLAYMUSIC(RuntimeString("absent.ogg"));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("PLAYMUSIC:\n", 0), 0u) << printed;
    EXPECT_GT(printed.size(), 12u);
    EXPECT_EQ(musicHandle, nullptr);
    FREEMUSIC();

    SETMUSICLEVEL(0.5);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    SETMUSICLEVEL(-1);  // leaves it
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    // Playing resets the music volume to 128 whatever level was set before.
    PLAYMUSIC(RuntimeString("long.wav"));
    ASSERT_NE(musicHandle, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    FREEMUSIC();
    EXPECT_EQ(musicHandle, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(SoundTest, MoviesOnlyPrintANotice) {
    testing::internal::CaptureStdout();
    PLAYMOVIE(RuntimeString("a.avi"));
    LOOPMOVIE(RuntimeString("a.avi"));
    EXPECT_EQ(MOVIEPLAYING(), 0.0);
    // The platform flag prints the same notice, giving the third line.
    SETPLATFORMFLAG(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PLAYMOVIE + LOOPMOVIE only on Win32\nPLAYMOVIE + LOOPMOVIE only on Win32\n"
              "PLAYMOVIE + LOOPMOVIE only on Win32\n");
}
}  // namespace
