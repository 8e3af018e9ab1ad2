// The bodies of the storage and buddy-list channels as our writers make
// them, against a Python encoder written from the field tables alone, and
// read back by our readers.

#include "messaging/services/awareness/blproto.h"
#include "messaging/services/storage/wdqstor.h"
#include "messaging/services/storage/tests/servicetests.h"
#include "messaging/toolkit/tests/support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace {

using namespace prly;

// Checks each storage and buddy-list body in both directions against bytes made by a separate
// Python script. A table maps a body's name to a writer and, where there is one, a reader, with
// small helpers to build the records. The test runs the script, takes its name and hex pairs one
// at a time, writes the same body here and compares the hex, then hands the script's bytes to the
// reader. It also feeds the reader shortened bytes and expects a refusal.
BlUserMsg userRecord(const char* id, const char* group, bool online, UserStatus status = {}, const char* name = "")
{
    BlUserMsg m;
    m.user = BlId(kBlUser, id, "main");
    m.groupId = group;
    m.online = online;
    m.status = status;
    m.userName = name;
    return m;
}

UserStatus statusOf(std::uint16_t type, std::uint32_t time, const char* description)
{
    UserStatus s;
    s.type = type;
    s.time = time;
    s.description = description;
    return s;
}

// Each case writes its body; the reader, when given, reads it back whole.
struct Case {
    std::function<void(OzmiNdr&)> write;
    // Returns true only when the body decodes and the fields it checks have the expected values.
    // It is also run on shortened bytes, where it has to return false. When it is null, just the
    // written bytes are compared.
    std::function<bool(OzmiNdr&)> read;
};

