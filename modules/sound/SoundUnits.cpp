#include "modules/sound/SoundUnits.h"

#include <cmath>

namespace Qor::Sound {
namespace {

// x² as the original computes it: 100 raised to log10(x) (the logarithm rounded to single precision,
// the power in double, the result rounded to single precision and truncated toward zero).
int32_t Square(int32_t x) {
  if (x <= 0) return 0;
  const float lg = static_cast<float>(std::log10(static_cast<double>(x)));
  const float power = static_cast<float>(std::pow(100.0, static_cast<double>(lg)));
  return static_cast<int32_t>(power);
}

// √x as the original computes it: 10 raised to (log10(x) / 2), in single precision.
float Root(int32_t x) {
  const float lg = static_cast<float>(std::log10(static_cast<double>(x)));
  const float half = lg / 2.0f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(half)));
}

}  // namespace

int32_t AttenuationFromVolume(int32_t volume) {
  if (volume < 0) return -10000;
  if (volume > 100) return 0;
  return -Square(100 - volume);
}

int32_t VolumeFromAttenuation(int32_t attenuation) {
  if (attenuation >= 0) return 100;
  return static_cast<int32_t>(100.0f - Root(-attenuation));
}

int32_t BalanceFromPan(int32_t pan) {
  if (pan < -100) return -10000;
  if (pan > 100) return 10000;
  return pan < 0 ? -Square(-pan) : Square(pan);
}

int32_t PanFromBalance(int32_t balance) {
  if (balance == 0) return 0;
  const int32_t magnitude = balance < 0 ? -balance : balance;
  const auto root = static_cast<int32_t>(Root(magnitude));
  return balance < 0 ? -root : root;
}

uint32_t BufferFrequencyFromPercent(uint32_t rate, int32_t percent) {
  const uint32_t product = rate * static_cast<uint32_t>(percent);  // wraps like the 32-bit original
  return static_cast<uint32_t>(static_cast<int32_t>(product) / 100);
}

int32_t PercentFromFrequency(uint32_t frequency, uint32_t rate) {
  if (rate == 0) return 0;
  return static_cast<int32_t>(static_cast<uint64_t>(frequency) * 100 / rate);
}

uint32_t StreamFrequencyFromPercent(uint32_t rate, int32_t percent) {
  const double hz = static_cast<double>(rate) * static_cast<double>(percent) * 0.01;
  if (!(hz >= 0.0) || hz > 4294967295.0) return 0xFFFFFFFFu;  // refused as out of range
  return static_cast<uint32_t>(hz);
}

}  // namespace Qor::Sound
