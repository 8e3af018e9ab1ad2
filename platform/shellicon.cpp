// platform/shellicon.cpp — the desktop's picture for a kind of file: the MIME
// type of the name, the type's icon names, and their files in the icon
// themes, looked up as the freedesktop.org icon theme rules say.
//
// The theme files are the desktop's, not ours: a theme name from a file
// never leaves the icon folders, pictures are read with their sizes bounded,
// and anything unreadable is skipped as if it were not there.

#include "platform/shellicon.h"

#include "platform/environment.h"
#include "platform/freedesktop_internal.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace plat {
namespace {

constexpr const char* kUnknownFileType = "application/octet-stream";
constexpr const char* kDefaultIconTheme = "Adwaita";
constexpr const char* kFallbackIconTheme = "hicolor";
constexpr const char* kThemeGroup = "Icon Theme";
constexpr const char* kPixmapsFolder = "/usr/share/pixmaps";
constexpr std::string_view kPictureExtensions[] = {".png", ".xpm"};
constexpr int kMaxThemeChain = 16;                       // themes inheriting from themes
constexpr std::uintmax_t kMaxPictureFileSize = 8u << 20;   // a small icon is far smaller

bool isPictureFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uintmax_t>(st.st_size) <= kMaxPictureFileSize;
}

// --- MIME types and their icon names

// The value of "type:value" lines (mime/icons, mime/generic-icons) for a
// type, the first data folder that has one winning.
std::string mimeListValue(const char* listName, const std::string& type)
{
    for (const std::string& folder : detail::dataFolders()) {
        std::ifstream in(folder + "/mime/" + listName, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && line.compare(0, colon, type) == 0 && colon + 1 < line.size())
                return line.substr(colon + 1);
        }
    }
    return {};
}

// The type's own icon name, then its group's generic one: "text/html" gives
// "text-html" and "text-x-generic".
std::vector<std::string> iconNamesOfType(const std::string& type)
{
    std::vector<std::string> names;
    std::string own = mimeListValue("icons", type);
    if (own.empty()) {
        own = type;
        std::replace(own.begin(), own.end(), '/', '-');
    }
    names.push_back(std::move(own));
    std::string generic = mimeListValue("generic-icons", type);
    if (generic.empty())
        generic = type.substr(0, type.find('/')) + "-x-generic";
    if (generic != names.front())
        names.push_back(std::move(generic));
    return names;
}

// --- Icon themes

enum class SizeRule { kFixed, kScalable, kThreshold };

struct ThemeDirectory {
    std::string name;   // below the theme's folder, e.g. "16x16/mimetypes"
    SizeRule rule = SizeRule::kThreshold;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
};

struct IconTheme {
    std::vector<std::string> folders;   // the theme's folder in each icon folder that has one
    std::vector<ThemeDirectory> directories;
    std::vector<std::string> inherits;
};

// Where themes live: ~/.icons, then "icons" of every data folder.
std::vector<std::string> iconFolders()
{
    std::vector<std::string> folders;
    if (const std::string home = environmentVariable("HOME").value_or(""); !home.empty())
        folders.push_back(home + "/.icons");
    for (const std::string& data : detail::dataFolders())
        folders.push_back(data + "/icons");
    return folders;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A theme or icon name stays one plain name inside its folder.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

int intValue(const detail::KeyGroup& group, const char* key, int fallback)
{
    const auto it = group.find(key);
    if (it == group.end())
        return fallback;
    try {
        return std::stoi(it->second);
    } catch (...) {
        return fallback;
    }
}

std::vector<std::string> commaList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// A theme's index, parsed once per file and read again when it changes:
// when its inode, size or times to the nanosecond differ. An index
// rewritten within the second it was read (or replaced by another file of
// its size) was once taken for the one parsed before.
struct IndexFileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const IndexFileState&) const = default;
};

IndexFileState indexFileState(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
            std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
}

struct ParsedIndex {
    IndexFileState state;
    std::vector<ThemeDirectory> directories;
    std::vector<std::string> inherits;
};

std::mutex indexCacheLock;
std::map<std::string, ParsedIndex> indexCache;

bool readThemeIndex(const std::string& path, ParsedIndex& out)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    {
        std::lock_guard<std::mutex> hold(indexCacheLock);
        const auto it = indexCache.find(path);
        if (it != indexCache.end() && it->second.state == indexFileState(st)) {
            out = it->second;
            return true;
        }
    }
    const detail::KeyFile file = detail::readKeyFile(path);
    ParsedIndex parsed;
    parsed.state = indexFileState(st);
    if (const std::string* list = detail::keyValue(file, kThemeGroup, "Directories")) {
        for (const std::string& name : commaList(*list)) {
            const auto group = file.find(name);
            if (group == file.end() || name.find("..") != std::string::npos)
                continue;
            // Pictures drawn for a denser screen are not the size asked for.
            if (intValue(group->second, "Scale", 1) != 1)
                continue;
            ThemeDirectory d;
            d.name = name;
            d.size = intValue(group->second, "Size", 0);
            if (d.size <= 0)
                continue;
            const auto type = group->second.find("Type");
            const std::string rule = type == group->second.end() ? "Threshold" : type->second;
            d.rule = rule == "Fixed" ? SizeRule::kFixed : rule == "Scalable" ? SizeRule::kScalable : SizeRule::kThreshold;
            d.minSize = intValue(group->second, "MinSize", d.size);
            d.maxSize = intValue(group->second, "MaxSize", d.size);
            d.threshold = intValue(group->second, "Threshold", 2);
            parsed.directories.push_back(std::move(d));
        }
    }
    if (const std::string* list = detail::keyValue(file, kThemeGroup, "Inherits"))
        parsed.inherits = commaList(*list);
    std::lock_guard<std::mutex> hold(indexCacheLock);
    out = indexCache[path] = std::move(parsed);
    return true;
}

