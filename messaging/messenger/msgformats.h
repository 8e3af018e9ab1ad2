// messaging/messenger/msgformats.h — what messenger components and plain
// messaging clients exchange: the suite's text header of a plain text, the
// composed text, the binary block of the suite's own format with its
// document references, and the contact-list text kept in server storage.
//
// All are pure functions over bytes; every reader takes what arrives from a
// peer or the server as hostile: counts and lengths are checked against
// what is there and texts are cut to the fields that hold them.
#pragma once

#include "messaging/services/core/plynstream.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prly::messenger {

// A text, composed or received, and a received block's text hold at most
// this many bytes (with the terminator of the buffer they came in).
constexpr std::size_t kTextBuffer = 1024;
constexpr std::size_t kOriginatorBuffer = 256;
constexpr std::int32_t kNoHeaderComponent = 99;

// One document reference: nine zero-ended texts in fields of fixed width.
constexpr std::size_t kReferenceSize = 1741;
constexpr std::size_t kReferenceFieldCount = 9;
struct ReferenceField {
    std::size_t offset, width;
};
inline constexpr ReferenceField kReferenceFields[kReferenceFieldCount] = {
    {0, 257}, {257, 257}, {514, 257}, {771, 257}, {1028, 65}, {1093, 65}, {1158, 65}, {1223, 261}, {1484, 257},
};

// Service or peer-to-peer messages of the references subtype carry them.
constexpr bool carriesReferences(std::int32_t msgType, std::int32_t msgSubType)
{
    return (msgType == 1 || msgType == 2) && msgSubType == 1;
}

// The longest head of text that fits in limit bytes without cutting a
// character in two.
std::string cutText(std::string_view text, std::size_t limit);

// [msgType][msgSubType][version][reserved][componentId][priority][code]body
struct TextHeader {
    bool present = false;
    std::int16_t msgType = 0, msgSubType = 0, priority = 0;
    std::int32_t componentId = kNoHeaderComponent, code = 0;
    std::string body;
};
// A text without all seven numbers and a body counts as having no header.
TextHeader readTextHeader(std::string_view text);

// The labels before the priority, the code and the text, and the names of
// priorities 0 to 3 and of any other priority.
struct TextLabels {
    std::string priority, code, text;
    std::string priorityNames[5];
};
std::string composeText(std::string_view text, bool withHeader, std::int32_t priority, std::int32_t code,
                        const TextLabels& labels);

struct DataBlock {
    std::uint32_t componentId = 0;
    std::int16_t priority = 0;
    std::uint32_t code = 0;
    std::string text;
    std::string references;   // whole records
};
PLYNStream writeDataBlock(const DataBlock& block);
// False when the block is cut short before its text; references beyond
// what the block holds, and a part record, are dropped.
bool readDataBlock(const PLYNStream& bytes, DataBlock& block);

// The records as a 9 x n array of VARIANTs holding texts, both dimensions
// from 1; an empty VARIANT for no record.
HRESULT referenceArray(std::string_view records, VARIANT* out);
// The records of a 9 x n array, whatever its lower bounds; texts are cut to
// their fields. False when it is no two-dimensional array of VARIANTs.
bool referenceRecords(const VARIANT& array, std::string& records);

// --- the stored contact list, version 3.1.3 ---

inline constexpr const char* kStoredListVersionLine = "Version=3.1.3\n";
constexpr std::size_t kStoredValueLimit = 256;
constexpr std::size_t kStoredLineLimit = 2048;

struct StoredEntry {
    bool group = false;
    std::int32_t type = 1;        // group: 1 personal, 2 server; user: 1 own server, 2 external
    std::string id, name, nick;   // a user's short name in name
    std::string community;
    int groupIndex = -1;          // a user's group: the entry of the last group line before it
};
// False, and nothing read, when the first line holds no version number.
bool readStoredList(std::string_view text, std::vector<StoredEntry>& entries);
// One line of the text: a personal (1) or server (2) group, a user of the
// own server (1) or an external one (2). Spaces inside values become ';'.
std::string storedGroupLine(std::int32_t groupType, std::string_view id, std::string_view name);
std::string storedUserLine(std::int32_t userType, std::string_view id, std::string_view shortName,
                           std::string_view nickName);

} // namespace prly::messenger
