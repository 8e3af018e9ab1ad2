// viewer/app/viewsettings.cpp — the settings file.
#include "viewer/app/viewsettings.h"

#include "platform/comref.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/langlib.h"
#include "platform/profile.h"
#include "platform/storage.h"
#include "platform/utf16.h"
#include "viewer/overlays/ovarchive.h"

#include <cstdio>

namespace viewer {
namespace {

// Keeps the viewer's settings in one versioned stream of a compound file. settingsFilePath settles
// where the file is, settingsLoad opens or creates it and decodes the stream through readStream,
// and settingsSave writes the newest layout through writeStream and commits. The stream has no
// field names, so readStream and writeStream must agree on the order and width of every value. The
// names of the file and its stream come from the resource library through resourceString.
constexpr plat::DWORD kExclusive = plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;
constexpr std::size_t kMessageLimit = 1000;

// Print option bits of the stored word.
constexpr std::uint32_t kPrintAnnotationsBit = 1u << 0;
// The bit positions are part of the file format: moving one changes the meaning of settings
// already stored.
constexpr std::uint32_t kSheetFramesBit = 1u << 1;
constexpr std::uint32_t kOnePagePerSheetBit = 1u << 2;
constexpr std::uint32_t kAcrossFirstBit = 1u << 3;
constexpr std::uint32_t kPageNumbersBit = 1u << 4;
// Bits of the packed switches word.
constexpr std::uint16_t kReservedCBit = 1u << 0;
// The order differs from the field names: reservedC is bit 0 and reservedB bit 1. With reservedC
// and keepTool on and reservedB off, the word is 1 + 4 = 5.
constexpr std::uint16_t kReservedBBit = 1u << 1;
constexpr std::uint16_t kKeepToolBit = 1u << 2;

// Either kind of slash at the end counts as a separator, and an empty folder gives the bare name,
// not a path from the root.
std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

// Stands in for the print words that streams before kSettingsVersion lack. The values repeat the
// initializers of ViewSettings, so the two must change together.
void resetPrintOptions(ViewSettings& s)
{
    s.printAnnotations = s.sheetFrames = s.onePagePerSheet = s.acrossFirst = s.pageNumbers = 1;
    s.printRows = s.printColumns = 2;
}

// Negative values wrap: -1 is stored as 65535, and readStream brings it back as 65535.
std::uint16_t low16(std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF); }

// Fills s field by field and may throw midway, leaving it half changed; settingsLoad therefore
// passes a copy.
void readStream(qzov::OvArchive& in, ViewSettings& s)
{
    const std::uint32_t version = in.readU32();
    // The version decides which fields follow, so an unknown one is refused before anything else
    // is read.
    if (version != kSettingsVersion1 && version != kSettingsVersion2 && version != kSettingsVersion5 &&
        version != kSettingsVersion51 && version != kSettingsVersion)
        qzov::throwArchive(qzov::kArchiveBadSchema);
    s.largeThumbnails = in.readU16();
    s.thumbnailBarShown = in.readU16();
    s.thumbnailRows = in.readU16();
    s.thumbnailAnnotations = in.readU16();
    s.annotationsHidden = in.readU16();
    s.statusBarShown = in.readU16();
    in.readU16();   // the document toolbar's switch is not taken from the file
    s.commentToolbarShown = in.readU16() != 0 ? 1 : 0;
    // This word is the place of fileObjectSwitch. It is read only to keep the position in the
    // stream; the setting itself starts at 0 on each load.
    in.readU16();
    s.fileObjectSwitch = 0;
    // The oldest version ends after the nine words above. The later ones go on with the thumbnail,
    // reserved and capture values.
    if (version > kSettingsVersion1) {
        s.plainThumbnails = in.readU16();
        s.thumbnailBuilding = in.readU16();
        // Skips the stored createCommentFile, which is off after each load whatever was saved.
        in.readU16();
        s.createCommentFile = 0;
        s.reservedA = in.readU16();
        const std::uint16_t bits = in.readU16();
        s.reservedC = (bits & kReservedCBit) ? 1 : 0;
        s.reservedB = (bits & kReservedBBit) ? 1 : 0;
        s.keepTool = (bits & kKeepToolBit) ? 1 : 0;
        s.captureDeviceA = in.readString();
        s.captureDeviceB = in.readString();
    } else {
        // s arrives holding the caller's current values, so each field the old stream lacks must
        // be set here explicitly.
        s.plainThumbnails = 0;
        s.thumbnailBuilding = 1;
        s.createCommentFile = 0;
        s.reservedA = 1;
        s.reservedC = 1;
        s.reservedB = 0;
        s.keepTool = 0;
        s.captureDeviceA.clear();
        s.captureDeviceB.clear();
    }
    if (version == kSettingsVersion) {
        // One bit for each option: a stored 9 (1 + 8) turns on printAnnotations and acrossFirst
        // and turns the other three off.
        const std::uint32_t print = in.readU32();
        s.printAnnotations = (print & kPrintAnnotationsBit) ? 1 : 0;
        s.sheetFrames = (print & kSheetFramesBit) ? 1 : 0;
        s.onePagePerSheet = (print & kOnePagePerSheetBit) ? 1 : 0;
        s.acrossFirst = (print & kAcrossFirstBit) ? 1 : 0;
        s.pageNumbers = (print & kPageNumbersBit) ? 1 : 0;
        // Unlike the other words these two are signed: a stored 65535 becomes -1.
        s.printRows = static_cast<std::int16_t>(in.readU16());
        s.printColumns = static_cast<std::int16_t>(in.readU16());
    } else {
        resetPrintOptions(s);
    }
}

// Writes the newest version whatever version was loaded, so saving also brings an older stream up
// to date.
void writeStream(qzov::OvArchive& out, const ViewSettings& s)
{
    out.writeU32(kSettingsVersion);
    // The order is that of the reads in readStream. The values it skips are still written, since
    // leaving one out would shift all that follow.
    for (std::int32_t v : {s.largeThumbnails, s.thumbnailBarShown, s.thumbnailRows, s.thumbnailAnnotations,
                           s.annotationsHidden, s.statusBarShown, s.documentToolbarShown, s.commentToolbarShown,
                           s.fileObjectSwitch, s.plainThumbnails, s.thumbnailBuilding, s.createCommentFile,
                           s.reservedA})
        out.writeU16(low16(v));
    out.writeU16(static_cast<std::uint16_t>((s.reservedC ? kReservedCBit : 0) | (s.reservedB ? kReservedBBit : 0) |
                                            (s.keepTool ? kKeepToolBit : 0)));
    out.writeString(s.captureDeviceA);
    out.writeString(s.captureDeviceB);
    out.writeU32((s.printAnnotations ? kPrintAnnotationsBit : 0) | (s.sheetFrames ? kSheetFramesBit : 0) |
                 (s.onePagePerSheet ? kOnePagePerSheetBit : 0) | (s.acrossFirst ? kAcrossFirstBit : 0) |
                 (s.pageNumbers ? kPageNumbersBit : 0));
    out.writeU16(static_cast<std::uint16_t>(s.printRows));
    out.writeU16(static_cast<std::uint16_t>(s.printColumns));
}

void showMessage(const SettingsHost& host, const std::string& path)
{
    if (!host.message)
        return;
    std::string text = resourceString(host.resources, kStringSettingsMessage);
    // Only the first "%s" is replaced, as plain text and not by a format function, so percent
    // signs within the path have no effect.
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    if (text.size() > kMessageLimit)
        text.resize(kMessageLimit);
    host.message(text);
}

// Empties the holder before releasing the object, so that its destructor does not release it a
// second time.
template <class I>
void drop(plat::ComRef<I>& held)
{
    if (I* p = held.release())
        p->Release();
}

// Creates the file only when it is not there. Any other failure, such as denied access, is
// returned as it is and the existing file stays untouched.
plat::HRESULT openOrCreate(const std::string& path, plat::IStorage** storage)
{
    plat::HRESULT hr = plat::openDocfile(path.c_str(), kExclusive, storage);
    if (hr == plat::STG_E_FILENOTFOUND)
        hr = plat::createDocfile(path.c_str(), kExclusive, storage);
    return hr;
}

} // namespace

