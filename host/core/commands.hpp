#pragma once
// The command catalogue of the bridge: every command a page may call, with
// the JSON type of each named argument. Arguments are checked here, before a
// command runs; the same names are listed in catalogue.json, which the page
// bridge's tests hold against its TypeScript list. Which window may call a
// command is written beside its handler, in the host's command table
// (app/commands/command_table.cpp).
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
  // Its arguments or its answer carry a secret: the host zeroes its copies.
  bool secret = false;
};

std::span<const CommandSpec> commandCatalogue();
const CommandSpec* findCommand(std::string_view name);

// Refuses a command the calling window (by label) may not use: `windows` is
// the command's set of WindowAccess bits. The error names the command and the
// window.
Status checkCaller(std::string_view command, unsigned windows, std::string_view windowLabel);

// Events the host itself emits.
std::span<const std::string_view> hostEvents();

// An event the pages send one another through `emit` and `emit_to`: which
// windows may send it and which receive it. Every other name, the host's own
// events included, is refused, so no page can stand in for the hotkeys, the
// tray or another page.
struct PageEventSpec {
  std::string_view name;
  unsigned senders;    // WindowAccess bits
  unsigned receivers;  // WindowAccess bits
};
std::span<const PageEventSpec> pageEvents();

// The WindowAccess bit of a window label; 0 for a label that is none of ours.
unsigned windowBit(std::string_view windowLabel);

// The windows (WindowAccess bits) that get `event` sent by the `sender`
// window: every receiver when `target` is empty, else `target` alone. The
// error says why not: a host or unknown event, a sender not allowed, or a
// target that does not receive it.
Result<unsigned> pageEventReceivers(std::string_view event, std::string_view sender,
                                    std::string_view target = {});

// The framework's argument error, or ok. `args` must be an object (or null
// for a command without arguments).
Status checkArguments(const CommandSpec& entry, const nlohmann::json& args);

// Reads an argument already accepted by checkArguments.
AppHotkeys hotkeysFromJson(const nlohmann::json& value);
HotkeyBinding bindingFromJson(const nlohmann::json& value);

}  // namespace corvane
