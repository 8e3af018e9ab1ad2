// viewer/engines/thumbnails/summaryinfo.h — the document summary of a thumbnail
// file: the Summary Information property set (the "\005SummaryInformation"
// stream), as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
struct IStorage;
}

namespace thumbs {

struct SummaryInfo {
    // Title, subject, author, keywords, comments, template, last author,
    // revision number, application name.
    std::array<std::string, 9> strings{};
    // Editing time, last printed, created, last saved (file times).
    std::array<std::uint64_t, 4> times{};
    // Page, word and character counts.
    std::array<std::uint32_t, 3> counts{};
    // The thumbnail: a metafile picture; none while metafile is empty.
    std::int32_t mapMode = 0, xExtent = 0, yExtent = 0;
    std::vector<std::uint8_t> metafile;
    std::array<std::uint8_t, 16> classId{};

    // The stream's bytes: one section of the properties that are set.
    std::vector<std::uint8_t> encode() const;
    // Takes the properties of the stream's Summary Information section, when
    // it has one; false for bytes too short for the header. Properties the
    // section lacks read as empty; a zero created time reads as now.
    bool decode(const std::vector<std::uint8_t>& bytes);
};

// The summary stream of an open storage: read into info (found false and
// info unchanged when the storage has none; a stream larger than any
// summary is refused as damaged), or rewritten from its start, made when
// missing. S_OK (0) or the failure's code; nothing is committed.
std::int32_t readSummaryStream(plat::IStorage* storage, SummaryInfo& info, bool& found);
std::int32_t writeSummaryStream(plat::IStorage* storage, const SummaryInfo& info);

// Reads the summary of the compound file at path into info; found is false
// (info unchanged) when the file has no summary stream. A failure to open
// the file or read the stream is its result code.
std::int32_t readSummaryFile(const char* path, SummaryInfo& info, bool& found);
// Writes the summary into the compound file at path, made when missing; the
// stream is rewritten from its start. S_OK (0) or the failure's code.
std::int32_t writeSummaryFile(const char* path, const SummaryInfo& info);

// The current time as a file time (100 ns since 1601).
std::uint64_t fileTimeNow();

} // namespace thumbs