void ViewSettings::reset()
{
    // The assignment below overwrites the whole object, so the two values that survive a reset are
    // set aside first.
    const std::int32_t large = largeThumbnails;
    const std::int32_t barShown = thumbnailBarShown;
    *this = ViewSettings{};
    largeThumbnails = large;
    thumbnailBarShown = barShown;
}

std::string resourceString(plat::ModuleHandle resources, unsigned id)
{
    std::string text;
    plat::loadString(resources, id, text);
    return text;
}

// A variable that is set but empty counts as unset. With neither usable the result is empty, and
// settingsFilePath then stays with the data home.
std::string userSettingsFolder()
{
    if (auto config = plat::environmentVariable("XDG_CONFIG_HOME"); config && !config->empty())
        return *config;
    if (auto home = plat::environmentVariable("HOME"); home && !home->empty())
        return joined(*home, ".config");
    return {};
}

// restricted is only ever set here, never cleared, so the caller must start it at false; a true
// passed in also selects the user folder when the file does not exist yet.
std::string settingsFilePath(const SettingsHost& host, bool& restricted)
{
    const std::string section = resourceString(host.resources, kStringSettingsSection);
    const std::string key = resourceString(host.resources, kStringSettingsKey);
    const std::string name = resourceString(host.resources, kStringSettingsFile);
    std::string path = joined(plat::dataHome(), name);

    bool useUserFolder = false;
    plat::ComRef<plat::IStorage> probe;
    // Opened for exclusive writing because that is how loading and saving will open it.
    const plat::HRESULT hr = plat::openDocfile(path.c_str(), kExclusive, &probe.p);
    if (hr == plat::STG_E_ACCESSDENIED) {
        useUserFolder = true;
    } else if (hr == plat::STG_E_FILENOTFOUND) {
        // The file is missing, so a trial file shows whether the folder takes one. It is deleted
        // on release at the end of this block and leaves nothing behind.
        plat::ComRef<plat::IStorage> trial;
        if (plat::createDocfile(path.c_str(), kExclusive | plat::STGM_DELETEONRELEASE, &trial.p) != plat::S_OK)
            restricted = true;
        useUserFolder = restricted;
    }
    // Ends the exclusive hold on the file, which would otherwise last until this function returns.
    drop(probe);
    if (useUserFolder) {
        const std::string folder = userSettingsFolder();
        if (!folder.empty()) {
            plat::createDirectory(folder);
            path = joined(folder, name);
            restricted = true;
        }
    }
    // Without both names there is nothing to look up in the profile, and the path found above is
    // the result.
    if (section.empty() || key.empty())
        return path;
    char value[1024];
    plat::profileGetString(section.c_str(), key.c_str(), path.c_str(), value, sizeof value, host.profile);
    return value;
}

