// One input of the design-file readers: the bytes are a design file a person
// opens, taken through every reader of the library (smart text, the end of
// the design, raster references, the reference listing, renaming and
// clearing an attachment, setting and deleting smart text, attaching and
// detaching). Whatever the bytes, what a reader reports lies inside them, and
// a change that fails leaves the file as it was; a breach aborts, so
// libFuzzer and the seed replay of library_cadf_tests report it alike.
#pragma once

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/tests/entryfixture.h"
#include "library/cadf/vyxreff.h"

#include <cstdlib>
#include <filesystem>

namespace designfuzz {

// The smart-text key the readers look for.
inline constexpr std::uint32_t kKey = 4711;

inline void must(bool holds)
{
    if (!holds)
        std::abort();
}

// Takes the file through every reader inside folder, which the caller owns.
inline void throughEveryReader(const std::filesystem::path& folder, const cadftest::Bytes& bytes)
{
    using namespace cadftest;
    const auto path = folder / "input.dgn";
    const auto fresh = [&] { writeFile(path, bytes); };
    const auto unchangedUnless = [&](HRESULT hr) { must(hr == S_OK || readFile(path) == bytes); };
    writeFile(folder / "ref.dgn", designFile(false, {}));

    fresh();
    char text[1024];
    DWORD offset = 0, end = 0;
    if (vyxcadf_ustnSmartTextFindElement(text, sizeof text, 0, &offset, &end, kKey, path.c_str()) == S_OK)
        must(offset < bytes.size() && end <= bytes.size());
    if (vyxcadf_ustnExtractEOF(&end, path.c_str()) == S_OK)
        must(end <= bytes.size());
    if (vyxcadf_ustnRastRefFindFirst(&offset, &end, nullptr, path.c_str()) == S_OK)
        must(offset < bytes.size());
    (void)vyxcadf_reffSmartTextGet(text, sizeof text, kKey, path.c_str());

    {
        Entry listed(path);
        if (vyxcadf_ustnExtractReferenceFileList(listed.entry.get(), listed.entry.get()) == S_OK) {
            must(listed.entry->endOfDesign <= bytes.size());
            for (std::size_t i = 0; i < listed.count(); ++i) {
                DWORD at = listed.child(i).attachmentOffset;
                must(at < bytes.size());
                DWORD eod = listed.entry->endOfDesign;
                unchangedUnless(vyxcadf_ustnRefFileRename(path.c_str(), &at, &eod, "renamed.dgn"));
                fresh();
                at = listed.child(i).attachmentOffset;
                eod = listed.entry->endOfDesign;
                unchangedUnless(vyxcadf_ustnRefFileClearFullPath(path.c_str(), &at, &eod));
                fresh();
            }
        }
    }

    unchangedUnless(vyxcadf_reffSmartTextSet("a new\ntext of two lines", kKey, path.c_str()));
    fresh();
    (void)vyxcadf_reffSmartTextDelete(kKey, path.c_str());
    fresh();
    unchangedUnless(vyxcadf_reffAttach(path.c_str(), (folder / "ref.dgn").c_str()));
    fresh();
    unchangedUnless(vyxcadf_reffAttachById(path.c_str(), (folder / "ref.dgn").c_str(), kKey));
    fresh();
    unchangedUnless(vyxcadf_reffRasterAttach(path.c_str(), (folder / "new.tif").c_str()));
    fresh();
    unchangedUnless(vyxcadf_reffDetach(path.c_str(), (folder / "one.dgn").c_str()));
}

} // namespace designfuzz
