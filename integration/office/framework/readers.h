// integration/office/framework/readers.h — the small texts a response object
// writes and reads back: control tags and parameters, document property
// specifiers and field codes. Pure functions; whatever they read may come
// from a document or a user's bar, so every length is bounded.
#pragma once

#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace office {

// Command ids the framework handles itself.
inline constexpr LONG kCmdAdd = 4;
inline constexpr LONG kCmdCheckin = 10;
inline constexpr LONG kCmdInsertEmbedded = 74;
inline constexpr LONG kCmdInsertLinked = 75;

// The add-ons menu's flags in the host's configuration (its first flags word).
inline constexpr DWORD kAddOnsNoEmbed = 0x1;
inline constexpr DWORD kAddOnsNoLink = 0x2;

struct RoleAndPosition {
    int role;
    int position;
};
// The bar of a menu definition of the configuration, and of the add-ons menu.
RoleAndPosition roleOfMenuDefinition(int roleValue, int additions);
RoleAndPosition roleOfAddOns(int roleValue, int additions);

// The marker that says a control belongs to the suite, and the forms of a
// tag ("<menu>:<entry>:" and the marker) and a parameter (the marker and a
// command id).
inline constexpr const char* kControlMarker = "QANCMD";
std::string buildTag(int menu, int entry);
std::string buildParameter(LONG cmdId);

struct TagReading {
    enum Kind { kEmpty, kMenuEntry, kNotSuite } kind = kEmpty;
    int menu = 0;
    int entry = 0;
};
// A tag that reads as two numbers must hold the marker too.
TagReading readTag(std::string_view tag);
std::optional<LONG> readParameter(std::string_view parameter);

// The property name of a document property specifier ("%name%" or
// "%name[start,length]%"): the text between the leading '%' and the first
// '[' or '%'. Nothing when the specifier does not start and end with '%'.
std::optional<std::string> trimAppPropString(std::string_view spec);

// The keyword that starts the code of a document-property field.
inline constexpr const char* kFieldKeyword = "DOCPROPERTY";
// Whether a field's code shows the property: its first word is the
// property's name, or the keyword with the name in double quotes in the code.
bool fieldShowsProperty(std::string_view code, std::string_view property);

} // namespace office
