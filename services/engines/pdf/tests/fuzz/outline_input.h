// One input of the PDF bookmark readers: the bytes are a PDF a merge job
// takes in (its bookmarks copied under the merged document's, the first and
// last of them read and gathered under a parent bookmark, the tree counted
// as the document is written) and an extraction job searches for its
// section's bookmarks. Whatever the outline holds (loops, lists that run
// into their parents, destinations of every kind), each job ends with its
// answer in bounded time and memory and writes a PDF that reads again or
// none. A breach aborts, so libFuzzer and the seed replay of
// services_engines_pdf_tests report it alike.
#pragma once

#include "services/engines/pdf/vyxpdfmerge.h"

#include "platform/profile.h"

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace outlinefuzz {

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

inline bool readsAgain(const std::filesystem::path& pdf)
{
    try {
        QPDF read;
        read.setSuppressWarnings(true);
        read.processFile(pdf.c_str());
        read.getRoot();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the input, written as input.pdf inside folder (which the caller
// owns), through a merge of it with itself and an extraction of its section.
inline void throughTheJobs(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const auto input = folder / "input.pdf";
    const auto merged = folder / "merged.pdf";
    const auto extracted = folder / "extracted.pdf";
    const auto job = folder / "job.ini";
    if (!std::filesystem::exists(job)) {
        const auto put = [&](const char* section, const char* key, const std::string& value) {
            plat::profileWriteString(section, key, value.c_str(), job.c_str());
        };
        put("AdobeAPIMergeParams", "NumFiles", "2");
        put("AdobeAPIMergeParams", "TargetFileName", merged.string());
        put("AdobeAPIMergeParams", "File1", input.string());
        put("AdobeAPIMergeParams", "File1BMarkTitle", "A");
        put("AdobeAPIMergeParams", "File2", input.string());
        put("AdobeAPIMergeParams", "File2BMarkTitle", "B");
        put("AdobeAPIExtractionParams", "SourceFileName", input.string());
        put("AdobeAPIExtractionParams", "TargetFileName", extracted.string());
        put("AdobeAPIExtractionParams", "ExtractionStartingPoint", "A");
    }
    std::error_code ignored;
    std::filesystem::remove(merged, ignored);
    std::filesystem::remove(extracted, ignored);
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    if (vyxpdfmerge_MergePDFFiles(job.c_str()) == 0)
        must(readsAgain(merged));
    if (vyxpdfmerge_ExtractPDFSection(job.c_str()) == 0)
        must(readsAgain(extracted));
}

} // namespace outlinefuzz
