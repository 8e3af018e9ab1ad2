// A test engine plug-in: it logs every call to "<its file>.log" and answers
// from "<its file>.script" (key=value lines, read once at ImageEngInit):
//   init=0            ImageEngInit refuses (error 7)
//   accept=.fka       the extension of the files it opens (any case)
//   refuse=<n>        its answer for other files (default 0x10000001)
//   devices=<n>       capture devices
//   caps=a,b          the engine capability codes it has
//   filter=<text>     its open-file filter
//   types=<n>         entries of its file-type table (none: error 2)
//   typecode=<n>      the file type it owns (ImageEngGet code 300)
//   fail=A,B          entry points (without "ImageEng") that fail with error 9
//   size=W,H          its pages' size (default 0,5)
// A file's page count is the number its first line holds.

#include "platform/slot.h"
#include "viewer/engines/manager/imageeng.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Implements the entry points of an engine plug-in with canned answers, so that tests can steer an
// engine through its script and see in its log what the manager asked of it. ImageEngInit must
// come first, because it loads the script that later calls consult. Files, documents, pages and
// instances draw their handles from one counter, and two maps remember the path behind a file and
// the files in a document. A call that fails leaves its reason in one shared error code, which
// ImageEngGetError hands out.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Asks the dynamic loader which library holds this very function, so each copy of the plug-in
// finds its own files: a copy named ORVa.ENG uses ORVa.ENG.log and ORVa.ENG.script.
std::string ownPath()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ownPath), &info);
    return info.dli_fname ? info.dli_fname : "fakeeng";
}

std::map<std::string, std::string> gScript;
// Written on failure and not reset on success, so it means something only right after a call that
// failed.
std::uint32_t gLastError = 0;
// Incremented before use, so the first handle is 0x101 and 0 stays free to mean failure. Sharing
// it between all kinds keeps a page's number from also being a file's.
std::uint32_t gNext = 0x100;
std::map<std::uint32_t, std::string> gFiles;                 // file -> path
std::map<std::uint32_t, std::vector<std::uint32_t>> gDocs;   // doc -> files

// Opens, appends and closes for every line, so the text is on disk when a test reads it while the
// engine is still loaded, and a second load adds to the same log.
void log(const std::string& line)
{
    std::ofstream(ownPath() + ".log", std::ios::app) << line << "\n";
}

// The fallback serves only a missing key; a key with nothing after its "=" gives an empty string.
std::string script(const std::string& key, const std::string& fallback = {})
{
    auto it = gScript.find(key);
    return it == gScript.end() ? fallback : it->second;
}

// Splits at commas without trimming, so "2000,16" gives the two entries "2000" and "16", while a
// space after the comma would become part of the entry.
std::set<std::string> listOf(const std::string& key)
{
    std::set<std::string> out;
    std::stringstream in(script(key));
    for (std::string item; std::getline(in, item, ',');)
        out.insert(item);
    return out;
}

// Sets the error as well as answering, so an entry point only has to return 0 when this is true.
bool failing(const char* name)
{
    if (listOf("fail").count(name)) {
        gLastError = 9;
        return true;
    }
    return false;
}

// Reads the file anew on each call, which is how a test changes the page count by rewriting it. A
// file that cannot be opened counts as 1 page, because n is then left alone; a first line that is
// no number gives 0.
std::uint32_t pagesOf(std::uint32_t file)
{
    std::ifstream in(gFiles[file]);
    std::uint32_t n = 1;
    in >> n;
    return n;
}

