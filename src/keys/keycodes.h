// The key codes of the console's key read that the modes act on: Esc, and
// the extended keys' prefix with the arrows' second codes.
#pragma once

namespace kod {

inline constexpr unsigned char kEsc = 27;
// An extended key: the next read gives its second code.
inline constexpr unsigned char kRozszerzony = 224;

// Second codes after kRozszerzony.
inline constexpr int kStrzalkaWGore = 72;
inline constexpr int kStrzalkaWLewo = 75;
inline constexpr int kStrzalkaWDol = 80;
inline constexpr int kStrzalkaWPrawo = 77;

} // namespace kod
