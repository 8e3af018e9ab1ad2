// core/objects/tests/fuzz/tracking_input.h — one input through the readers of
// a document tracking record: the bytes are the record file of the local
// file C:\work\plan.dwg, as the data home's tracking folder holds it. The
// record is read by its local path for values, its data and every markup
// slot, and by the document id it holds; a value is set and read back, a
// markup and an operation added, and the record deleted. What a path lookup
// finds, the lookup by the record's own id finds too; a value set reads back
// and leaves the others as they were; a markup added is found by its file
// name; and a deleted record is found no more. Shared by tracking_fuzzer and
// the seed replay of core_objects_tests.
#pragma once

#include "core/objects/files/tracking.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "platform/module.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>

namespace trackingfuzz {

inline constexpr const char* kSpec = "C:\\work\\plan.dwg";
inline constexpr const char* kRecordName = "plan_dwg.0";

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "tracking record: %s\n", what);
    std::abort();
}

// The first value of the record's bytes under name (names ignoring case),
// read apart from the product so that the id lookup can be steered.
inline std::string rawValue(const std::uint8_t* data, std::size_t size, const char* name)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0;;) {
        const std::size_t nameEnd = bytes.find('\0', at);
        const std::size_t valueEnd = nameEnd == std::string::npos ? nameEnd : bytes.find('\0', nameEnd + 1);
        if (valueEnd == std::string::npos)
            return {};
        if (strcasecmp(bytes.substr(at, nameEnd - at).c_str(), name) == 0)
            return bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        at = valueEnd + 1;
    }
}

inline std::string valueOf(const char* name)
{
    char value[300] = {};
    if (FAILED(vyxtracking_objectGetValueByFileSpec(value, sizeof value, name, kSpec)))
        return "(none)";
    return value;
}

inline void readMarkups()
{
    for (LONG slot = 0; slot < kTrackingMarkupSlots; ++slot) {
        char path[16] = {}, title[8] = {}, author[4] = {};
        DocId markup{}, parent{};
        parent.lLibType = slot % 4;
        LONG fileSize = 0, fileDate = 0;
        if (FAILED(vyxtracking_markupGetByParentFileSpecAndSlotNum(path, sizeof path, title, sizeof title, &markup,
                                                                   &parent, author, sizeof author, &fileSize,
                                                                   &fileDate, kSpec, slot)))
            continue;
        if (::strnlen(path, sizeof path) == sizeof path || ::strnlen(author, sizeof author) == sizeof author)
            wrong("a markup text lost its end");
        (void)vyxtracking_markupGetByParentFileSpecAndMarkupFileName(title, sizeof title, &markup, &parent, author,
                                                                     sizeof author, &fileSize, &fileDate, kSpec,
                                                                     path);
    }
}

// The record found by its path is found by the id it holds, when that id is
// one a record is written with (a field's text without blanks at its ends).
inline void readByOwnId(const std::uint8_t* data, std::size_t size)
{
    char title[16] = {}, library[16] = {};
    DocId id{};
    LONG fileSize = 0, fileDate = 0, operation = 0;
    if (FAILED(vyxtracking_objectGetDataByFileSpec(title, sizeof title, &id, library, sizeof library, &fileSize,
                                                   &fileDate, &operation, kSpec)))
        return;
    const std::string written = rawValue(data, size, "VYXId");
    char idText[300] = {};
    (void)vyxtracking_objectGetValueByFileSpec(idText, sizeof idText, "VYXId", kSpec);
    if (written.empty() || written != idText || id.lLibType < vyxLibTypeVelcorDoc || id.lLibType > vyxLibTypeHoldfastMgr)
        return;
    const std::size_t room = id.lLibType == vyxLibTypeVelcorDoc  ? sizeof(DocIdVelcor::achDocId)
                             : id.lLibType == vyxLibTypeBrixomDS ? sizeof(DocIdBrixom::achItemId)
                                                                 : sizeof(DocIdHoldfast::achItemId);
    if (written.size() >= room)
        return;   // longer than its field: no record the product writes
    char spec[300] = {};
    const DocId byId = id;
    if (FAILED(vyxtracking_objectGetDataByDocId(title, sizeof title, spec, sizeof spec, library, sizeof library,
                                                &fileSize, &fileDate, &operation, &byId, 0)))
        wrong("a record found by its path is not found by its own id");
    if (strcasecmp(spec, kSpec) != 0)
        wrong("the id lookup found another path");
}

inline void readRecord(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(plat::dataHome()) / "zevozizi" / "doctrack";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    {
        std::ofstream out(folder / kRecordName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    for (const char* name : {"VYXTitle", "VYXOperation", "VYXFileSize", "VYXMarkupFileSpec_0"}) {
        char small[6] = {};
        (void)vyxtracking_objectGetValueByFileSpec(small, sizeof small, name, kSpec);
    }
    readMarkups();
    readByOwnId(data, size);

    const bool found = valueOf("VYXFileSpec") != "(none)";
    if (found) {
        const std::string library = valueOf("VYXLibraryName"), operations = valueOf("VYXOperation");
        if (FAILED(vyxtracking_objectSetValueByFileSpec("Set by hand", "VYXTitle", kSpec)))
            wrong("a value of a record found could not be set");
        if (valueOf("VYXTitle") != "Set by hand")
            wrong("a value set reads back otherwise");
        if (valueOf("VYXLibraryName") != library || valueOf("VYXOperation") != operations)
            wrong("setting one value changed another");
        DocId markup{};
        vyxdmobj_DocIdSetIdAndVersion(&markup, vyxLibTypeHoldfastMgr, "M-1", "2");
        if (SUCCEEDED(vyxtracking_markupAddByParentFileSpec("C:\\work\\redline.rdl", "Redline", &markup, nullptr,
                                                            "ann", kSpec))) {
            char author[8] = {};
            if (FAILED(vyxtracking_markupGetByParentFileSpecAndMarkupFileName(nullptr, 0, nullptr, nullptr, author,
                                                                              sizeof author, nullptr, nullptr, kSpec,
                                                                              "redline.rdl")))
                wrong("a markup added is not found by its file name");
        }
    }
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeHoldfastMgr, "D-7", "1");
    (void)vyxtracking_objectAdd(kSpec, "Plan", &doc, "Library", 11);
    readMarkups();
    if (FAILED(vyxtracking_objectDeleteByFileSpec(kSpec)))
        wrong("a record just added could not be deleted");
    if (found && valueOf("VYXFileSpec") != "(none)")
        wrong("a deleted record is still found");
}

} // namespace trackingfuzz