void readScript()
{
    gScript.clear();
    std::ifstream in(ownPath() + ".script");
    for (std::string line; std::getline(in, line);) {
        // Splits at the first "=", so a value may contain more of them. Lines without one are
        // ignored, and a repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            gScript[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

std::string text(const char* p) { return p ? p : "(null)"; }

// The record holds a slot id, not a pointer, and an id that no longer resolves fails like a small
// buffer. Only the low 16 bits of the size count, and the terminator needs room too: "Device 2"
// takes 9 bytes.
bool writeText(QzTextRecord* record, const std::string& value)
{
    char* buffer = record ? plat::Slot<char>::fromId(record->buffer).get() : nullptr;
    if (!buffer || (record->size & 0xFFFFu) < value.size() + 1) {
        gLastError = 5;
        return false;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

} // namespace

FAKE_EXPORT std::uint32_t ImageEngInit(std::uint32_t version)
{
    // Comes before the init check, which reads the script; the clear inside also drops the answers
    // of an earlier start.
    readScript();
    log("Init " + std::to_string(version));
    if (script("init") == "0") {
        gLastError = 7;
        return 0;
    }
    return ++gNext;
}
FAKE_EXPORT std::int32_t ImageEngDeInit(std::uint32_t instance)
{
    log("DeInit " + std::to_string(instance));
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngInstall(void*) { log("Install"); return 1; }
FAKE_EXPORT std::int32_t ImageEngUnInstall(void*) { log("UnInstall"); return 1; }
FAKE_EXPORT std::uint32_t ImageEngGetError(std::uint16_t* detail)
{
    // The detail pointer is optional, and the detail is a fixed 3 whatever the error was.
    if (detail)
        *detail = 3;
    return gLastError;
}
FAKE_EXPORT std::int32_t ImageEngGetErrorString(std::uint32_t code, char* buffer, std::uint16_t size)
{
    std::snprintf(buffer, size, "fake engine error %u", code);
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngGet(std::uint32_t, std::int32_t code, std::int32_t index, void* data)
{
    log("Get " + std::to_string(code) + " " + std::to_string(index));
    switch (code) {
    case qzimg::kEngGetFilter:
        if (script("filter").empty()) {
            gLastError = 2;
            return 0;
        }
        return writeText(static_cast<QzTextRecord*>(data), script("filter"));
    case qzimg::kEngGetFileTypeCount:
    case qzimg::kEngGetFileTypes: {
        // The count and the table share this check, so an engine without types refuses both codes
        // with the same error 2.
        const int n = std::atoi(script("types", "0").c_str());
        if (n == 0) {
            gLastError = 2;
            return 0;
        }
        if (code == qzimg::kEngGetFileTypeCount) {
            *static_cast<std::int32_t*>(data) = n;
            return 1;
        }
        // The caller's table must have room for n entries, as nothing here tells its size. With
        // types=2 it gets type 1 as ".F0" and type 2 as ".F1".
        auto* entries = static_cast<QzFileTypeEntry*>(data);
        for (int i = 0; i < n; ++i) {
            entries[i] = QzFileTypeEntry{};
            entries[i].type = static_cast<std::uint32_t>(i + 1);
            std::snprintf(entries[i].extension, sizeof entries[i].extension, ".F%d", i);
            std::snprintf(entries[i].description, sizeof entries[i].description, "Fake type %d", i);
        }
        return 1;
    }
    // The call itself succeeds either way; the answer is the 1 or 0 written to data. Without a
    // typecode line the comparison is with -1.
    case qzimg::kEngGetTypeLookup:
        *static_cast<std::int32_t*>(data) = index == std::atoi(script("typecode", "-1").c_str()) ? 1 : 0;
        return 1;
    default:
        gLastError = 2;
        return 0;
    }
}
FAKE_EXPORT void ImageEngPut(std::uint32_t, std::int32_t, std::int32_t, void*) {}
FAKE_EXPORT std::int32_t ImageEngCapability(std::uint32_t, std::int32_t code)
{
    log("Capability " + std::to_string(code));
    // Codes are compared as decimal text, so the script must write them without leading zeros.
    return listOf("caps").count(std::to_string(code)) ? 1 : 0;
}
FAKE_EXPORT std::uint32_t ImageEngInitDocument(std::uint32_t)
{
    // Tested before a handle is drawn or a line logged, so a scripted failure leaves no trace in
    // the log.
    if (failing("InitDocument"))
        return 0;
    const std::uint32_t doc = ++gNext;
    // The bare lookup is enough to create the document's empty file list.
    gDocs[doc];
    log("InitDocument " + std::to_string(doc));
    return doc;
}
FAKE_EXPORT std::int32_t ImageEngDeInitDocument(std::uint32_t doc)
{
    log("DeInitDocument " + std::to_string(doc));
    gDocs.erase(doc);
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngAddFileToDocument(std::uint32_t doc, std::uint32_t file)
{
    log("AddFileToDocument " + std::to_string(doc) + " " + std::to_string(file));
    gDocs[doc].push_back(file);
    return 1;
}
FAKE_EXPORT void ImageEngRemoveFileFromDocument(std::uint32_t, std::uint32_t) {}
FAKE_EXPORT std::uint32_t ImageEngGetNumberOfPages(std::uint32_t doc)
{
    std::uint32_t n = 0;
    for (std::uint32_t f : gDocs[doc])
        n += pagesOf(f);
    log("GetNumberOfPages " + std::to_string(doc) + " " + std::to_string(n));
    // A total of 0 pages is reported as a failure, so it needs an error code to go with it.
    if (n == 0)
        gLastError = 4;
    return n;
}
FAKE_EXPORT std::int32_t ImageEngIsFileInDocument(std::uint32_t, std::uint32_t) { return 0; }
FAKE_EXPORT std::uint32_t ImageEngInitPage(std::uint32_t doc, std::uint16_t n)
{
    if (failing("InitPage"))
        return 0;
    const std::uint32_t page = ++gNext;
    log("InitPage " + std::to_string(doc) + " " + std::to_string(n) + " -> " + std::to_string(page));
    return page;
}
FAKE_EXPORT std::int32_t ImageEngDeInitPage(std::uint32_t page)
{
    log("DeInitPage " + std::to_string(page));
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngGetPageMinScale(std::uint32_t) { return 10; }
FAKE_EXPORT std::int32_t ImageEngGetPageMaxScale(std::uint32_t) { return 800; }
FAKE_EXPORT QzSizeRecord ImageEngGetPageSize(std::uint32_t)
{
    const std::string size = script("size", "0,5");
    const std::size_t comma = size.find(',');
    // The conversion stops at the comma, so "0,5" gives 0 and 5; a script with one number gets a
    // height of 0.
    return {std::atoi(size.c_str()), comma == std::string::npos ? 0 : std::atoi(size.c_str() + comma + 1)};
}
FAKE_EXPORT QzSizeRecord ImageEngPageResolution(std::uint32_t) { return {300, 200}; }
FAKE_EXPORT std::int32_t ImageEngQueryNewPalette(std::uint32_t, QzPaletteRecord* r)
{
    // Differs from the 43 of ImageEngPaletteChanged, so a test can tell which of the two calls
    // answered.
    r->value = 42;
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngPaletteChanged(std::uint32_t, QzPaletteRecord* r)
{
    r->value = 43;
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngRectOfPageToBitmap(std::uint32_t, QzRect*, QzSizeRecord size)
{
    log("RectOfPageToBitmap " + std::to_string(size.x) + "x" + std::to_string(size.y));
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngShowPage(std::uint32_t page, QzShowRecord* r)
{
    log("ShowPage " + std::to_string(page) + " fit " + std::to_string(r->fit) + " rotation " +
        std::to_string(r->rotation) + " dest " + std::to_string(r->destination.right) + "x" +
        std::to_string(r->destination.bottom));
    // Unlike the init calls, this one logs first, so even a scripted failure shows the values the
    // manager passed.
    if (failing("ShowPage"))
        return 0;
    // Fixed values that no caller would pass by chance; tests look for them to see that the
    // engine's results are copied back.
    r->scale = 77;
    r->source = {1, 2, 3, 4};
    return 1;
}
FAKE_EXPORT std::uint32_t ImageEngInitFile(std::uint32_t, const char* path, const char* second)
{
    if (failing("InitFile"))
        return 0;
    const std::uint32_t file = ++gNext;
    gFiles[file] = path;
    log("InitFile " + text(path) + " " + text(second) + " -> " + std::to_string(file));
    return file;
}
FAKE_EXPORT std::int32_t ImageEngDeInitFile(std::uint32_t file)
{
    log("DeInitFile " + std::to_string(file));
    gFiles.erase(file);
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngReloadFile(std::uint32_t file)
{
    log("ReloadFile " + std::to_string(file));
    return 1;
}
FAKE_EXPORT std::uint32_t ImageEngFileNumberOfPages(std::uint32_t file) { return pagesOf(file); }
FAKE_EXPORT std::uint32_t ImageEngGetTypeOfFile(std::uint32_t) { return 7; }
FAKE_EXPORT std::uint32_t ImageEngGetFileType(std::uint32_t, const char* path)
{
    log("GetFileType " + text(path));
    const std::string p = text(path);
    const std::string ext = script("accept");
    // Compares the end of the path without regard to case. The length check comes first, since a
    // path shorter than the extension would move the pointer before its start.
    if (!ext.empty() && p.size() >= ext.size() && strcasecmp(p.c_str() + p.size() - ext.size(), ext.c_str()) == 0)
        return 7;
    // Base 0 lets the script write the refusal in hex with 0x or in decimal.
    return static_cast<std::uint32_t>(std::strtoul(script("refuse", "0x10000001").c_str(), nullptr, 0));
}
FAKE_EXPORT std::int32_t ImageEngConfigAll(std::uint32_t, void* data)
{
    log("ConfigAll " + std::to_string(reinterpret_cast<std::uintptr_t>(data)));
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngBuildThumbNails(std::uint32_t, const char*) { return 1; }
#ifndef FAKE_OMIT_REGFORM
// A build that defines FAKE_OMIT_REGFORM lacks this symbol altogether, which is different from an
// entry point that is there and fails.
FAKE_EXPORT std::int32_t ImageEngRegFormCallback(std::uint32_t, QzFormCallback)
{
    log("RegFormCallback");
    return 1;
}
#endif
FAKE_EXPORT std::int32_t ImageEngCaptureConfig(std::uint32_t, std::uint16_t device, void*)
{
    log("CaptureConfig " + std::to_string(device));
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngCaptureDevice(std::uint32_t, std::intptr_t value)
{
    log("CaptureDevice " + std::to_string(value));
    return 1;
}
FAKE_EXPORT std::int32_t ImageEngCapture(std::uint32_t, QzCaptureRecord* r)
{
    // The path arrives as a slot id; one that resolves to nothing is logged as "(null)".
    log("Capture " + std::to_string(r->device) + " " + text(plat::Slot<char>::fromId(r->path).get()));
    return 1;
}
FAKE_EXPORT std::uint32_t ImageEngCaptureDevicesCount(std::uint32_t)
{
    return static_cast<std::uint32_t>(std::atoi(script("devices", "0").c_str()));
}
#ifndef FAKE_OMIT_CAPTURE_TITLE
FAKE_EXPORT std::int32_t ImageEngCaptureDeviceTitle(std::uint32_t, std::uint16_t device, QzTextRecord* r)
{
    log("CaptureDeviceTitle " + std::to_string(device));
    return writeText(r, "Device " + std::to_string(device));
}
#endif
FAKE_EXPORT std::int32_t ImageEngPrintConfig(std::uint32_t, std::intptr_t) { return 1; }
FAKE_EXPORT std::int32_t ImageEngPrintDevice(std::uint32_t, std::intptr_t) { return 1; }
