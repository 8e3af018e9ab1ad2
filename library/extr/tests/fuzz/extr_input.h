// One input of the link extraction program's readers. The first byte picks
// the file the rest is: a Word XML document, an XML document (schema
// includes), an extraction file merged into a reference list, or the control
// file. Whatever the bytes, the scan ends with S_OK and a report, the merged
// references keep their paths and user data within the report's lengths, and
// a control file is read or refused; a breach aborts, so libFuzzer and the
// seed replay of library_extr_tests report it alike.
#pragma once

#include "library/extr/extr.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace extrfuzz {

enum Reader : std::uint8_t { kWordXml = 0, kXml = 1, kExtractionFile = 2, kControlFile = 3, kReaders = 4 };

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

inline void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Reads the input inside folder, which the caller owns.
inline void readInput(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const auto reader = static_cast<Reader>(data[0] % kReaders);
    ++data;
    --size;
    const auto report = folder / "report.Out";
    std::error_code ignored;
    std::filesystem::remove(report, ignored);
    switch (reader) {
    case kWordXml:
    case kXml: {
        const auto document = folder / "input.xml";
        writeFile(document, data, size);
        extr::Control control;
        control.scanFile = document.string();
        control.reportFile = report.string();
        must(extr::scanFileOfType(control, reader == kWordXml ? extr::kFileTypeWordXml : extr::kFileTypeXml) == S_OK);
        break;
    }
    case kExtractionFile: {
        const auto extraction = folder / "input.tmp";
        writeFile(extraction, data, size);
        extr::ReferenceList references(folder.string() + "/");
        references.mergeExtractionFile(extraction.string().c_str());
        for (const extr::Reference& r : references.entries())
            must(r.fullPath.size() <= extr::kMaxPath && r.userData.size() <= extr::kMaxUserData);
        must(extr::appendReport(report.string().c_str(), references.entries()) == S_OK);
        break;
    }
    default: {
        const auto controlFile = folder / "input.ini";
        writeFile(controlFile, data, size);
        extr::Control control;
        if (extr::readControl(controlFile.string().c_str(), &control) == S_OK)
            must(!control.scanFile.empty() && control.scanFile.size() <= extr::kMaxPath &&
                 !control.reportFile.empty() && control.reportFile.size() <= extr::kMaxPath &&
                 control.wordMlSchemaMgmt >= 0 && control.wordMlSchemaMgmt <= 9);
        break;
    }
    }
}

} // namespace extrfuzz