// The keys are the names the Python script prints, so a renamed entry fails the lookup in the
// test. Names must differ, because a second assignment to one name would replace the first case.
std::map<std::string, Case> ourBodies()
{
    std::map<std::string, Case> out;
    const BlId bob(kBlUser, "bob", "main");
    out["storage-get"] = {[](OzmiNdr& w) {
                              StorageRequestBody b;
                              b.requestId = 3;
                              b.keys = {7, 9};
                              b.writeKeys(w);
                          },
                          [](OzmiNdr& r) {
                              StorageRequestBody b;
                              return b.readKeys(r) && b.requestId == 3 && b.keys == std::vector<std::uint32_t>{7, 9};
                          }};
    // The flag is set before reading as well as before writing, so the caller picks the form with
    // an id on both sides.
    out["storage-get-with-id"] = {[](OzmiNdr& w) {
                                      StorageRequestBody b;
                                      b.requestId = 3;
                                      b.withId = true;
                                      b.keys = {7};
                                      b.writeKeys(w);
                                  },
                                  [](OzmiNdr& r) {
                                      StorageRequestBody b;
                                      b.withId = true;
                                      return b.readKeys(r) && b.keys.size() == 1;
                                  }};
    // The second attribute has an empty value, and its key 11 reads back right only if the reader
    // has consumed the first value, "ab", to its proper end.
    out["storage-set"] = {[](OzmiNdr& w) {
                              StorageRequestBody b;
                              b.requestId = 4;
                              b.attributes.emplace_back(10, OzmiOpaque(2, "ab"));
                              b.attributes.emplace_back(11, OzmiOpaque());
                              b.writeAttributes(w);
                          },
                          [](OzmiNdr& r) {
                              StorageRequestBody b;
                              return b.readAttributes(r) && b.attributes.size() == 2 &&
                                     b.attributes[0].value().length() == 2 && b.attributes[1].key() == 11;
                          }};
    out["storage-get-answer"] = {[](OzmiNdr& w) {
                                     StorageAnswerBody b;
                                     b.requestId = 3;
                                     b.attributes.emplace_back(7, OzmiOpaque(2, "xy"));
                                     b.writeGet(w);
                                 },
                                 [](OzmiNdr& r) {
                                     StorageAnswerBody b;
                                     return b.readGet(r) && b.attributes.size() == 1 && b.attributes[0].key() == 7;
                                 }};
    out["storage-set-answer"] = {[](OzmiNdr& w) { StorageAnswerBody{3, 0, {}, {}}.writeSet(w); },
                                 [](OzmiNdr& r) {
                                     StorageAnswerBody b;
                                     return b.readSet(r) && b.requestId == 3 && b.result == 0;
                                 }};
    out["storage-remove-answer"] = {[](OzmiNdr& w) { StorageAnswerBody{5, 0, {}, {1, 2}}.writeRemove(w); },
                                    [](OzmiNdr& r) {
                                        StorageAnswerBody b;
                                        return b.readRemove(r) && b.keys.size() == 2;
                                    }};
    out["storage-updated"] = {[](OzmiNdr& w) { writeKeyList(w, {10}); },
                              [](OzmiNdr& r) {
                                  std::vector<std::uint32_t> keys;
                                  return readKeyList(r, keys) && keys == std::vector<std::uint32_t>{10};
                              }};

    // BlRequestMsg keeps a buffer of its own, so its first offset() bytes are copied into the
    // writer to be compared like the rest. The second id has an empty name, and the reader must
    // still return two ids.
    out["bl-subscribe"] = {[bob](OzmiNdr& w) {
                               BlRequestMsg m;
                               m.add(bob);
                               m.add(BlId(kBlServer, "", "main"));
                               w.putBytes(m.data(), m.offset());
                           },
                           [bob](OzmiNdr& r) {
                               std::vector<BlId> ids;
                               return BlRequestMsg::read(r, ids) && ids.size() == 2 && ids[0] == bob &&
                                      ids[1].kind == kBlServer;
                           }};
    out["bl-unsubscribe-all"] = {[](OzmiNdr& w) {
                                     BlRequestMsg m;
                                     w.putBytes(m.data(), m.offset());
                                 },
                                 [](OzmiNdr& r) {
                                     std::vector<BlId> ids;
                                     return BlRequestMsg::read(r, ids) && ids.empty();
                                 }};
    // Makes a writer for one attribute. With bytes true the value itself goes out; with false the
    // reader gets its length but no content, as the 150-byte case below shows. The captures are
    // copies, because the writer runs after this call has ended.
    auto own = [](std::uint32_t key, OzmiOpaque value, bool bytes) {
        return [=](OzmiNdr& w) { writeBlOwnAttribute(w, OzmiAttributeEx(key, value), bytes); };
    };
    // The two sizes are checked apart: has is the size the attribute declares, length is how many
    // bytes came with it. They agree for "abc" (3 and 3) and differ for the held value (150 and
    // 0).
    auto ownBack = [](std::uint32_t key, std::uint32_t has, std::uint32_t length) {
        return [=](OzmiNdr& r) {
            OzmiAttributeEx a;
            return a.unmarshal(r) == 1 && a.key() == key && a.hasValue() == has && a.value().length() == length;
        };
    };
    out["bl-own-attribute"] = {own(9004, OzmiOpaque(3, "abc"), true), ownBack(9004, 3, 3)};
    out["bl-own-attribute-held"] = {own(7, OzmiOpaque(150, std::string(150, 'x').data()), false), ownBack(7, 150, 0)};
    out["bl-own-attribute-empty"] = {own(5, OzmiOpaque(), true), ownBack(5, 0, 0)};
    out["bl-remove-attribute"] = {[](OzmiNdr& w) { writeBlKey(w, 9004); },
                                  [](OzmiNdr& r) {
                                      std::uint32_t k = 0;
                                      return readBlKey(r, k) && k == 9004;
                                  }};
    // The repeated key has to come back twice: the filter is read as an ordered list, and neither
    // side may drop duplicates.
    out["bl-filter"] = {[](OzmiNdr& w) { writeBlFilter(w, {9004, 9004}); },
                        [](OzmiNdr& r) {
                            std::vector<std::uint32_t> keys;
                            return readBlFilter(r, keys) && keys == std::vector<std::uint32_t>{9004, 9004};
                        }};
    out["bl-get-content"] = {[bob](OzmiNdr& w) { BlAttrGetContent{bob, 7, 0xFFFFFFFFu}.write(w); },
                             [bob](OzmiNdr& r) {
                                 BlAttrGetContent b;
                                 return b.read(r) && b.object == bob && b.key == 7 && b.reference == 0xFFFFFFFFu;
                             }};
    // Fills the attribute whatever the result is. For result 0 the two bytes "hi" come back; for
    // 0x80000000 the reader must end with a value of length 0, although the writer was given the
    // same attribute.
    auto got = [bob](std::uint32_t result) {
        return [=](OzmiNdr& w) {
            BlAttrGotContent b;
            b.result = result;
            b.reference = 12;
            b.object = bob;
            b.key = 7;
            b.attribute.setKey(7);
            b.attribute.setValue(OzmiOpaque(2, "hi"));
            b.write(w);
        };
    };
    auto gotBack = [](std::uint32_t result, std::uint32_t length) {
        return [=](OzmiNdr& r) {
            BlAttrGotContent b;
            return b.read(r) && b.result == result && b.reference == 12 && b.attribute.value().length() == length;
        };
    };
    out["bl-got-content"] = {got(0), gotBack(0, 2)};
    out["bl-got-content-failed"] = {got(0x80000000u), gotBack(0x80000000u, 0)};
    out["bl-user-online"] = {[](OzmiNdr& w) { userRecord("bob", "", true, statusOf(0x60, 7, "away"), "Bob").write(w); },
                             [](OzmiNdr& r) {
                                 BlUserMsg m;
                                 return m.read(r) && m.online && m.status.type == 0x60 && m.status.time == 7 &&
                                        m.status.description == "away" && m.userName == "Bob";
                             }};
    // The writer is given a status and a name as well, and they must not reach the reader: an
    // offline user comes back with status type 32, time 0 and empty texts, while the group "team"
    // survives.
    out["bl-user-offline"] = {[](OzmiNdr& w) { userRecord("bob", "team", false, statusOf(0x60, 7, "x"), "B").write(w); },
                              [](OzmiNdr& r) {
                                  // Three fields: the rest is taken as offline's.
                                  BlUserMsg m;
                                  // Old values are put in first, so the check fails if read()
                                  // merely leaves the fields it did not find as they were.
                                  m.status = statusOf(0x60, 7, "stale");
                                  m.userName = "stale";
                                  return m.read(r) && !m.online && m.groupId == "team" && m.status.type == 32 &&
                                         m.status.time == 0 && m.status.description.length() == 0 &&
                                         m.userName.length() == 0;
                              }};
    // One online and one offline record follow each other, so both forms of a user appear in one
    // body. With no reader, only the bytes are compared and the shortened reads are skipped.
    out["bl-snapshot"] = {[](OzmiNdr& w) {
                              writeBlSnapshot(w, {userRecord("bob", "", true, statusOf(0x20, 0, ""), "Bob"),
                                                  userRecord("carol", "", false)});
                          },
                          nullptr};
    out["bl-clear-group"] = {[](OzmiNdr& w) { BlId(kBlGroup, "team", "main").marshal(w); },
                             [](OzmiNdr& r) {
                                 BlId id;
                                 return id.unmarshal(r) && id.kind == kBlGroup;
                             }};
    out["bl-id-changed"] = {[bob](OzmiNdr& w) { writeBlIdChanged(w, bob, BlId(kBlUser, "robert", "main")); },
                            [](OzmiNdr& r) {
                                BlId a, b;
                                return readBlIdChanged(r, a, b) && b.id.id == "robert";
                            }};
    // The writer sets the key on the attribute alone, yet the reader checks c.key, so read() has
    // to fill that member too.
    out["bl-attr-changed"] = {[bob](OzmiNdr& w) {
                                  BlObjAttrChanged c;
                                  c.object = bob;
                                  c.attribute.setKey(9004);
                                  c.attribute.setValue(OzmiOpaque(1, "\x01"));
                                  c.write(w);
                              },
                              [](OzmiNdr& r) {
                                  BlObjAttrChanged c;
                                  return c.read(r) && c.key == 9004 && c.attribute.value().length() == 1;
                              }};
    // For a deletion the key is set directly and no attribute is given. The reader sets deleted
    // before read(), since that picks the form to expect.
    out["bl-attr-deleted"] = {[](OzmiNdr& w) {
                                  BlObjAttrChanged c;
                                  c.object = BlId(kBlServer, "host", "main");
                                  c.deleted = true;
                                  c.key = 9004;
                                  c.write(w);
                              },
                              [](OzmiNdr& r) {
                                  BlObjAttrChanged c;
                                  c.deleted = true;
                                  return c.read(r) && c.key == 9004 && c.object.kind == kBlServer;
                              }};
    out["bl-update-result"] = {[](OzmiNdr& w) { BlAttrUpdResult{9004, 5}.write(w); },
                               [](OzmiNdr& r) {
                                   BlAttrUpdResult b;
                                   return b.read(r) && b.key == 9004 && b.reason == 5;
                               }};
    out["bl-channel-data"] = {[](OzmiNdr& w) { writeChannelRetData(w, 100); },
                              [](OzmiNdr& r) {
                                  std::uint32_t limit = 0;
                                  return readChannelRetData(r, limit) && limit == 100;
                              }};
    return out;
}

