// menu_fuzzer — libFuzzer's entry for the desktop's menus as the cache gives
// them: the input is up to four menu configurations, named "a" to "d", whose
// entries a dialog's popup menu reads from the cache of a data home of the
// program's own, builds (submenus included, by the names their entries give)
// and shows to a headless view that chooses no entry. The first byte gives
// how many menus the rest holds, each a slice laid over the record from its
// entry count on.
// Seeds: with QAN_FUZZ_SEED_DIR set, the program writes a plain menu, one
// whose only entry names itself as its submenu, and two naming each other
// there.

#include "client/commands/vyxclcmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/vyxutil.h"
#include "library/cache/vyxcache.h"
#include "platform/headless.h"
#include "tests/support/fuzz_folder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLibrary = "Plant";
constexpr std::size_t kMenus = 4;
constexpr std::size_t kBodyAt = offsetof(MenuCfg, lEntryCount);
constexpr std::size_t kBodySize = sizeof(MenuCfg) - kBodyAt;
const ClientCheck kNeverCheck{0, 0, 0};

std::string menuName(std::size_t i) { return std::string(1, static_cast<char>('a' + i)); }

// Every menu is written each time, so that none is left from an earlier input.
void storeMenus(const std::uint8_t* data, std::size_t size)
{
    const std::size_t count = size ? 1 + data[0] % kMenus : 0;
    const std::uint8_t* body = data + (size ? 1 : 0);
    const std::size_t rest = size ? size - 1 : 0;
    const std::size_t slice = count ? rest / count : 0;
    for (std::size_t i = 0; i < kMenus; ++i) {
        DmObj* object = nullptr;
        if (vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr) != S_OK)
            std::abort();
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, menuName(i).c_str());
        if (i < count)
            std::memcpy(reinterpret_cast<char*>(object) + kBodyAt, body + i * slice, std::min(slice, kBodySize));
        vyxcache_serverWriteObject(object, kLibrary, &kNeverCheck, 0);
        vyxdmobj_ObjectAllocFree(&object);
    }
}

MenuEntry command(LONG id, const char* label)
{
    MenuEntry e{};
    e.lType = vyxMenuItemTypeCommand;
    e.lValue1 = 3;
    e.area.type1.lValue = id;
    std::strcpy(e.achText, label);
    return e;
}

MenuEntry separator()
{
    MenuEntry e{};
    e.lType = vyxMenuItemTypeSeperator;
    e.lValue1 = 3;
    return e;
}

MenuEntry submenu(const char* label, const char* name)
{
    MenuEntry e{};
    e.lType = vyxMenuItemTypeMenu;
    e.lValue1 = 3;
    std::strcpy(e.achText, label);
    std::strcpy(e.area.achText100, name);
    return e;
}

// A seed: the menu count byte, then each menu's body, as long as the longest.
std::vector<char> seed(const std::vector<std::vector<MenuEntry>>& menus)
{
    std::size_t longest = 0;
    for (const auto& entries : menus)
        longest = std::max(longest, entries.size());
    std::vector<char> bytes(1, static_cast<char>(menus.size() - 1));
    for (const auto& entries : menus) {
        std::vector<char> body(sizeof(LONG) + longest * sizeof(MenuEntry), '\0');
        const LONG count = static_cast<LONG>(entries.size());
        std::memcpy(body.data(), &count, sizeof count);
        std::memcpy(body.data() + sizeof count, entries.data(), entries.size() * sizeof(MenuEntry));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

void writeSeeds(const std::filesystem::path& folder)
{
    const std::pair<const char*, std::vector<char>> seeds[] = {
        {"plain", seed({{command(42, "View"), separator(), command(10, "Check In")}})},
        {"itself", seed({{submenu("Again", "a")}})},
        {"each-other", seed({{submenu("In", "b")}, {command(42, "View"), submenu("Back", "A")}})},
    };
    for (const auto& [name, bytes] : seeds)
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 + kMenus * kBodySize)
        return 0;
    static const qantest::FuzzFolder work("menu_fuzzer");
    static ClientLib* lib = [] {
        setenv("QAN_HOME", work.path.c_str(), 1);
        if (const char* seeds = std::getenv("QAN_FUZZ_SEED_DIR"))
            writeSeeds(seeds);
        auto* record = new ClientLib{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&record->session), vyxLibTypeHoldfastMgr,
                                  vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(record->session.hdr.achName, sizeof record->session.hdr.achName, kLibrary);
        return record;
    }();
    storeMenus(data, size);
    plat::HeadlessUi ui;   // what it saw ends with the input
    ui.answerMenu([](const plat::Menu&) { return 0u; });
    const VyxPoint at{10, 10};
    vyxDmDialogPopupMenu(&at, "a", 0, nullptr, HWND{}, lib);
    return 0;
}
