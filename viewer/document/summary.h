// viewer/document/summary.h — the document summary of a comment file or a
// document storage: the Summary Information property set in the stream
// "\005SummaryInformation", read and written through the one encoder the
// engines' thumbnail files use.
#pragma once

#include "viewer/engines/thumbnails/summaryinfo.h"

#include "platform/storage.h"
#include "viewer/document/dochost.h"

#include <string>
#include <string_view>

namespace viewer {

class SummaryInfo : public thumbs::SummaryInfo {
public:
    // Indexes into strings, times and counts.
    enum String : std::size_t { title, subject, author, keywords, comments, templateName, lastAuthor, revision,
                                application };
    enum Time : std::size_t { editTime, lastPrinted, created, lastSaved };
    enum Count : std::size_t { pages, words, characters };

    bool modified = false;

    std::string& text(String which) { return strings[which]; }
    const std::string& text(String which) const { return strings[which]; }

    // Empty strings, zero times and counts, no thumbnail.
    void Clear();
    void CopyFrom(const SummaryInfo& other) { *this = other; }
    bool HasClassId(const ClassIdBytes& id) const noexcept { return classId == id; }
    // The application name compared ignoring letter case.
    bool IsApplication(std::string_view name) const;

    // S_OK when read, S_FALSE when the storage has no summary stream (the
    // values stay as they were), else the failure's code. A created time of
    // 0 reads as now. Clears modified when read.
    HRESULT ReadFromStorage(IStorage* storage);
    // The stream rewritten from its start (made when missing): S_OK or the
    // failure's code. Clears modified when written.
    HRESULT WriteToStorage(IStorage* storage);
    // The compound file at path, opened transacted, deny-write, read.
    HRESULT ReadFromFile(const char* path);
    // The compound file at path, opened (made when missing) transacted and
    // exclusive, committed; reverted on a failure.
    HRESULT WriteToFile(const char* path);
};

} // namespace viewer
