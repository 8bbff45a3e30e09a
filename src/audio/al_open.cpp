#include "audio/al_open.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "audio/alsoft_config.h"
#include "audio/mono_gain.h"
#include "audio/open_reason.h"
#include "audio/out/output_choice.h"
#include "audio/out/pipewire_env.h"
#include "audio/out/pipewire_output.h"
#include "audio/quiet_stderr.h"

namespace audiere::al {
namespace {

// Whether every device but a loopback one puts out stereo, as the private
// config or the user's own asks; set at the first open.
bool stereoOutput = false;

// The gain mono sounds need on the device; 0 where mono must be held as two
// channels: an output not known to be stereo (a loopback device's is), or
// HRTF, whose centre is no panning of the two sides.
float monoGainOf(ALCdevice *device, bool loopback) {
    if (!loopback && !stereoOutput)
        return 0;
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
    return hrtf == ALC_FALSE ? monoGain() : 0;
}

// The ALC error of a device that gave no context. OpenAL Soft 1.19 says
// "Out of Memory" of any device that does not open, so that one's is not told.
std::string alcWords(ALCdevice *device) {
    ALCenum e = alcGetError(device);
    const ALCchar *text = e != ALC_NO_ERROR ? alcGetString(device, e) : nullptr;
    return libraryWords("OpenAL", text ? text : "");
}

// The device and its context, or a null context with the reason recorded.
// rate 0: the default output device; otherwise a loopback device.
std::pair<ALCdevice *, ALCcontext *> openAlc(int rate) {
    QuietStderr quiet;
    std::vector<ALCint> attributes;
    ALCdevice *device = nullptr;
    if (rate > 0) {
        device = openLoopbackAlc(rate);
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT,           ALC_FREQUENCY,   rate};
    } else {
        device = alcOpenDevice(nullptr);
    }
    if (!device) {
        setOpenFailure(OpenFailure::NoDevice, 0,
                       rate > 0 ? openalNoLoopback(rate)
                                : openalNoDevice(std::getenv("ALSOFT_DRIVERS")));
        return {nullptr, nullptr};
    }
    attributes.insert(attributes.end(),
                      {ALC_MONO_SOURCES, kSourceLimit, ALC_STEREO_SOURCES, kSourceLimit, 0});
    ALCcontext *context = alcCreateContext(device, attributes.data());
    if (!context) {
        setOpenFailure(OpenFailure::NoDevice, 0, openalNoContext(alcWords(device)));
        alcCloseDevice(device);
    }
    return {device, context};
}

} // namespace

ALCdevice *openLoopbackAlc(int rate) {
    ALCdevice *device = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")
                            ? alcLoopbackOpenDeviceSOFT(nullptr)
                            : nullptr;
    if (device && !alcIsRenderFormatSupportedSOFT(device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    return device;
}

Device *openAlDevice(int rate) {
    // OpenAL reads its configuration at its first call only, whichever kind
    // of device that opens.
    static bool configured = false;
    PrivateConfig privateConfig;
    if (!configured) {
        configured = true;
        privateConfig = installLowLatencyConfig();
        stereoOutput = privateConfig.stereoOutput;
    }
    auto [device, context] = openAlc(rate);
    removeLowLatencyConfig(privateConfig.path);
    if (!context)
        return nullptr;
    auto *result =
        new (std::nothrow) Device(device, context, rate > 0, monoGainOf(device, rate > 0));
    if (!result) {
        setOpenFailure(OpenFailure::OutOfMemory);
        QuietStderr quiet;
        alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alcMakeContextCurrent(context);
    return result;
}

namespace {

// A loopback device whose frames a PipeWire stream takes; null with the
// reason recorded when no server answers. The server is asked first: without
// one no loopback device is made.
Device *openPipewireDevice() {
    PipewireFailure failure;
    auto output = connectPipewire(failure);
    Device *device = output ? openAlDevice(kPipewireRate) : nullptr;
    if (!device) {
        if (!output)
            setOpenFailure(OpenFailure::NoDevice, 0,
                           pipewireNoOutput(failure, pipewireSocketsFromEnvironment()));
        return nullptr;
    }
    // Mixing needs no current context: the device is named in the call.
    if (!output->play([device](float *out, int frames) { device->render(out, frames); }, failure)) {
        setOpenFailure(OpenFailure::NoDevice, 0,
                       pipewireNoOutput(failure, pipewireSocketsFromEnvironment()));
        output.reset(); // its thread mixes no more before the device goes
        RefPtr<Device> release(device);
        return nullptr;
    }
    device->feed(std::move(output));
    return device;
}

// PipeWire when a server answers, else OpenAL Soft's own output; without
// either, the account names both.
AudioDevice *openPipewireOrOpenal() {
    if (Device *device = openPipewireDevice())
        return device;
    const std::string pipewire = SzczegolBledu();
    Device *device = openAlDevice(0);
    if (!device)
        setOpenFailure(OpenFailure::NoDevice, 0, pipewire + "; " + SzczegolBledu());
    return device;
}

} // namespace

AudioDevice *openOutputDevice() {
    switch (outputFromEnvironment()) {
    case OutputChoice::PipeWire:
        return openPipewireDevice();
    case OutputChoice::PipeWireOrOpenAL:
        return openPipewireOrOpenal();
    case OutputChoice::OpenAL:
        break;
    }
    return openAlDevice(0);
}

} // namespace audiere::al
