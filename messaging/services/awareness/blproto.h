// messaging/services/awareness/blproto.h — the buddy-list protocol: the id of
// a watched object and every message body of the buddy-list channel, written
// by the sending side and read by the receiving one (the client here and the
// community server's awareness alike).
//
// Numbers are big-endian, strings a u16 length and UTF-8. Most bodies are one
// block (its end offset first), so a reader skips what it does not know; a
// reader answers false when the body ends before its fields do.
#pragma once

#include "messaging/services/core/ozmiattr.h"

#include <cstdint>
#include <vector>

namespace prly {

enum : std::uint32_t {
    kBlSvcType = 17,
    kBlPrType = 17,
    kBlVersion = 0x30005,
};

enum : std::uint16_t {
    kBlSubscribe = 104,
    kBlUnsubscribe = 105,
    kBlSetAttribute = 201,
    kBlRemoveAttribute = 202,
    kBlAttributeFilter = 203,
    kBlGetContent = 204,
    kBlSnapshot = 500,
    kBlUserUpdate = 501,
    kBlClearGroup = 502,
    kBlIdChange = 503,
    kBlAttributeChanged = 601,
    kBlAttributeDeleted = 602,
    kBlSetResult = 603,
    kBlSetResultToo = 605,
    kBlRemoveResult = 606,
    kBlRemoveResultToo = 607,
    kBlContentFailed = 608,
    kBlContent = 609,
};

enum : std::uint16_t {
    kBlLogin = 1,
    kBlUser = 2,
    kBlGroup = 3,
    kBlInternal = 6,
    kBlForeign = 7,
    kBlServer = 8,
};

struct BlId {
    std::uint16_t kind = 0;
    WdqkId id;

    BlId() = default;
    BlId(std::uint16_t kind, const WdqkId& id) : kind(kind), id(id) {}
    BlId(std::uint16_t kind, const OzmiRcString& text, const OzmiRcString& community)
        : kind(kind), id{text, community}
    {
    }
    bool operator==(const BlId& o) const { return kind == o.kind && id == o.id; }
    // "LOGIN", "USER", ... and "*UNKNOWN*"; servers (8) have an empty name.
    static const char* kindName(std::uint16_t kind);
    void marshal(OzmiNdr& writer) const;
    bool unmarshal(OzmiNdr& reader);
};

// 104 and 105: a count, patched when the list is complete, then the ids.
class BlRequestMsg : public WdqkNdr {
public:
    BlRequestMsg();
    void add(const BlId& id);
    std::uint32_t count() const { return count_; }
    static bool read(OzmiNdr& reader, std::vector<BlId>& ids);

private:
    std::uint32_t count_ = 0;
};

// One user's status, alone or as a member of a group. Offline, the record
// ends after the online byte: no name, status 32 at time 0.
struct BlUserMsg {
    BlId user;
    OzmiRcString groupId;
    bool online = false;
    UserStatus status;
    OzmiRcString userName;
    void write(OzmiNdr& writer) const;
    bool read(OzmiNdr& reader);
};

// 608 and 609 (both ways): the attribute's bytes only with result 0.
struct BlAttrGotContent {
    std::uint32_t result = 0;
    std::uint32_t reference = 0;
    BlId object;
    std::uint32_t key = 0;
    OzmiAttributeEx attribute;
    void write(OzmiNdr& writer) const;
    bool read(OzmiNdr& reader);
};

// 204 (both ways).
struct BlAttrGetContent {
    BlId object;
    std::uint32_t key = 0;
    std::uint32_t reference = 0;
    void write(OzmiNdr& writer) const;
    bool read(OzmiNdr& reader);
};

// 601 carries the attribute, 602 only its key.
struct BlObjAttrChanged {
    BlId object;
    bool deleted = false;
    std::uint32_t key = 0;
    OzmiAttributeEx attribute;
    // An attribute whose bytes are not shorter than inlineLimit (0: none)
    // goes without them, its has-value word still telling their length.
    void write(OzmiNdr& writer, std::uint32_t inlineLimit = 0) const;
    bool read(OzmiNdr& reader);
};

// 603, 605, 606, 607.
struct BlAttrUpdResult {
    std::uint32_t key = 0;
    std::uint32_t reason = 0;
    void write(OzmiNdr& writer) const;
    bool read(OzmiNdr& reader);
};

// The small bodies: 202 (a key), 203 (the filter), 500's count of records,
// 502 (one id), 503 (old and new id), and the acceptance data (the limit).
void writeBlKey(OzmiNdr& writer, std::uint32_t key);
bool readBlKey(OzmiNdr& reader, std::uint32_t& key);
void writeBlFilter(OzmiNdr& writer, const std::vector<std::uint32_t>& keys);
bool readBlFilter(OzmiNdr& reader, std::vector<std::uint32_t>& keys);
void writeBlSnapshot(OzmiNdr& writer, const std::vector<BlUserMsg>& records);
void writeBlIdChanged(OzmiNdr& writer, const BlId& from, const BlId& to);
bool readBlIdChanged(OzmiNdr& reader, BlId& from, BlId& to);
void writeChannelRetData(OzmiNdr& writer, std::uint32_t inlineLimit);
bool readChannelRetData(OzmiNdr& reader, std::uint32_t& inlineLimit);
// 201: the attribute, its bytes left out when longer than the limit.
void writeBlOwnAttribute(OzmiNdr& writer, const OzmiAttributeEx& attribute, bool withBytes);

} // namespace prly
