// integration/cad/tests/fuzz/cadfuzz.cpp — the readers under one input.

#include "integration/cad/tests/fuzz/cadfuzz.h"

#include "integration/cad/av15/avnames.h"
#include "integration/cad/myrio/myrionames.h"
#include "integration/cad/ustn/ustnini.h"

#include "platform/file.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace cadfuzz {

namespace {

void must(bool holds)
{
    if (!holds)
        std::abort();
}

void viewRequest(const std::string& data)
{
    std::string path;
    if (av15::readViewRequest(data.data(), data.size(), path)) {
        must(av15::isQuotablePath(path));
        must(path.size() < av15::kViewDataLongest);
        must(path.find('"') == std::string::npos);
    } else {
        must(path.empty());
    }
}

void names(const std::string& data)
{
    // Files "exist" by a rule of their name, so both mappings are reached.
    const auto exists = [](const std::string& f) { return !f.empty() && (f.size() + f.back()) % 3 != 0; };
    const std::string raster = av15::drawingToRaster(data, exists);
    const std::string drawing = av15::rasterToDrawing(data, exists);
    must(raster.size() <= data.size() + 4 && drawing.size() <= data.size() + 4);
    const std::string bare = av15::withoutDocumentPrefix(data);
    must(bare.size() == data.size() || bare.size() + 6 == data.size());
    if (data.size() >= 4) {
        uint32_t word = 0;
        std::memcpy(&word, data.data(), 4);
        must(av15::requestKind(word) < 0x8000);
    }
}

void selection(const std::string& data)
{
    if (data.empty())
        return;
    const std::size_t size = static_cast<unsigned char>(data[0]);
    const std::string rest = data.substr(1);
    const std::vector<std::string> parts = myrio::readSelection(rest.data(), rest.size());
    std::vector<std::string> files;
    std::size_t named = 0;   // the files with a name, which the form holds
    for (std::size_t i = 1; i < parts.size(); ++i) {
        files.push_back(parts[0] + "/" + parts[i]);
        named += parts[i].find_last_of("\\/") != parts[i].size() - 1;
    }
    std::vector<char> buffer(size + 8, '#');
    const myrio::Selection written = myrio::writeSelection(buffer.data(), size, files);
    for (std::size_t i = size; i < buffer.size(); ++i)
        must(buffer[i] == '#');
    if (written == myrio::Selection::kWritten) {
        const auto back = myrio::readSelection(buffer.data(), size);
        must(!back.empty() && back.size() == named + 1);
    }
    const std::string title = myrio::imageTitle(rest, rest, size);
    must(size == 0 ? title.empty() : title.size() < size);
}

void settingsFile(const std::string& data)
{
    static const std::string file = plat::tempFolder() + "/cadfuzz-" + std::to_string(getpid()) + ".ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
    char out[ustn::kCommandSize + 8];
    for (int kind = -1; kind <= 3; ++kind)
        for (int n = 0; n < 3; ++n) {
            std::memset(out, '#', sizeof out);
            const HRESULT hr = ustn::readCommand(out, file, "AutoCommands", ustn::autoCommandKey(kind, n));
            must(std::memchr(out, '\0', ustn::kCommandSize) != nullptr);
            must(out[ustn::kCommandSize] == '#');
            must((hr == S_OK) == (out[0] != '\0'));
        }
    std::memset(out, '#', sizeof out);
    ustn::readCommand(out, file, ustn::mdlAppSection(data.substr(0, 40)), "OnOpen");
    must(out[ustn::kCommandSize] == '#');
}

} // namespace

void oneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: viewRequest(rest); break;
    case 1: names(rest); break;
    case 2: selection(rest); break;
    default: settingsFile(rest); break;
    }
}

} // namespace cadfuzz
