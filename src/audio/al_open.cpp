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
#include "audio/quiet_stderr.h"
#include "sys/signals.h"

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

// The device and its context, or a null context with the reason recorded:
// a loopback device at rate, or the default output device.
std::pair<ALCdevice *, ALCcontext *> openAlc(bool loopback, int rate) {
    QuietStderr quiet;
    // The device's threads (a mixer, an event thread, PulseAudio's mainloop)
    // start here, in the first call, the open or the context.
    platform::AsyncSignalsBlocked blocked;
    std::vector<ALCint> attributes;
    ALCdevice *device = nullptr;
    if (loopback) {
        device = rate > 0 ? openLoopbackAlc(rate) : nullptr;
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT,           ALC_FREQUENCY,   rate};
    } else {
        device = alcOpenDevice(nullptr);
    }
    if (!device) {
        setOpenFailure(OpenFailure::NoDevice, 0,
                       loopback ? openalNoLoopback(rate)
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

Device *openDeviceOn(const OutputOps &ops, int rate) {
    const bool loopback = ops.rate != kOwnDevice;
    if (ops.rate != kRateAsked)
        rate = ops.rate;
    std::string why;
    std::unique_ptr<Output> output = ops.open(why);
    if (!output) {
        setOpenFailure(OpenFailure::NoDevice, 0, why);
        return nullptr;
    }
    // OpenAL reads its configuration at its first call only, whichever kind
    // of device that opens.
    static bool configured = false;
    PrivateConfig privateConfig;
    if (!configured) {
        configured = true;
        privateConfig = installLowLatencyConfig();
        stereoOutput = privateConfig.stereoOutput;
    }
    auto [device, context] = openAlc(loopback, rate);
    removeLowLatencyConfig(privateConfig.path);
    if (!context)
        return nullptr;
    auto *result = new (std::nothrow)
        Device(ops, std::move(output), device, context, loopback, monoGainOf(device, loopback));
    if (!result) {
        setOpenFailure(OpenFailure::OutOfMemory);
        QuietStderr quiet;
        alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alcMakeContextCurrent(context);
    if (!result->start(why)) {
        setOpenFailure(OpenFailure::NoDevice, 0, why);
        RefPtr<Device> release(result); // its output takes no more frames before it goes
        return nullptr;
    }
    return result;
}

AudioDevice *openFirstOf(const std::vector<const OutputOps *> &outputs) {
    std::string account;
    for (const OutputOps *ops : outputs) {
        if (Device *device = openDeviceOn(*ops))
            return device;
        account += (account.empty() ? "" : "; ") + SzczegolBledu();
    }
    // One output tried keeps its own failure; several, the account of all.
    if (outputs.size() != 1)
        setOpenFailure(OpenFailure::NoDevice, 0, account);
    return nullptr;
}

} // namespace audiere::al
