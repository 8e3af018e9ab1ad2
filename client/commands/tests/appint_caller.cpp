// client/commands/tests/appint_caller.cpp — an integration add-in's part in
// another process: it fills an operation record from its arguments, hands it
// to the client commands (which find the running desktop through the
// running-object table) and prints what came back:
//   result <hr>, lresult <n>, library <name>, value <tracking value>, and one
//   line "entry <item id>|<file>|<library>" per document entry.
// Arguments: the operation code, then key=value pairs: flags, caller, maxdocs,
// file (achFileSpec), target (achTargetDir), track (file of operations 20 and
// 45), key, value, doc (an item id of the test library; repeatable).

#include "client/commands/macrocmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace clcmd::appint;
using clcmd::entryAt;
using clcmd::entryDocId;
using clcmd::setWordAt;
using clcmd::wordAt;

namespace {

// The library's own field helpers are not exported: plain copies here.
void put(void* record, std::size_t offset, std::size_t size, const std::string& text)
{
    vyxutil_utlSafeStrcpy(static_cast<char*>(record) + offset, size, text.c_str());
}
std::string get(const void* record, std::size_t offset, std::size_t size)
{
    const char* at = static_cast<const char*>(record) + offset;
    return std::string(at, strnlen(at, size));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    auto op = std::make_unique<AppIntOperation>();
    std::memset(static_cast<void*>(op.get()), 0, sizeof *op);
    setWordAt(op.get(), kOpId, static_cast<DWORD>(std::atoi(argv[1])));
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (eq == std::string::npos)
            return 2;
        const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
        const auto number = [&] { return static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0)); };
        if (key == "flags")
            setWordAt(op.get(), kOpFlags, number());
        else if (key == "caller")
            setWordAt(op.get(), kCallerFlags, number());
        else if (key == "maxdocs")
            setWordAt(op.get(), kMaxDocs, number());
        else if (key == "file")
            put(op.get(), kFileSpec, clcmd::kPathSize, value);
        else if (key == "target")
            put(op.get(), kTargetDir, kTargetDirSize, value);
        else if (key == "track")
            put(op.get(), kTrackFile, clcmd::kPathSize, value);
        else if (key == "key")
            put(op.get(), kTrackKey, kTrackKeySize, value);
        else if (key == "value")
            put(op.get(), kTrackValue, kTrackValueSize, value);
        else if (key == "doc") {
            AppIntDoc entry{};
            DocId* id = entryDocId(&entry);
            id->lLibType = vyxLibTypeHoldfastMgr;
            vyxutil_utlSafeStrcpy(id->id.holdfast.achItemId, sizeof id->id.holdfast.achItemId, value.c_str());
            vyxdmobj_AppIntDocListAddDoc(&op->documents, &entry);
        } else {
            return 2;
        }
    }
    const int result = vyxmacrocmd_appIntOpProcess(op.get());
    std::printf("result %d\nlresult %d\nlibrary %s\nvalue %s\n", result, static_cast<int>(wordAt(op.get(), kResult)),
                get(op.get(), kLibraryName, kLibraryNameSize).c_str(), get(op.get(), kTrackValue, kTrackValueSize).c_str());
    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op.get(), i);
        std::printf("entry %s|%s|%s\n", entryDocId(entry)->id.holdfast.achItemId, get(entry, kDocFileSpec, clcmd::kPathSize).c_str(),
                    get(entry, kDocLibrary, kLibraryNameSize).c_str());
    }
    vyxdmobj_AppIntOperationFree(op.get());
    std::fflush(stdout);
    return 0;
}
