// The keys piano mode acts on besides the key map's sounds: stop, louder and
// quieter, and the level keys it shares with the melody creator.
#pragma once

namespace kod {

inline constexpr unsigned char kStop = 'w';
inline constexpr unsigned char kGlosniej = '+';
inline constexpr unsigned char kCiszej = '-';
inline constexpr unsigned char kPoziomWyzej = '[';
inline constexpr unsigned char kPoziomNizej = ']';
// Selects the first level; the bytes after it select the further ones.
inline constexpr unsigned char kPierwszyPoziom = '1';

} // namespace kod
