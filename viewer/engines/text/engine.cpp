// viewer/engines/text/engine.cpp — the lumotext engine: library start-up
// (language library, page defaults), engine start and stop with the outside
// text viewer, errors and their texts, and the engine-level entry points.

#include "viewer/engines/text/engine.h"
#include "viewer/engines/text/docview.h"

#include "platform/file.h"
#include "platform/langlib.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/slot.h"
#include "platform/window.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

// Engine state is one shared object, filled when the library is loaded: message strings, page
// defaults and an instance id that the entry points compare with the one they are given.
// ImageEngInit then loads the outside viewer and builds the format table on the first start and
// only counts later ones; ImageEngDeInit counts down and frees both at zero. Failures leave a code
// in the state, which ImageEngGetError returns and errorText turns into a message from the
// language library. Capture, printing and some other calls only answer that they are not
// supported.
#define LUMOTEXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace lumotext {
namespace {

constexpr const char* kViewerProfile = "lumoview.ini";
constexpr const char* kDefaultLanguage = "sre";
constexpr const char* kDefaultsSection = "DEFAULTS";

// The language is spliced into a file name: letters only, 1 to 8.
bool isLanguageTag(std::string_view tag)
{
    if (tag.empty() || tag.size() > 8)
        return false;
    for (char c : tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Passes the address of this very function, so the answer is the module that holds this code,
// which need not be the program that loaded it.
std::string ownPath()
{
    return plat::moduleFileName(plat::moduleOfAddress(reinterpret_cast<const void*>(&ownPath)));
}

// A path without a slash has no folder to cut out, so the modules' folder stands in.
std::string folderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? plat::moduleFolder() : path.substr(0, cut);
}

bool fileExists(const std::string& path)
{
    plat::FileStatus status;
    return plat::fileStatus(path, &status) == 0;
}

// An unsigned profile value as the profile reader of integers takes it: its
// leading digits, the default when there are none.
std::uint32_t profileUnsigned(const char* key, std::uint32_t fallback)
{
    char text[32] = "";
    plat::profileGetString(kDefaultsSection, key, "", text, sizeof text, profileName());
    // The first character is tested before strtoul sees it, because strtoul also skips blanks and
    // takes a minus sign, turning "-5" into a huge number. Here "-5" and " 5" give the default,
    // while "12ab" gives 12.
    if (text[0] < '0' || text[0] > '9')
        return fallback;
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

// The language library: a tag other than the default is taken from the
// resource folder when it is there; whichever is taken is loaded by its
// full path, so no library of that name elsewhere is reached.
std::uint32_t loadResources()
{
    char tag[16] = "";
    // The limit of 9 leaves room for eight letters and the closing zero, the longest tag
    // isLanguageTag accepts.
    plat::profileGetString("Settings", "LANG", kDefaultLanguage, tag, 9, kViewerProfile);
    std::string language = isLanguageTag(tag) ? tag : kDefaultLanguage;
    std::string path;
    if (language != kDefaultLanguage) {
        const char* root = std::getenv("ZUVROOT");
        path = std::string(root ? root : "") + "/DLL/lumom" + language + ".dll";
        // Either the library or a .strings file of the same name is enough; cutting 4 characters
        // takes off ".dll". When neither is there, setting the language back makes the next test
        // build the default path.
        if (!fileExists(path) && !fileExists(path.substr(0, path.size() - 4) + ".strings"))
            language = kDefaultLanguage;
    }
    // The default library is looked for beside this module, not in the resource folder. With LANG
    // "abc" and ZUVROOT "/r", "/r/DLL/lumomabc.dll" is tried first, and this path is used only if
    // that one is missing.
    if (language == kDefaultLanguage)
        path = folderOf(ownPath()) + "/lumom" + language + ".dll";
    return plat::loadModule(path.c_str()).id;
}

// Library start-up: the language library and the page defaults.
struct Startup {
    // Calling engine() in here completes the state before gStartup itself, so at exit it is
    // destroyed after gStartup and the destructor below can still use it.
    Startup()
    {
        EngineState& s = engine();
        s.resources = loadResources();
        // The profile holds hundredths in whole numbers: the default 1100 becomes 11.0, 850
        // becomes 8.5 and a margin of 50 becomes 0.5.
        s.length = static_cast<float>(profileUnsigned("PAGE LENGTH", 1100)) / 100;
        s.width = static_cast<float>(profileUnsigned("PAGE WIDTH", 850)) / 100;
        s.left = static_cast<float>(profileUnsigned("MARGIN LEFT", 50)) / 100;
        s.top = static_cast<float>(profileUnsigned("MARGIN TOP", 50)) / 100;
        s.right = static_cast<float>(profileUnsigned("MARGIN RIGHT", 50)) / 100;
        s.bottom = static_cast<float>(profileUnsigned("MARGIN BOTTOM", 50)) / 100;
        s.instance = plat::Slot<EngineState>::adopt(&s).id();
    }
    // The instance id lasts until this point, not until ImageEngDeInit, so stopping and starting
    // the engine again gives the same id.
    ~Startup()
    {
        plat::Slot<EngineState>::fromId(engine().instance).release();
        if (engine().resources)
            plat::unloadModule(plat::ModuleHandle{engine().resources});
    }
};
const Startup gStartup;

// Message strings of the plain codes, the file error causes and the
// archive error causes.
constexpr unsigned kPlainStrings[] = {2, 1801, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 28, 34, 35, 36, 33, 1801, 90, 91};
constexpr unsigned kFileStrings[] = {2, 1801, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
constexpr unsigned kArchiveStrings[] = {2, 1801, 4, 5, 6, 7, 8, 9};
// The template wraps every message at its "%1"; the other string stands in for codes outside the
// tables.
constexpr unsigned kTemplateString = 1, kUnknownString = 37;

// Gives an empty string when the load fails, which errorText uses as its sign to fall back.
std::string resourceString(unsigned id)
{
    std::string text;
    if (plat::loadString(plat::ModuleHandle{engine().resources}, id, text) != 0)
        text.clear();
    return text;
}

constexpr std::int32_t kCapabilities[] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 500, 1000, 1001};

} // namespace

// The local static is built on first use, so it is ready for gStartup whatever the order of other
// static objects.
EngineState& engine()
{
    static EngineState s;
    return s;
}

void setLastError(std::uint32_t code) { engine().lastError = code; }
std::uint32_t lastError() { return engine().lastError; }

// The module's file name without its folder and cut at the first dot, so "/a/libx.so.2" gives
// "libx". It is worked out once and kept in a static, so the returned pointer stays good for later
// calls.
const char* profileName()
{
    static const std::string name = [] {
        std::string base = ownPath();
        // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, which keeps the
        // whole name.
        base = base.substr(base.find_last_of('/') + 1);
        const std::size_t dot = base.find('.');
        return dot == std::string::npos ? base : base.substr(0, dot);
    }();
    return name.c_str();
}

std::string resourceText(unsigned id) { return resourceString(id); }
std::uint32_t languageModule() { return engine().resources; }

bool checkedInstance(std::uint32_t h)
{
    // Zero is refused on its own because engine().instance is itself 0 until Startup has an id,
    // and a plain comparison would then let 0 through.
    if (h == 0 || h != engine().instance) {
        setLastError(kErrBadArgument);
        return false;
    }
    return true;
}

// A code carries its kind in the low 16 bits and, for the three compound kinds, a cause in the
// high 16. For a detail the high half is the string number itself: 39 there loads string 39. For
// archive and file errors it is an index into their tables.
std::string errorText(std::uint32_t code)
{
    const std::uint32_t low = code & 0xFFFF, high = code >> 16;
    unsigned id = kUnknownString;
    std::string message;
    if (low == kDetailCode) {
        message = resourceString(high);
    } else if (low == kArchiveErrorCode) {
        id = high < std::size(kArchiveStrings) ? kArchiveStrings[high] : kUnknownString;
    } else if (low == kFileErrorCode) {
        id = high < std::size(kFileStrings) ? kFileStrings[high] : kUnknownString;
    } else {
        // The whole code is the index here, not its low half, so a plain code with anything in the
        // high bits lands past the table and gets the unknown string.
        id = code < std::size(kPlainStrings) ? kPlainStrings[code] : kUnknownString;
    }
    // Table codes get their text here; a detail comes here only when its own string is missing,
    // and id is then still kUnknownString.
    if (message.empty())
        message = resourceString(id);
    std::string text = resourceString(kTemplateString);
    const std::size_t at = text.find("%1");
    // Without a usable template the bare message is returned, so a missing string 1 does not lose
    // the cause.
    if (at == std::string::npos)
        return message;
    return text.replace(at, 2, message);
}

} // namespace lumotext

using namespace lumotext;

// Every successful call needs its own ImageEngDeInit: after two starts the first stop only lowers
// the count to 1 and the viewer stays loaded.
LUMOTEXT_EXPORT std::uint32_t ImageEngInit(std::uint32_t version)
{
    return guarded([&]() -> std::uint32_t {
        if (version != qzimg::kEngineVersion) {
            setLastError(kErrBadArgument);
            return 0;
        }
        EngineState& s = engine();
        // Without the language library there are no strings to report anything with, so the engine
        // refuses to start before the viewer is touched.
        if (!s.resources) {
            setDetail(kDetailNoResources);
            return 0;
        }
        if (s.started > 0) {
            ++s.started;
            return s.instance;
        }
        if (!loadViewer()) {
            setDetail(kDetailNoViewer);
            return 0;
        }
        auto table = std::make_unique<FormatTable>();
        if (!table->build()) {
            setDetail(kDetailNoFormats);
            // The count is still 0, so ImageEngDeInit would refuse to clean up; the viewer has to
            // be unloaded here. The table is kept in a local until it is built, so s.formats is
            // not left half made.
            unloadViewer();
            return 0;
        }
        s.formats = std::move(table);
        s.started = 1;
        return s.instance;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngDeInit(std::uint32_t instance)
{
    return guarded([&]() -> std::int32_t {
        if (!checkedInstance(instance))
            return 0;
        EngineState& s = engine();
        // The instance id is good even before the first start, so the count is tested separately;
        // otherwise it would drop below zero.
        if (s.started == 0) {
            setDetail(kDetailNotStarted);
            return 0;
        }
        if (--s.started == 0) {
            s.formats.reset();
            unloadViewer();
        }
        return 1;
    });
}

// The separate detail is always answered with 0xFFFF, as the detail already sits in the high half
// of the returned code. Reading the error does not clear it.
LUMOTEXT_EXPORT std::uint32_t ImageEngGetError(std::uint16_t* detail)
{
    if (detail)
        *detail = 0xFFFF;
    return lastError();
}

// Returns 1 in every case, even when nothing could be written.
LUMOTEXT_EXPORT std::int32_t ImageEngGetErrorString(std::uint32_t code, char* buffer, std::uint16_t size)
{
    if (!buffer || size == 0)
        return 1;
    try {
        const std::string text = errorText(code);
        // Size is known not to be 0 here, so size - 1 cannot wrap. A longer text is cut to fit its
        // closing zero: with size 5, "Bad page" becomes "Bad ".
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1u);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    } catch (...) {
        // Building the text allocates and may throw; the caller then gets an empty string, and no
        // exception leaves the C entry point.
        buffer[0] = '\0';
    }
    return 1;
}

LUMOTEXT_EXPORT std::int32_t ImageEngInstall(void* window)
{
    return guarded([&]() -> std::int32_t {
        // The pointer argument carries a 32-bit window id, not an address. Zero means no owner and
        // skips the window test.
        const auto owner = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
        if (owner != 0 && !plat::isWindow(plat::WindowHandle{owner})) {
            setLastError(kErrBadArgument);
            return 0;
        }
        return configurePageDefaults(owner);
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngUnInstall(void*)
{
    setLastError(kErrNotSupported);
    return 0;
}

LUMOTEXT_EXPORT std::int32_t ImageEngChangeCore()
{
    setLastError(kErrNotSupported);
    return 0;
}

LUMOTEXT_EXPORT std::int32_t ImageEngDisplayConfig(std::uint32_t instance, std::uint32_t owner)
{
    return guarded([&]() -> std::int32_t {
        if (!checkedInstance(instance))
            return 0;
        return configurePageDefaults(owner);
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngConfigAll(std::uint32_t instance, void* owner)
{
    return guarded([&]() -> std::int32_t {
        // Tested here although ImageEngDisplayConfig tests it again: its 0 for a bad instance
        // would otherwise be turned into 1 below, where only -1 counts as failure.
        if (!checkedInstance(instance))
            return 0;
        const auto window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner));
        return ImageEngDisplayConfig(instance, window) == -1 ? 0 : 1;
    });
}

LUMOTEXT_EXPORT std::uint32_t ImageEngGetFileType(std::uint32_t instance, const char* path)
{
    return guarded([&]() -> std::uint32_t {
        if (!checkedInstance(instance))
            return 0;
        if (!path) {
            setLastError(kErrBadArgument);
            return 0;
        }
        // The answer is the same for any path that is not null; the file is not opened.
        return kFileType;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngGet(std::uint32_t instance, std::int32_t code, std::int32_t index, void* data)
{
    return guarded([&]() -> std::int32_t {
        if (!checkedInstance(instance))
            return 0;
        // The table exists only between the first start and the last stop, while the instance id
        // is good outside that time too.
        FormatTable* formats = engine().formats.get();
        if (!formats) {
            setDetail(kDetailNoTable);
            return 0;
        }
        switch (code) {
        case qzimg::kEngGetFilter: {
            auto* record = static_cast<QzTextRecord*>(data);
            if (!record) {
                setLastError(kErrBadArgument);
                return 0;
            }
            const std::string filter = formats->filterString();
            char* buffer = plat::Slot<char>::fromId(record->buffer).get();
            // The size must cover the closing zero: a filter of 10 characters needs 11. The copy
            // goes by length, so zeros inside the filter would be copied too.
            if (!buffer || record->size < filter.size() + 1)
                return 0;
            std::memcpy(buffer, filter.c_str(), filter.size() + 1);
            return 1;
        }
        case qzimg::kEngGetFileTypeCount:
        case qzimg::kEngGetTypeLookup: {
            auto* out = static_cast<std::int32_t*>(data);
            if (!out) {
                setLastError(kErrBadArgument);
                return 0;
            }
            if (code == qzimg::kEngGetFileTypeCount) {
                *out = formats->count();
                return 1;
            }
            // The manager reads the answer from the data as well as the result.
            if (formats->isOffered(static_cast<std::uint32_t>(index))) {
                *out = 1;
                return 1;
            }
            setLastError(kErrBadArgument);
            return 0;
        }
        // Codes other than the three above set the last error and leave data untouched.
        default:
            setLastError(kErrNotSupported);
            return 0;
        }
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngPut(std::uint32_t instance, std::int32_t, std::int32_t, void*)
{
    return guarded([&]() -> std::int32_t {
        if (checkedInstance(instance))
            setLastError(kErrNotSupported);
        return 0;
    });
}

// Needs no instance and leaves the last error alone, so it can be asked before the engine is
// started.
LUMOTEXT_EXPORT std::int32_t ImageEngCapability(std::uint32_t, std::int32_t code)
{
    for (std::int32_t c : kCapabilities)
        if (c == code)
            return 1;
    return 0;
}

LUMOTEXT_EXPORT std::int32_t ImageEngRegFormCallback(std::uint32_t, QzFormCallback)
{
    setLastError(kErrNotSupported);
    return 0;
}

// Capture and printing are not the engine's: each says so after its checks.
LUMOTEXT_EXPORT std::int32_t ImageEngCaptureConfig(std::uint32_t instance, std::uint16_t device, void*)
{
    return guarded([&]() -> std::int32_t {
        // Only device 1 gets as far as "not supported"; other numbers are a bad argument. With a
        // bad instance the error set by checkedInstance stands.
        if (checkedInstance(instance))
            setLastError(device != 1 ? kErrBadArgument : kErrNotSupported);
        return 0;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngCaptureDevice(std::uint32_t instance, std::intptr_t)
{
    return guarded([&]() -> std::int32_t {
        if (checkedInstance(instance))
            setLastError(kErrNotSupported);
        return 0;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngCapture(std::uint32_t instance, QzCaptureRecord* record)
{
    return guarded([&]() -> std::int32_t {
        if (checkedInstance(instance))
            setLastError(record ? kErrNotSupported : kErrBadArgument);
        return 0;
    });
}

LUMOTEXT_EXPORT std::uint32_t ImageEngCaptureDevicesCount(std::uint32_t instance)
{
    // Called only for the error it sets; with a good instance, 0 is simply the number of devices.
    checkedInstance(instance);
    return 0;
}

LUMOTEXT_EXPORT std::int32_t ImageEngCaptureDeviceTitle(std::uint32_t instance, std::uint16_t, QzTextRecord* record)
{
    if (checkedInstance(instance))
        setLastError(record ? kErrNotSupported : kErrBadArgument);
    return 0;
}

LUMOTEXT_EXPORT std::int32_t ImageEngPrintConfig(std::uint32_t instance, std::intptr_t)
{
    return guarded([&]() -> std::int32_t {
        if (checkedInstance(instance))
            setLastError(kErrNotSupported);
        return 0;
    });
}

LUMOTEXT_EXPORT std::int32_t ImageEngPrintDevice(std::uint32_t instance, std::intptr_t)
{
    return guarded([&]() -> std::int32_t {
        if (checkedInstance(instance))
            setLastError(kErrNotSupported);
        return 0;
    });
}
