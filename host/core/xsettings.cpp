#include "core/xsettings.hpp"

namespace corvane {

namespace {

// Reads the property front to back; every read checks the remaining size, so
// a short or lying property stops the walk instead of reading past its end.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> data, bool msbFirst) : data_(data), msbFirst_(msbFirst) {}

  bool skip(std::size_t n) {
    if (n > data_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  std::optional<std::uint32_t> card(std::size_t bytes) {
    if (bytes > data_.size() - pos_) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::size_t at = msbFirst_ ? i : bytes - 1 - i;
      v = (v << 8) | data_[pos_ + at];
    }
    pos_ += bytes;
    return v;
  }
  std::optional<std::string_view> text(std::size_t length) {
    if (length > data_.size() - pos_) return std::nullopt;
    std::string_view s(reinterpret_cast<const char*>(data_.data() + pos_), length);
    pos_ += length;
    if (!skip(padding(length))) return std::nullopt;
    return s;
  }

 private:
  static std::size_t padding(std::size_t n) { return (4 - n % 4) % 4; }
  std::span<const std::uint8_t> data_;
  bool msbFirst_;
  std::size_t pos_ = 0;
};

enum SettingType : std::uint32_t { kInteger = 0, kString = 1, kColour = 2 };

}  // namespace

std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> property, std::string_view name) {
  if (property.empty() || property[0] > 1) return std::nullopt;
  Reader r(property, property[0] == 1);
  if (!r.skip(4) || !r.card(4)) return std::nullopt;
  const auto count = r.card(4);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = r.card(1);
    if (!type || !r.skip(1)) return std::nullopt;
    const auto nameLength = r.card(2);
    if (!nameLength) return std::nullopt;
    const auto settingName = r.text(*nameLength);
    if (!settingName || !r.card(4)) return std::nullopt;
    switch (*type) {
      case kInteger: {
        const auto value = r.card(4);
        if (!value) return std::nullopt;
        if (*settingName == name) return static_cast<std::int32_t>(*value);
        break;
      }
      case kString: {
        const auto length = r.card(4);
        if (!length || !r.text(*length)) return std::nullopt;
        break;
      }
      case kColour:
        if (!r.skip(8)) return std::nullopt;
        break;
      default:
        // An unknown type has an unknown size: nothing after it can be found.
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool xsettingsAskForReducedMotion(std::span<const std::uint8_t> property) {
  const auto animations = xsettingsInteger(property, kXSettingEnableAnimations);
  return animations && *animations == 0;
}

}  // namespace corvane
