// library/extr/extrreference.cpp — paths of references, the reference list
// that merges the extraction file's values, and the report.

#include "library/extr/extr.h"

#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/winerror.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace extr {
namespace {

// An extraction file line is read up to this many characters.
constexpr std::size_t kMaxLine = 2048;

constexpr const char* kLineKeys[] = {kKeyXrefName, kKeyXrefFilePath, kKeyImageFilePath, kKeyXrefUserData};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && plat::equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "{key}value" lines: true when the line starts with "{" and the key.
bool hasKey(std::string_view line, std::string_view key)
{
    return !line.empty() && line[0] == '{' && startsWithIgnoringCase(line.substr(1), key);
}

bool hasAnyKey(std::string_view line)
{
    for (const char* key : kLineKeys)
        if (hasKey(line, key))
            return true;
    return false;
}

// The value of a line: what follows its first "}"; false without one.
bool lineValue(std::string_view line, std::string_view* value)
{
    const std::size_t brace = line.find('}');
    if (brace == std::string_view::npos)
        return false;
    *value = line.substr(brace + 1);
    return true;
}

// One line of the file, cut to kMaxLine characters and at a zero byte, and
// trimmed; false at the end of the file.
bool readLine(std::istream& in, std::string* line)
{
    if (!std::getline(in, *line))
        return false;
    if (line->size() > kMaxLine)
        line->resize(kMaxLine);
    if (const std::size_t zero = line->find('\0'); zero != std::string::npos)
        line->resize(zero);
    *line = std::string(trimmed(*line));
    return true;
}

} // namespace

bool isLocalPath(std::string_view path)
{
    if (path.empty())
        return false;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
        return false;   // \\server\share or //server/share
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':' —
    // two characters at least, so that a drive letter is not one.
    const std::size_t colon = path.find(':');
    if (colon != std::string_view::npos && colon >= 2) {
        const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        bool scheme = isAlpha(path[0]);
        for (std::size_t i = 1; scheme && i < colon; ++i) {
            const char c = path[i];
            scheme = isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        }
        if (scheme)
            return false;
    }
    return true;
}

std::string resolvePath(std::string_view path, std::string_view folder)
{
    if (!path.empty() && isSeparator(path[0]))
        return plat::nativePath(path);
    return plat::nativePath(std::string(folder) + std::string(path));
}

std::string folderOf(std::string_view path)
{
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string_view nameOf(std::string_view path)
{
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool ReferenceList::exists(std::string_view path) const
{
    return isLocalPath(path) &&
           plat::fileAttributes(resolvePath(path, documentFolder_)) != plat::kInvalidAttributes;
}

void ReferenceList::merge(std::string_view value)
{
    value = value.substr(0, value.find('\n'));
    const std::size_t bar = value.find('|');
    const std::string_view path = value.substr(0, bar);
    std::string_view userData = bar == std::string_view::npos ? std::string_view() : value.substr(bar + 1);
    userData = userData.substr(0, kMaxUserData);

    // Schema user data that did not follow its file's line belongs to the
    // reference listed last; it names no file of its own.
    if (startsWithIgnoringCase(path, kWordMlUriPrefix)) {
        if (!entries_.empty())
            entries_.back().userData = std::string(path.substr(0, kMaxUserData));
        return;
    }
    // A longer path would be cut by the report's readers into another one.
    if (path.empty() || path.size() > kMaxPath)
        return;

    // A link's Xref_Name value is its path behind "EMBED_": it has the file
    // name of the path, so that the two lines of one link meet.
    const bool linkName = startsWithIgnoringCase(path, kEmbedPrefix);
    const std::string_view named = linkName ? path.substr(std::strlen(kEmbedPrefix)) : path;
    // A relative path that names a file beside the document is reported as
    // that file's full path, which a reader of the report finds wherever it runs.
    std::string fullPath(path);
    if (!linkName && !isSeparator(path[0]) && exists(path)) {
        std::string resolved = resolvePath(path, documentFolder_);
        if (resolved.size() <= kMaxPath)
            fullPath = std::move(resolved);
    }
    Reference incoming{std::string(nameOf(named)), folderOf(fullPath), fullPath, std::string(userData)};
    for (Reference& entry : entries_) {
        if (!plat::equalsIgnoringCase(entry.name, incoming.name))
            continue;
        if ((!exists(entry.fullPath) && exists(incoming.fullPath)) ||
            (entry.folder.empty() && !incoming.folder.empty())) {
            entry.folder = std::move(incoming.folder);
            entry.fullPath = std::move(incoming.fullPath);
            entry.userData = std::move(incoming.userData);
        } else if (exists(entry.name)) {
            entry.userData = std::move(incoming.userData);
        }
        return;
    }
    entries_.push_back(std::move(incoming));
}

void ReferenceList::mergeExtractionFile(const char* path)
{
    std::ifstream in(plat::nativePath(path), std::ios::binary);
    std::string line;
    bool haveLine = readLine(in, &line);
    while (haveLine) {
        std::string_view value;
        if (!hasAnyKey(line) || !lineValue(line, &value)) {
            haveLine = readLine(in, &line);
            continue;
        }
        std::string merged(value);
        const bool filePath = hasKey(line, kKeyXrefFilePath);
        haveLine = readLine(in, &line);
        // A file path's user data stands on the line right after it;
        // any other next line is read again as a line of its own.
        if (filePath && haveLine && hasKey(line, kKeyXrefUserData) && lineValue(line, &value)) {
            merged += '|';
            merged += value;
            haveLine = readLine(in, &line);
        }
        merge(merged);
    }
}

HRESULT appendReport(const char* reportFile, const std::vector<Reference>& references)
{
    if (references.empty())
        return S_OK;
    std::FILE* report = plat::openFileStream(reportFile, "ab");
    if (!report)
        return E_FAIL;
    bool written = true;
    for (const Reference& entry : references) {
        written = written && std::fprintf(report, "%s\r\n", entry.fullPath.c_str()) >= 0;
        if (!entry.userData.empty())
            written = written && std::fprintf(report, "%s\r\n", entry.userData.c_str()) >= 0;
    }
    written = std::fclose(report) == 0 && written;
    return written ? S_OK : E_FAIL;
}

} // namespace extr
