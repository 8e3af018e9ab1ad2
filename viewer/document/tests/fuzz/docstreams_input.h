// viewer/document/tests/fuzz/docstreams_input.h — one input of the document
// storage readers: the bytes stand as each stream the viewer reads from a
// comment file or an embedded document ("\005SummaryInformation",
// "ThumbNail", "FILEINFO", "FILENAME", "CONTENTS"), and every reader runs.
#pragma once

#include "viewer/document/pagestorage.h"
#include "viewer/document/storagetree.h"
#include "viewer/document/summary.h"
#include "viewer/engines/thumbnails/thumbnailfile.h"

#include "platform/comref.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace docstreamsfuzz {

inline void putStream(IStorage* storage, const char16_t* name, const std::uint8_t* data, std::size_t size)
{
    plat::ComRef<plat::IStream> stream;
    if (SUCCEEDED(storage->CreateStream(name, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_CREATE, 0,
                                        0, &stream.p)) &&
        size)
        stream->Write(data, static_cast<ULONG>(size), nullptr);
}

// The temporary folder the embedded file would be taken out into is the
// caller's (TEMP); what lands there is deleted.
inline void readAllStreams(const std::uint8_t* data, std::size_t size)
{
    plat::ComRef<IStorage> root;
    if (FAILED(plat::StgCreateDocfile(nullptr,
                                      plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_CREATE, 0,
                                      &root.p)))
        return;
    for (const char16_t* name : {u"\u0005SummaryInformation", u"ThumbNail", u"FILEINFO", u"FILENAME", u"CONTENTS"})
        putStream(root.p, name, data, size);

    viewer::SummaryInfo summary;
    summary.ReadFromStorage(root.p);
    summary.encode();

    plat::ComRef<plat::IStream> thumbnail;
    if (SUCCEEDED(root->OpenStream(u"ThumbNail", nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0,
                                   &thumbnail.p))) {
        viewer::PageThumbnail read;
        if (viewer::ReadThumbnail(thumbnail.p, read))
            plat::gdi::deleteMetaFile(read.metafile);
    }

    std::string path, title;
    if (viewer::LoadFileFromStorage(root.p, path, title))
        plat::deleteFile(path);
    std::uint32_t files = 0;
    bool complete = false;
    viewer::LoadDocumentStorage(root.p, [](std::uint32_t, IStorage*) { return true; }, files, complete);
}

using Bytes = std::vector<std::uint8_t>;

inline Bytes metafile()
{
    return {1, 0, 9, 0, 0, 3, 19, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0x1B, 4,
            124, 0, 96, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
}

// Valid streams: a summary with a thumbnail, a page thumbnail, "FILEINFO",
// "FILENAME" and a "CONTENTS" of a lone count.
inline std::vector<Bytes> seeds()
{
    viewer::SummaryInfo summary;
    summary.text(viewer::SummaryInfo::title) = "TITLE";
    summary.text(viewer::SummaryInfo::revision) = "3";
    summary.counts[viewer::SummaryInfo::pages] = 2;
    summary.times[viewer::SummaryInfo::lastSaved] = 0x01D5000000000000ull;
    summary.metafile = metafile();
    summary.mapMode = 1, summary.xExtent = 96, summary.yExtent = 124;
    const Bytes fileInfo{0, 0, 1, 0, 1, 0, 0, 0};
    Bytes fileName{9};
    for (char c : std::string("plan.tif"))
        fileName.push_back(std::uint8_t(c));
    fileName.insert(fileName.begin() + 1, 'a');
    return {summary.encode(), thumbs::thumbnailRecord(metafile()), fileInfo, fileName,
            Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
}

} // namespace docstreamsfuzz
