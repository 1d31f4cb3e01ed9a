#pragma once
// The command catalogue of the bridge: every command a page may call, with
// the JSON type of each named argument. Arguments are checked here, before a
// command runs; the same names are listed in catalogue.json, which the page
// bridge's tests hold against its TypeScript list.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

#include "core/hotkey_binding.hpp"
#include "core/result.hpp"

namespace corvane {

enum class ArgType {
  String,
  Boolean,
  OptionalBoolean,  // a boolean that may be absent (then false)
  Number,           // required number
  NumberOrNull,     // may also be absent
  Any,              // any JSON value, null included; may be absent (then null)
  Hotkeys,          // an AppHotkeys record
  ChatMessages,     // an array of {role, content} strings
};

// The values a number argument may take. Every number the host turns into
// an integer (a time, a count, a pixel size or position) has one, so a value
// such as 1e300 is refused with a clear message before any conversion.
struct NumberRange {
  double min;
  double max;
  bool whole;  // no fraction allowed
};

// 2^53 - 1: the largest whole number a page's numbers hold exactly.
inline constexpr double kMaxSafeInteger = 9007199254740991.0;

struct ArgSpec {
  std::string_view name;
  ArgType type;
  std::optional<NumberRange> range = std::nullopt;  // Number and NumberOrNull only
};

// The windows whose pages may call a command, as a set of bits.
enum WindowAccess : unsigned {
  kMainWindow = 1,
  kOverlayWindow = 2,
  kPillWindow = 4,
  kEveryWindow = kMainWindow | kOverlayWindow | kPillWindow,
};

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  // true: one of the program's own commands; false: a framework facility
  // (store, clipboard, start at login, links, window operations, events).
  bool program;
  // Least privilege: the overlay and the pill render model output, so a
  // command is the main page's alone unless its entry names them.
  unsigned windows = kMainWindow;
  // Its arguments or its answer carry a secret: the host zeroes its copies.
  bool secret = false;
};

std::span<const CommandSpec> commandCatalogue();
const CommandSpec* findCommand(std::string_view name);

// Refuses a command the calling window (by label) may not use; the error
// names the command and the window.
Status checkCaller(const CommandSpec& entry, std::string_view windowLabel);

// Events the host itself emits.
std::span<const std::string_view> hostEvents();

// The framework's argument error, or ok. `args` must be an object (or null
// for a command without arguments).
Status checkArguments(const CommandSpec& entry, const nlohmann::json& args);

// Reads an argument already accepted by checkArguments.
AppHotkeys hotkeysFromJson(const nlohmann::json& value);
HotkeyBinding bindingFromJson(const nlohmann::json& value);

}  // namespace corvane
