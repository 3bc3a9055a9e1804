// The module's units and their conversions to the mixer's, with the original's exact
// single-precision arithmetic: volume 0..100 <-> attenuation in hundredths of a decibel, pan
// -100..100 <-> balance in hundredths of a decibel, frequency in percent <-> Hz.
#pragma once

#include <cstdint>

namespace Qor::Sound {

// Set: below 0 -> -10000; above 100 -> 0; else -(100 - v)², computed as 100^log10(100 - v).
int32_t AttenuationFromVolume(int32_t volume);
// Read: 100 - 10^(log10(-attenuation) / 2), truncated (0 reads 100).
int32_t VolumeFromAttenuation(int32_t attenuation);
// Set: below -100 -> -10000; above 100 -> 10000; else sign(p) x p², the square as above.
int32_t BalanceFromPan(int32_t pan);
// Read: sign(b) x 10^(log10(|b|) / 2), truncated toward zero (0 reads 0).
int32_t PanFromBalance(int32_t balance);
// Sound-effect buffers: rate x percent (a 32-bit product) / 100, truncated.
uint32_t BufferFrequencyFromPercent(uint32_t rate, int32_t percent);
// Current frequency x 100 / rate, truncated (0 for a rate of 0).
int32_t PercentFromFrequency(uint32_t frequency, uint32_t rate);
// Ring-buffer streams: rate x percent x 0.01, truncated.
uint32_t StreamFrequencyFromPercent(uint32_t rate, int32_t percent);
// What DirectSound accepts as a buffer frequency (Hz); 0 is the sound's own rate.
inline bool IsAcceptedFrequency(uint32_t hz) { return hz == 0 || (hz >= 100 && hz <= 200000); }

}  // namespace Qor::Sound
