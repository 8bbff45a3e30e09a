// Standard MIDI files written by the tests byte by byte, so that each test
// shows the very bytes a reader meets (running status, a cut chunk, ...).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support::midi_bytes {

// v as n bytes, most significant first.
inline std::string be(std::uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// A variable-length quantity.
inline std::string vlq(std::uint32_t v) {
    std::string s(1, static_cast<char>(v & 0x7F));
    while (v >>= 7)
        s.insert(s.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return s;
}

// An event: its delta time, then its bytes as given (running status is the
// caller's to write).
inline std::string ev(std::uint32_t delta, std::initializer_list<int> bytes) {
    std::string s = vlq(delta);
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

inline std::string meta(std::uint32_t delta, int type, const std::string &data) {
    return ev(delta, {0xFF, type}) + vlq(static_cast<std::uint32_t>(data.size())) + data;
}

inline std::string tempo(std::uint32_t delta, std::uint32_t usPerQuarter) {
    return meta(delta, 0x51, be(usPerQuarter, 3));
}

inline std::string trackName(const std::string &name) {
    return meta(0, 0x03, name);
}

inline std::string chunk(const std::string &type, const std::string &data) {
    return type + be(static_cast<std::uint32_t>(data.size()), 4) + data;
}

inline std::string header(int format, int tracks, int division) {
    return chunk("MThd", be(format, 2) + be(tracks, 2) + be(division, 2));
}

// A track with its End of Track event, toEnd after its last event.
inline std::string track(const std::string &events, std::uint32_t toEnd = 0) {
    return chunk("MTrk", events + meta(toEnd, 0x2F, ""));
}

inline std::string midiFile(int format, int division, const std::vector<std::string> &tracks) {
    std::string f = header(format, static_cast<int>(tracks.size()), division);
    for (const std::string &t : tracks)
        f += t;
    return f;
}

} // namespace testing_support::midi_bytes