// The theme of that name: its index from the first icon folder that has
// one, its pictures from every icon folder that has its folder.
std::optional<IconTheme> readIconTheme(const std::string& name)
{
    if (!isPlainName(name))
        return std::nullopt;
    IconTheme theme;
    bool indexed = false;
    for (const std::string& folder : iconFolders()) {
        const std::string themeFolder = folder + "/" + name;
        if (!isDirectory(themeFolder))
            continue;
        theme.folders.push_back(themeFolder);
        ParsedIndex index;
        if (!indexed && readThemeIndex(themeFolder + "/index.theme", index)) {
            theme.directories = std::move(index.directories);
            theme.inherits = std::move(index.inherits);
            indexed = true;
        }
    }
    if (!indexed)
        return std::nullopt;
    return theme;
}

// Sizes come from the theme's index, any int it holds: they are compared in
// 64 bits, where their sums and differences cannot overflow.
bool directoryMatchesSize(const ThemeDirectory& d, int size)
{
    const std::int64_t own = d.size, threshold = d.threshold, asked = size;
    switch (d.rule) {
    case SizeRule::kFixed: return own == asked;
    case SizeRule::kScalable: return d.minSize <= size && size <= d.maxSize;
    case SizeRule::kThreshold: return own - threshold <= asked && asked <= own + threshold;
    }
    return false;
}

int directorySizeDistance(const ThemeDirectory& d, int size)
{
    const std::int64_t own = d.size, threshold = d.threshold, minSize = d.minSize, maxSize = d.maxSize,
                       asked = size;
    std::int64_t distance = INT_MAX;
    switch (d.rule) {
    case SizeRule::kFixed: distance = own > asked ? own - asked : asked - own; break;
    case SizeRule::kScalable:
        distance = asked < minSize ? minSize - asked : asked > maxSize ? asked - maxSize : 0;
        break;
    case SizeRule::kThreshold:
        distance = asked < own - threshold ? minSize - asked : asked > own + threshold ? asked - maxSize : 0;
        break;
    }
    return static_cast<int>(std::clamp<std::int64_t>(distance, INT_MIN, INT_MAX));
}

// The picture file of an icon in one theme: in a folder of the size asked
// for, else in the folder of the nearest size. Empty when the theme has none.
std::string iconFileInTheme(const IconTheme& theme, const std::string& icon, int size)
{
    auto fileIn = [&](const ThemeDirectory& d) -> std::string {
        for (const std::string& folder : theme.folders)
            for (std::string_view extension : kPictureExtensions) {
                std::string path = folder + "/" + d.name + "/" + icon;
                path += extension;
                if (isPictureFile(path))
                    return path;
            }
        return {};
    };
    for (const ThemeDirectory& d : theme.directories)
        if (directoryMatchesSize(d, size))
            if (std::string path = fileIn(d); !path.empty())
                return path;
    std::string nearest;
    int best = INT_MAX;
    for (const ThemeDirectory& d : theme.directories) {
        const int distance = directorySizeDistance(d, size);
        if (distance < best)
            if (std::string path = fileIn(d); !path.empty()) {
                nearest = std::move(path);
                best = distance;
            }
    }
    return nearest;
}

// The user's theme (as the desktop's settings name it), the themes it
// inherits from, depth first, and "hicolor" last.
std::vector<IconTheme> themeChain()
{
    std::string userTheme = kDefaultIconTheme;
    for (const std::string& folder : detail::configFolders()) {
        const detail::KeyFile settings = detail::readKeyFile(folder + "/gtk-3.0/settings.ini");
        if (const std::string* name = detail::keyValue(settings, "Settings", "gtk-icon-theme-name");
            name && isPlainName(*name)) {
            userTheme = *name;
            break;
        }
    }
    std::vector<IconTheme> chain;
    std::vector<std::string> seen{kFallbackIconTheme};
    std::vector<std::string> pending{userTheme};   // a stack, so parents come depth first
    while (!pending.empty() && seen.size() < kMaxThemeChain) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        std::optional<IconTheme> theme = readIconTheme(name);
        if (!theme)
            continue;
        for (auto parent = theme->inherits.rbegin(); parent != theme->inherits.rend(); ++parent)
            pending.push_back(*parent);
        chain.push_back(std::move(*theme));
    }
    if (std::optional<IconTheme> fallback = readIconTheme(kFallbackIconTheme))
        chain.push_back(std::move(*fallback));
    return chain;
}

