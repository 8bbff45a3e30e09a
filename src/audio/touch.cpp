/*
 * Turns a note's velocity into a gain and follows each sound's latest note, so that dampers and
 * the sustain pedal act on the right start of a sound. nuty_ keeps one entry per sound; puszczona
 * damps it unless the pedal is down, and letting the pedal up damps every note let go meanwhile,
 * in the order they started.
 */
#include "audio/touch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/envelope.h"

float WzmocnienieNuty(int predkosc) {
    if (predkosc <= 0 || predkosc >= 127)
        return 1.0f;
    const float v = static_cast<float>(predkosc) / 127.0f;
    // Squared: velocity 64 gives 0.504 squared, about 0.254, some 12 dB down.
    return v * v;
}

Tlumiki::Tlumiki()
    : tlum_([](audiere::OutputStream *d, int ms) { d->fadeOut(ms, audiere::Fade::Damper); }) {}

int Tlumiki::zagrana(audiere::OutputStream *d, int tlumikMs) {
    if (!d)
        return 0;
    // A new note replaces the sound's entry, so an earlier note's number no longer matches in
    // puszczona.
    nuty_[d] = {++ostatnia_, tlumikMs, true};
    return ostatnia_;
}

void Tlumiki::puszczona(audiere::OutputStream *d, int nuta) {
    auto it = nuty_.find(d);
    if (it == nuty_.end() || it->second.numer != nuta || !it->second.trzymana)
        return;
    it->second.trzymana = false;
    if (pedal_)
        return;
    if (it->second.tlumik > 0)
        tlum_(d, it->second.tlumik);
    nuty_.erase(it);
}

void Tlumiki::pedal(bool wcisniety) {
    pedal_ = wcisniety;
    if (wcisniety)
        return;
    // In the order the notes started, so that a fake's record reads as played.
    std::vector<std::pair<int, audiere::OutputStream *>> puszczone;
    for (const auto &[d, n] : nuty_)
        if (!n.trzymana)
            puszczone.emplace_back(n.numer, d);
    std::sort(puszczone.begin(), puszczone.end());
    for (const auto &[numer, d] : puszczone) {
        if (nuty_[d].tlumik > 0)
            tlum_(d, nuty_[d].tlumik);
        nuty_.erase(d);
    }
}

void Tlumiki::wszystkiePuszczone() {
    std::vector<std::pair<int, audiere::OutputStream *>> trzymane;
    for (const auto &[d, n] : nuty_)
        if (n.trzymana)
            trzymane.emplace_back(n.numer, d);
    std::sort(trzymane.begin(), trzymane.end());
    // Each in starting order, through puszczona, so the pedal is honoured as for single keys.
    for (const auto &[numer, d] : trzymane)
        puszczona(d, numer);
}
