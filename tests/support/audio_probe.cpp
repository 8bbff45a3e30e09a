// Opens the default device through the adapter, on the outputs the program
// chooses, in a process of its own:
// OpenAL Soft reads its drivers and configuration once per process, and what
// reaches standard error is the whole process's.
// Prints "null", or "device <frequency> <refresh>", then the ALSOFT_CONF that
// the process is left with ("-" when unset). Given sound files, it then
// opens each as a sound and prints "held <bytes>", what the device's
// buffers hold after it; with --play, it also plays each in turn, each to its
// end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_openal.h"
#include "audio/out/live/output_choice.h"

int main(int argc, char **argv) {
    audiere::setOutputChoice(audiere::chooseOutputs); // as the program does
    audiere::AudioDevicePtr device(audiere::AdrOpenDevice());
    if (device) {
        audiere::OpenalDeviceInfo info = audiere::openalDeviceInfo(device.get());
        std::printf("device %d %d\n", info.frequency, info.refresh);
    } else {
        std::printf("null\n");
    }
    const char *conf = std::getenv("ALSOFT_CONF");
    std::printf("%s\n", conf ? conf : "-");
    bool play = argc > 1 && std::strcmp(argv[1], "--play") == 0;
    std::vector<audiere::OutputStreamPtr> sounds;
    for (int i = play ? 2 : 1; i < argc && device; ++i) {
        audiere::SampleSourcePtr source(audiere::AdrOpenSampleSource(argv[i]));
        sounds.emplace_back(audiere::AdrOpenSound(device.get(), source.get(), false));
        std::printf("held %lld\n", audiere::openalDeviceInfo(device.get()).decodedBytes);
    }
    std::fflush(stdout);
    if (play) {
        audiere::awaitOutput(device.get());
        for (auto &s : sounds) {
            if (!s)
                continue;
            s->play();
            // Until the mixer has played it to its end: a busy machine may
            // hold the mixer back, and the next sound, started then, lands
            // right after it in the output, as the last one lands whole.
            for (int waited = 0; s->isPlaying() && waited < 5000; ++waited)
                usleep(1000);
        }
    }
    return 0;
}
