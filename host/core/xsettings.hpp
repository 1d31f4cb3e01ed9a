#pragma once
// The desktop settings an X11 session publishes for its toolkits (the
// XSETTINGS protocol: the owner of the selection _XSETTINGS_S<screen> keeps
// them in its window's _XSETTINGS_SETTINGS property). Reading the property is
// the X11 backend's job; this is the parse of its bytes, pure so it can be
// tested with fixtures.
//
// Layout: CARD8 byte order (0 least significant byte first, 1 most), 3 unused,
// CARD32 serial, CARD32 count, then per setting: CARD8 type (0 integer,
// 1 string, 2 colour), 1 unused, CARD16 name length, the name padded to 4,
// CARD32 last-change serial, and the value: INT32; or CARD32 length and the
// bytes padded to 4; or four CARD16 (red, green, blue, alpha).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane {

// The integer setting `name`, or nullopt when the property does not hold it
// as an integer. Data that ends inside a setting, or that claims a count or
// length beyond its size, is read no further: settings before the damage
// still count, a setting inside it never does.
std::optional<std::int32_t> xsettingsInteger(std::span<const std::uint8_t> property, std::string_view name);

// The desktop's "animations off" switch, as GNOME's settings daemon and KDE's
// xsettingsd publish it.
inline constexpr std::string_view kXSettingEnableAnimations = "Gtk/EnableAnimations";

// True when the published settings ask for reduced motion: the animations
// switch is present and 0. Absent means the desktop expresses no wish.
bool xsettingsAskForReducedMotion(std::span<const std::uint8_t> property);

}  // namespace corvane