// --- Reading pictures

std::optional<Image> readPngFile(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return std::nullopt;
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(kMaxImageSide) ||
        png.height > static_cast<png_uint_32>(kMaxImageSide)) {
        png_image_free(&png);
        return std::nullopt;
    }
    // BGRA bytes read as little-endian words are 0xAARRGGBB.
    png.format = PNG_FORMAT_BGRA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    static_assert(std::endian::native == std::endian::little);
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

std::optional<Image> readPictureFile(const std::string& path)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0)
        return readPngFile(path);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readXpm(text);
}

// --- Answers kept between calls
//
// Finding a picture reads the MIME lists and walks the themes' folders, far
// too slow for a list that asks for every row. Answers are kept per name and
// size while the files they came from stay as they were: the MIME lists and
// the desktop's settings of every folder the environment names, the icon
// folders, and each theme of the chain with its index. A theme that gains a
// picture changes its folder (its icon cache is written again) or its
// index; a change deeper down is seen once one of those changes.

struct IconSourceStamp {
    std::string path;
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const IconSourceStamp&) const = default;
};

IconSourceStamp iconSourceStamp(std::string path)
{
    IconSourceStamp stamp;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        stamp.present = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changedNs = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    }
    stamp.path = std::move(path);
    return stamp;
}

std::vector<std::string> iconAnswerSources(const std::vector<IconTheme>& chain)
{
    std::vector<std::string> paths;
    for (const std::string& folder : detail::dataFolders())
        for (const char* list : {"/mime/globs2", "/mime/icons", "/mime/generic-icons"})
            paths.push_back(folder + list);
    for (const std::string& folder : detail::configFolders())
        paths.push_back(folder + "/gtk-3.0/settings.ini");
    for (std::string& folder : iconFolders())
        paths.push_back(std::move(folder));
    paths.emplace_back(kPixmapsFolder);
    for (const IconTheme& theme : chain)
        for (const std::string& folder : theme.folders) {
            paths.push_back(folder);
            paths.push_back(folder + "/index.theme");
        }
    return paths;
}

std::vector<IconSourceStamp> iconSourceStamps(std::vector<std::string> paths)
{
    std::vector<IconSourceStamp> stamps;
    stamps.reserve(paths.size());
    for (std::string& path : paths)
        stamps.push_back(iconSourceStamp(std::move(path)));
    return stamps;
}

constexpr std::size_t kMaxKeptAnswers = 512;

struct KeptIconAnswers {
    std::mutex lock;
    bool filled = false;
    std::vector<IconTheme> chain;
    std::vector<IconSourceStamp> sources;
    std::map<std::pair<std::string, int>, std::optional<Image>> answers;

    // Forgets everything when a source changed since the answers were had.
    void checkSources()
    {
        if (filled && iconSourceStamps(iconAnswerSources(chain)) == sources)
            return;
        chain = themeChain();
        sources = iconSourceStamps(iconAnswerSources(chain));
        answers.clear();
        filled = true;
    }
};

KeptIconAnswers& keptIconAnswers()
{
    static KeptIconAnswers kept;
    return kept;
}

std::optional<Image> lookUpSmallIcon(const std::string& name, int size, const std::vector<IconTheme>& chain)
{
    std::string type = detail::mimeTypeOfFileName(name);
    if (type.empty())
        type = kUnknownFileType;
    for (const std::string& icon : iconNamesOfType(type)) {
        if (!isPlainName(icon))
            continue;
        for (const IconTheme& theme : chain)
            if (const std::string path = iconFileInTheme(theme, icon, size); !path.empty())
                if (std::optional<Image> picture = readPictureFile(path))
                    return scaleImage(*picture, size, size);
        // Unthemed pictures, the last place the desktop looks.
        for (std::string_view extension : kPictureExtensions) {
            std::string path = std::string(kPixmapsFolder) + "/" + icon;
            path += extension;
            if (isPictureFile(path))
                if (std::optional<Image> picture = readPictureFile(path))
                    return scaleImage(*picture, size, size);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<Image> shellSmallIcon(std::string_view fileName, int size) noexcept
{
    try {
        if (size < 1 || size > kMaxImageSide)
            return std::nullopt;
        const std::size_t slash = fileName.find_last_of('/');
        const std::string name(fileName.substr(slash == std::string_view::npos ? 0 : slash + 1));
        if (name.empty())
            return std::nullopt;
        KeptIconAnswers& kept = keptIconAnswers();
        std::lock_guard<std::mutex> hold(kept.lock);
        kept.checkSources();
        const auto key = std::make_pair(name, size);
        if (const auto found = kept.answers.find(key); found != kept.answers.end())
            return found->second;
        std::optional<Image> answer = lookUpSmallIcon(name, size, kept.chain);
        if (kept.answers.size() >= kMaxKeptAnswers)
            kept.answers.clear();
        kept.answers.emplace(key, answer);
        return answer;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace plat
