// integration/groupware/tests/fuzz/groupware_fuzzer.cpp — libFuzzer entry
// over what reaches the groupware integration from outside: the whole-note
// file reader, the menu configuration reader and the menu add-in's record
// readers, the archive rules' reader of the configuration record and the form
// control's persisted-property reader. Built with -DQAN_FUZZERS=ON and clang:
//
//   cmake --build build/fuzz --target groupware_fuzzer
//   build/fuzz/bin/groupware_fuzzer -max_total_time=600 integration/groupware/tests/data/seeds/
//
// The first byte chooses the reader (0 note file, 1 menu configuration,
// 2 command record, 3 prepare record, 4 archive rules, 5 control
// properties); the rest is the input. The test
// program runs the seeds through the same function. An input found wrong
// belongs in tests/data/seeds/ with a case in groupware_test.cpp.

#include "integration/groupware/arvka/rules.h"
#include "integration/groupware/client/notefile.h"
#include "integration/groupware/kestox/properties.h"
#include "integration/groupware/kaddin/menuconfig.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

int groupwareFuzzInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        if (const auto note = kesto::readNote(rest)) {
            // What was read writes back to the same bytes.
            if (kesto::writeNote(*note) != rest)
                std::abort();
        }
        break;
    case 1: {
        const kaddin::ItemTable table = kaddin::readMenuConfig(rest);
        for (const kaddin::MenuItem& item : table)
            if (::strnlen(item.name, kaddin::kNameSize) >= kaddin::kNameSize || item.id >= kaddin::kItemCount)
                std::abort();
        break;
    }
    case 2: {
        // An exact copy, so that a read past the record is seen.
        std::vector<std::uint8_t> record(rest.begin(), rest.end());
        kaddin::CommandRecord r;
        if (kaddin::readCommandRecord(record.data(), record.size(), &r) != (record.size() >= 64))
            std::abort();
        break;
    }
    case 4: {
        std::vector<std::uint8_t> record(rest.begin(), rest.end());
        arvka::Rules rules;
        const bool read = arvka::readArchiveRules(record.data(), record.size(), &rules);
        if (read != (record.size() >= 26428))
            std::abort();
        for (const arvka::ArchiveRule& r : rules)
            if (read && (r.matchName.size() > 257 || r.jobDatabase.size() > 512 || r.targetField.size() > 259))
                std::abort();
        break;
    }
    case 5: {
        kestox::ControlProperties p;
        if (kestox::readProperties(rest, &p)) {
            // What was read writes and reads back to the same.
            kestox::ControlProperties again;
            if (!kestox::readProperties(kestox::writeProperties(p), &again) || kestox::writeProperties(again) != kestox::writeProperties(p) ||
                p.width == 0 || p.height == 0)
                std::abort();
        }
        break;
    }
    default: {
        std::vector<std::uint8_t> record(rest.begin(), rest.end());
        kaddin::PrepareRecord r;
        if (kaddin::readPrepareRecord(record.data(), record.size(), &r) != (record.size() >= 882))
            std::abort();
        break;
    }
    }
    return 0;
}

#if defined(QAN_FUZZER_ENTRY)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return groupwareFuzzInput(data, size); }
#endif