TEST(ServiceBodies, EveryBodyIsTheBytesItsTableGivesAndReadsBack)
{
    const std::string theirs =
        test::output(test::python() + " '" + QAN_PRLY_TEST_DATA + "/services_encoder.py'");
    ASSERT_FALSE(theirs.empty());
    const auto ours = ourBodies();
    std::istringstream lines(theirs);
    std::size_t compared = 0;
    // Reading by words means that a body needs at least one byte: an empty one would print no
    // second word, and the next name would be taken for its hex.
    for (std::string name, bytes; lines >> name >> bytes; ++compared) {
        ASSERT_TRUE(ours.count(name)) << name;
        OzmiNdr w;
        ours.at(name).write(w);
        EXPECT_EQ(prly::test::writtenHex(w), bytes) << name;
        if (!ours.at(name).read)
            continue;
        // The reader works on the script's bytes and not on ours, so an error shared by our writer
        // and reader cannot hide itself. raw must outlive the readers, which are given a pointer
        // into it.
        const auto raw = test::unhex(bytes);
        OzmiNdr r(static_cast<std::uint32_t>(raw.size()), raw.data());
        EXPECT_TRUE(ours.at(name).read(r)) << name;
        // Cut anywhere, no body reads whole.
        for (std::size_t n = 0; n + 1 < raw.size(); n += 3) {
            // A 10-byte body is tried at lengths 0, 3 and 6. Adding 1 to n, instead of subtracting
            // it from the unsigned size, keeps an empty body from wrapping round to a huge limit.
            OzmiNdr cut(static_cast<std::uint32_t>(n), raw.data());
            EXPECT_FALSE(ours.at(name).read(cut)) << name << " cut at " << n;
        }
    }
    // A case in the table that the script does not print leaves compared below the table's size
    // and fails here.
    EXPECT_EQ(compared, ours.size());
}

} // namespace
