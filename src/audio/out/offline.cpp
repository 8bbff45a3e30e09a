#include "audio/out/offline.h"

namespace audiere {
namespace {

std::unique_ptr<Output> open(std::string &) {
    return std::make_unique<Output>();
}

bool start(Output &, ALCdevice *, const MixFrames &, std::string &) {
    return true;
}

// Its frames are there whenever they are asked for.
bool running(Output &) {
    return true;
}

} // namespace

const OutputOps kOfflineOutput = {"offline", kRateAsked, open, start, running};

} // namespace audiere
