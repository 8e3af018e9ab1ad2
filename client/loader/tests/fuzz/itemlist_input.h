// One input of the loader's item list reader: the bytes are an item list file
// (a header line of column titles, then a line of values for each item) that
// a person imports. Every line that reads as values is written back as the
// export writes a value and read again to the same values; the import makes
// a row only for a line that names a file, with the file in its row, and
// never more rows than the file has lines. A breach aborts, so libFuzzer and
// the seed replay of client_loader_tests report it alike.
#pragma once

#include "client/loader/loader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace itemlistfuzz {

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

// A value as the export writes it and the import reads it back: white space
// as blanks, trimmed.
inline std::string exported(const std::string& value)
{
    std::string out;
    for (const char c : value)
        out.push_back(std::isspace(static_cast<unsigned char>(c)) ? ' ' : c);
    const auto first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, out.find_last_not_of(' ') - first + 1);
}

inline void valuesReadBack(const std::string& line)
{
    std::vector<std::string> fields;
    if (FAILED(loader::parseCsvLine(line, &fields)))
        return;
    std::string written;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].size() > 1000)   // longer values are cut by the writer
            return;
        written += (i ? "," : "") + loader::quoteCsvValue(fields[i]);
    }
    std::vector<std::string> again;
    must(SUCCEEDED(loader::parseCsvLine(written, &again)) && again.size() == fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        must(again[i] == exported(fields[i]));
}

// Reads the input as the file list.csv inside folder, which the caller owns.
inline void readItemList(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        valuesReadBack(text.substr(at, end - at));
        at = end + 1;
    }
    const auto path = folder / "list.csv";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    loader::Loader engine;
    engine.buildColumns();
    engine.definition.numberThreads = 2;
    must(engine.importItemList(path.string(), loader::Phase::Import) == S_OK);
    must(static_cast<std::size_t>(engine.table.rowCount()) <= lines);
    const int fileColumn = engine.table.columnOf(engine.titleOf(loader::ids::kColumnFile));
    must(fileColumn >= 0);
    for (int row = 0; row < engine.table.rowCount(); ++row)
        must(!engine.table.cell(row, fileColumn).empty());
}

} // namespace itemlistfuzz