bool settingsLoad(const SettingsHost& host, const std::string& path, ViewSettings& settings)
{
    if (path.empty())
        return false;
    plat::ComRef<plat::IStorage> file;
    // On a first start this creates an empty file. Opening the stream then reports it as not
    // found, which gives the defaults without a message.
    plat::HRESULT hr = openOrCreate(path, &file.p);
    if (hr != plat::S_OK) {
        settings.reset();
        showMessage(host, path);
        return true;
    }
    const std::u16string stream = plat::toUtf16(resourceString(host.resources, kStringSettingsStream));
    plat::ComRef<plat::IStream> in;
    hr = file->OpenStream(stream.c_str(), nullptr, kExclusive, 0, &in.p);
    if (hr != plat::S_OK) {
        settings.reset();
        if (hr != plat::STG_E_FILENOTFOUND)
            showMessage(host, path);
        return true;
    }
    // Decoding into a copy keeps settings whole until the stream has been read to its end. The
    // copy also carries over documentToolbarShown, which readStream does not set.
    ViewSettings read = settings;
    try {
        qzov::OvArchive archive(in.p, true);
        readStream(archive, read);
        settings = read;
    } catch (const qzov::OvException& e) {
        settings.reset();
        // A stream cut short is taken quietly; one of another version is reported.
        if (e.kind != qzov::OvException::archive || e.cause == qzov::kArchiveBadSchema)
            showMessage(host, path);
    } catch (...) {
        settings.reset();
        showMessage(host, path);
    }
    return true;
}

// Takes the bars' current visibility into settings itself, so the caller sees those values even
// when a later step fails.
bool settingsSave(const SettingsHost& host, const std::string& path, ViewSettings& settings)
{
    if (path.empty())
        return false;
    plat::ComRef<plat::IStorage> file;
    if (openOrCreate(path, &file.p) != plat::S_OK)
        return false;
    if (host.thumbnailBarVisible)
        settings.thumbnailBarShown = host.thumbnailBarVisible() ? 1 : 0;
    if (host.statusBarVisible)
        settings.statusBarShown = host.statusBarVisible() ? 1 : 0;
    const std::u16string name = plat::toUtf16(resourceString(host.resources, kStringSettingsStream));
    plat::ComRef<plat::IStream> out;
    // STGM_CREATE replaces the stream of an earlier save.
    if (file->CreateStream(name.c_str(), kExclusive | plat::STGM_CREATE, 0, 0, &out.p) != plat::S_OK)
        return false;
    try {
        qzov::OvArchive archive(out.p, false);
        writeStream(archive, settings);
        // Flushed inside the try block so that a failure to write the last buffered bytes makes
        // the save return false.
        archive.flush();
    } catch (...) {
        return false;
    }
    // The stream is let go before the storage that contains it is committed.
    drop(out);
    return file->Commit(plat::STGC_DEFAULT) == plat::S_OK;
}

} // namespace viewer
