// core/objects/files/tracking.cpp — document tracking records.

#include "core/objects/files/tracking.h"

#include "core/objects/errors/errorinternal.h"
#include "core/objects/session/session.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using qanobj::guarded;

namespace {

namespace fs = std::filesystem;

// Relative to the data home. The trailing slash matters: saveRecord appends the record's file name
// straight to folderPath().
constexpr char kFolder[] = "zevozizi/doctrack/";
constexpr char kTempPrefix[] = ".writing.";   // never matches a record's name
// strtol stops at this character, so a history of 11, separator, 42 reads as 11 both in
// firstOperation and in numberOut.
constexpr char kOperationSeparator = '\x04';
// A record is a few kilobytes even with every markup slot used.
constexpr std::uintmax_t kMaxRecordBytes = 4u << 20;

// These names are the keys stored in the record files. Changing a spelling other than its case
// makes the pairs of existing records read as absent.
constexpr char kFileSpec[] = "VYXFileSpec";
constexpr char kLibraryType[] = "VYXLibraryType";
constexpr char kId[] = "VYXId";
constexpr char kVersion[] = "VYXVersion";
constexpr char kDraft[] = "VYXDraft";
constexpr char kOperation[] = "VYXOperation";
constexpr char kTitle[] = "VYXTitle";
constexpr char kFileSize[] = "VYXFileSize";
constexpr char kFileDate[] = "VYXFileDate";
constexpr char kLibraryName[] = "VYXLibraryName";

// Slot keys end in an underscore and slotName appends the number, so slot 3 keeps its path under
// "VYXMarkupFileSpec_3". A non-empty value under this key is what marks a slot as taken.
constexpr char kMarkupFileSpec[] = "VYXMarkupFileSpec_";
constexpr char kMarkupFile[] = "VYXMarkupFile_";
constexpr char kMarkupId[] = "VYXMarkupId_";
constexpr char kMarkupVersion[] = "VYXMarkupVersion_";
constexpr char kMarkupDraft[] = "VYXMarkupDraft_";
constexpr char kMarkupParentVersion[] = "VYXMarkupParentVersion_";
constexpr char kMarkupParentDraft[] = "VYXMarkupParentDraft_";
constexpr char kMarkupTitle[] = "VYXMarkupTitle_";
constexpr char kMarkupAuthor[] = "VYXMarkupCurVersAuthor_";
constexpr char kMarkupFileSize[] = "VYXMarkupFileSize_";
constexpr char kMarkupFileDate[] = "VYXMarkupFileDate_";

// ---- Document id fields by repository type ------------------------------------------

struct IdField {
    std::size_t offset;   // in the document id record; 0: the type has none
    // The whole buffer with its closing zero: setField stores at most size - 1 characters.
    std::size_t size;
};
struct IdFields {
    IdField id, version, draft;
};

// Describes where each repository type keeps its id, version and draft inside DocId, so that
// fieldOf and setField need no switch of their own. An unknown type, or a field the type lacks,
// has offset 0, which makes reads return empty text and writes do nothing.
IdFields idFieldsOf(LONG type)
{
    switch (type) {
    case vyxLibTypeVelcorDoc:
        return {{offsetof(DocId, id.velcor.achDocId), sizeof(DocIdVelcor::achDocId)},
                {offsetof(DocId, id.velcor.achVersion), sizeof(DocIdVelcor::achVersion)},
                {offsetof(DocId, id.velcor.achDraft), sizeof(DocIdVelcor::achDraft)}};
    case vyxLibTypeBrixomDS:
        return {{offsetof(DocId, id.brixom.achItemId), sizeof(DocIdBrixom::achItemId)},
                {offsetof(DocId, id.brixom.achVersionId), sizeof(DocIdBrixom::achVersionId)},
                {0, 0}};
    case vyxLibTypeHoldfastMgr:
        return {{offsetof(DocId, id.holdfast.achItemId), sizeof(DocIdHoldfast::achItemId)},
                {offsetof(DocId, id.holdfast.achVersion), sizeof(DocIdHoldfast::achVersion)},
                {0, 0}};
    default: return {};
    }
}

// The length is bounded by the field size, so a field filled to its last byte without a closing
// zero is read whole and the read never runs into its neighbour.
std::string fieldOf(const DocId& id, IdField field)
{
    if (!field.offset)
        return {};
    const char* text = reinterpret_cast<const char*>(&id) + field.offset;
    return std::string(text, strnlen(text, field.size));
}

// Clears the whole field first, so no tail of a longer earlier value stays behind the new one.
// Longer values are cut to size - 1 bytes, which keeps the last byte zero: in a 16-byte field, 20
// characters become 15. An empty value just clears the field.
void setField(DocId& id, IdField field, const std::string& value)
{
    if (!field.offset)
        return;
    char* text = reinterpret_cast<char*>(&id) + field.offset;
    std::memset(text, 0, field.size);
    std::memcpy(text, value.data(), std::min(value.size(), field.size - 1));
}

// ---- Records in memory --------------------------------------------------------------

bool sameText(const std::string& a, const std::string& b) { return vyxutil_utlStricmp(a.c_str(), b.c_str()) == 0; }

// An ordered list of pairs searched from the front. Order survives a load and save, because set
// replaces in place and appends only new names. Should a file hold a name twice, the first one is
// read and changed, and the later one is carried along untouched.
class Record {
public:
    // The pointer refers into pairs_, so a later set may change its text or, by appending,
    // invalidate it. Use or copy the value before calling set.
    const std::string* find(const std::string& name) const
    {
        for (const auto& [n, v] : pairs_)
            if (sameText(n, name))
                return &v;
        return nullptr;
    }
    // An absent pair and an empty one look alike here. Where the difference counts, as in
    // operationMatches, use find.
    std::string value(const std::string& name) const
    {
        const std::string* v = find(name);
        return v ? *v : std::string();
    }
    void set(const std::string& name, std::string value)
    {
        for (auto& [n, v] : pairs_)
            if (sameText(n, name)) {
                // Only the value changes; the name keeps the spelling it was stored with.
                v = std::move(value);
                return;
            }
        pairs_.emplace_back(name, std::move(value));
    }
    bool empty() const { return pairs_.empty(); }

    // The file form: every name and value ended by a zero byte.
    std::string bytes() const
    {
        std::string out;
        for (const auto& [n, v] : pairs_) {
            // Going through c_str() cuts a string at an embedded zero, which would otherwise shift
            // every later name and value by one. The + 1 takes the closing zero along: the pair
            // VYXId, A1 takes 6 + 3 = 9 bytes.
            out.append(n.c_str(), std::strlen(n.c_str()) + 1);
            out.append(v.c_str(), std::strlen(v.c_str()) + 1);
        }
        return out;
    }
    // Half as many pairs as the bytes hold zeros; a trailing string without
    // its zero, or a name without value, is not a pair.
    static Record fromBytes(const std::string& bytes)
    {
        Record record;
        std::size_t at = 0;
        while (true) {
            // With the bytes A 0 1 0 B 0, the first round finds zeros at 1 and 3, stores A = 1 and
            // moves to 4. The second finds the zero at 5 but none after it, so B is dropped.
            const std::size_t nameEnd = bytes.find('\0', at);
            if (nameEnd == std::string::npos)
                break;
            const std::size_t valueEnd = bytes.find('\0', nameEnd + 1);
            if (valueEnd == std::string::npos)
                break;
            record.pairs_.emplace_back(bytes.substr(at, nameEnd - at), bytes.substr(nameEnd + 1, valueEnd - nameEnd - 1));
            at = valueEnd + 1;
        }
        return record;
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// The first operation id of a record's operation history.
LONG firstOperation(const std::string& history) { return static_cast<LONG>(std::strtol(history.c_str(), nullptr, 10)); }

// ---- Record files ---------------------------------------------------------------------

std::string folderPath() { return plat::dataHome() + "/" + kFolder; }

// The local path with '\' separators, as records keep it.
std::string normalisedSpec(const char* fileSpec)
{
    // A null path must be turned away before this call, since a std::string cannot be built from
    // null; findBySpec and objectAdd both check first.
    std::string spec = fileSpec;
    // Letter case is kept as given; the path comparison in findAmong ignores it.
    std::replace(spec.begin(), spec.end(), '/', '\\');
    return spec;
}

// "plan.dwg" → "plan_dwg", "plan" → "plan".
std::string recordStem(const std::string& spec)
{
    const std::size_t slash = spec.find_last_of("\\/");
    std::string name = slash == std::string::npos ? spec : spec.substr(slash + 1);
    // Only the last dot is replaced: "C:\jobs\plan.v2.dwg" gives "plan.v2_dwg". Files of the same
    // name in different folders share a stem, as do "plan.dwg" and "plan_dwg", so the stem only
    // narrows a search and the stored path decides.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name[dot] = '_';
    return name;
}

// The record files of the folder whose names start with prefix, in name order.
std::vector<fs::path> recordFiles(const std::string& prefix)
{
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code form, a folder that cannot be opened, such as one not created yet, gives
    // an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folderPath(), error)) {
        const std::string name = entry.path().filename().string();
        // A temporary left by an interrupted write may hold half a record. It has to be skipped by
        // name, because findByDocId passes an empty prefix to scan the whole folder.
        if (name.rfind(kTempPrefix, 0) == 0 || !entry.is_regular_file(error))
            continue;
        if (vyxutil_utlStrnicmp(name.c_str(), prefix.c_str(), prefix.size()) == 0)
            files.push_back(entry.path());
    }
    // Makes the first match the same whatever order the directory is listed in. The order is that
    // of text, not of numbers: "plan_dwg.10" comes before "plan_dwg.2".
    std::sort(files.begin(), files.end());
    return files;
}

// Returns false for a file that is gone, too large or unreadable. findAmong then passes over it,
// so one bad file does not end a search.
bool loadRecord(const fs::path& file, Record& record)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // The size is tested before the buffer is allocated, so a huge stray file in the folder costs
    // no memory.
    if (error || size > kMaxRecordBytes)
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that has become shorter since its size was taken fails here and is not parsed in
    // part. An empty file passes and gives a record without pairs.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return false;
    record = Record::fromBytes(bytes);
    return true;
}

// A record together with the file it came from, so that a changed record can be written back to
// that same file through saveRecord's from.
struct Found {
    fs::path file;
    Record record;
};

// Operation 0 accepts any record, and a record without a history accepts any operation. Otherwise
// only the first entry counts: the history 11, 42 matches 11 but not 42.
bool operationMatches(const Record& record, LONG operation)
{
    const std::string* history = record.find(kOperation);
    return operation == 0 || !history || firstOperation(*history) == operation;
}

// The first record of the candidates whose pair equals wanted.
HRESULT findAmong(const std::vector<fs::path>& candidates, const char* pair, const std::string& wanted, LONG operation,
                  Found& found)
{
    for (const fs::path& file : candidates) {
        Record record;
        if (!loadRecord(file, record) || !sameText(record.value(pair), wanted) || !operationMatches(record, operation))
            continue;
        // Only the search by id can get here, since a match on the path means the path is not
        // empty. The search ends at such a record and does not go on to later candidates.
        if (record.value(kFileSpec).empty())
            return E_FAIL;
        // Filled only on success. objectAdd and saveRecord rely on this: after a failed search the
        // file is still empty, which they take to mean that there is no record yet.
        found = {file, std::move(record)};
        return S_OK;
    }
    return E_FAIL;
}

// Reads only the files that share the path's stem, then compares the full stored path. Operation 0
// leaves the history out of the comparison.
HRESULT findBySpec(const char* fileSpec, LONG operation, Found& found)
{
    if (!fileSpec || !*fileSpec)
        return E_INVALIDARG;
    const std::string spec = normalisedSpec(fileSpec);
    // The closing dot keeps longer names out: the prefix "plan_dwg." matches "plan_dwg.0" but not
    // "plan_dwg2.0".
    return findAmong(recordFiles(recordStem(spec) + "."), kFileSpec, spec, operation, found);
}

// The id is not part of the file names, so this loads the folder's records one after another until
// one matches. Only the id text and the operation are compared, not the library type, version or
// draft; of several matches the first in name order wins.
HRESULT findByDocId(const DocId* docId, LONG operation, Found& found)
{
    if (!docId)
        return E_INVALIDARG;
    const std::string id = fieldOf(*docId, idFieldsOf(docId->lLibType).id);
    // Also the way out for an unknown library type, whose id reads as empty.
    if (id.empty())
        return E_INVALIDARG;
    return findAmong(recordFiles(""), kId, id, operation, found);
}

// Writes the record in place of the file it was read from (from; the
// writer holds the folder's lock since), else in place of the file that
// holds its path and first operation, or under the first free name. A record
// read from a file goes back there whatever its values now say: looked up
// again by a first operation it no longer has (one set anew, or a history
// that was no number), it would be written a second time beside itself.
HRESULT saveRecord(const Record& record, const fs::path& from = {})
{
    // Takes no lock itself: the caller must hold FolderLock from before its search until this
    // returns, or another writer could take the same free name or have its change overwritten.
    const std::string spec = record.value(kFileSpec);
    if (spec.empty())
        return E_FAIL;
    fs::path target = from;
    Found existing;
    if (target.empty() && SUCCEEDED(findBySpec(spec.c_str(), firstOperation(record.value(kOperation)), existing)))
        target = existing.file;
    if (target.empty()) {
        const std::string stem = folderPath() + recordStem(spec) + ".";
        // Takes the smallest free number: with .0 and .1 present the record becomes .2, and once
        // .0 is deleted the next new record takes .0 again.
        for (int i = 0; target.empty(); ++i)
            if (plat::fileAttributes(stem + std::to_string(i)) == plat::kInvalidAttributes)
                target = stem + std::to_string(i);
    }
    std::error_code error;
    // If the folder cannot be made, opening the temporary file fails and the write check returns
    // E_FAIL.
    fs::create_directories(folderPath(), error);
    // Lies in the target's own folder, so the rename stays within one file system. The name is
    // derived from the target's, so two writers of one record would share it; the folder lock
    // keeps them apart.
    const fs::path temporary = fs::path(folderPath()) / (kTempPrefix + target.filename().string());
    const std::string bytes = record.bytes();
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The flush brings buffered write errors to light here, while the old record is still in
        // place.
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            fs::remove(temporary, error);
            return E_FAIL;
        }
    }
    // Replaces an existing target. Readers take no lock and depend on this step: they open either
    // the old record or the new one. If it fails, the old record stays and only the temporary is
    // removed.
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return E_FAIL;
    }
    return S_OK;
}

// The folder's named lock, held by every writer for its read-modify-write.
class FolderLock {
public:
    // The lock is named by the folder path, so it covers all records at once. Being an object, it
    // is released on every return path and when an exception unwinds the scope.
    FolderLock() { vyxutil_fileGetLock(&lock_, folderPath().c_str()); }
    ~FolderLock() { vyxutil_fileReleaseLock(&lock_); }
    // A copy would release the same lock a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    DWORD lock_ = 0;
};

// ---- Values out ----------------------------------------------------------------------

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, as substr would throw for a start of npos.
    if (first == std::string::npos)
        return {};
    // Both positions are inclusive, hence the + 1: two blanks, "ab" and a blank give first 2, last
    // 3 and length 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A null buffer or a size of zero is skipped, which is what lets callers of the getters leave out
// values they do not want.
void copyTrimmed(char* out, std::size_t size, const std::string& value)
{
    if (out && size)
        vyxutil_utlSafeStrcpy(out, size, trimmed(value).c_str());
}

// An absent pair or text that is no number gives 0. Given an operation history, it gives the first
// id.
void numberOut(LONG* out, const std::string& value)
{
    if (out)
        *out = static_cast<LONG>(std::strtol(value.c_str(), nullptr, 10));
}

std::string fileStat(const char* path, bool wantSize)
{
    // Both start at zero, so "0" is recorded for a value the call leaves unset.
    DWORD size = 0;
    LONG date = 0;
    vyxutil_fileGetFileStats(&size, &date, path);
    return std::to_string(wantSize ? static_cast<LONG>(size) : date);
}

std::string slotName(const char* prefix, int slot) { return prefix + std::to_string(slot); }

// The record's document id: the fields of the type it names.
void docIdOut(DocId* id, const Record& record)
{
    if (!id)
        return;
    // The type comes first because it selects the fields written below. Fields the type lacks are
    // not touched: for a Brixom record no draft is written and the caller's bytes stay.
    LONG type = 0;
    vyxdmobj_LibraryGetTypeFromString(&type, record.value(kLibraryType).c_str());
    id->lLibType = type;
    const IdFields fields = idFieldsOf(type);
    setField(*id, fields.id, trimmed(record.value(kId)));
    setField(*id, fields.version, trimmed(record.value(kVersion)));
    setField(*id, fields.draft, trimmed(record.value(kDraft)));
}

// ---- Operations ------------------------------------------------------------------------

void setDocumentPairs(Record& record, const DocId& id)
{
    char type[32] = {};
    vyxdmobj_LibraryGetStringFromType(type, sizeof type, id.lLibType);
    record.set(kLibraryType, type);
    const IdFields fields = idFieldsOf(id.lLibType);
    // The id is written even when empty, whereas an empty version or draft is left out. Adding a
    // file again without a version therefore keeps the version already recorded.
    record.set(kId, fieldOf(id, fields.id));
    if (const std::string version = fieldOf(id, fields.version); !version.empty())
        record.set(kVersion, version);
    if (const std::string draft = fieldOf(id, fields.draft); !draft.empty())
        record.set(kDraft, draft);
}

HRESULT objectAdd(const char* fileSpec, const char* title, const DocId* docId, const char* libraryName, LONG operation)
{
    if (!libraryName || !*libraryName || !fileSpec || !*fileSpec || !docId)
        return E_FAIL;
    // Taken before the search, so that the record read, extended and saved cannot be changed by
    // another writer in between.
    FolderLock lock;
    Found found;
    Record record;
    // Operation 0 finds the path's record whatever its history, so a repeated add extends one
    // record instead of starting a second.
    if (SUCCEEDED(findBySpec(fileSpec, 0, found)))
        record = std::move(found.record);
    else
        record.set(kFileSpec, normalisedSpec(fileSpec));
    // Stays empty for a new record, which tells saveRecord to choose the file name.
    const fs::path from = found.file;
    setDocumentPairs(record, *docId);
    const std::string* history = record.find(kOperation);
    // Appends to the history: 11 followed by an add with 42 becomes 11, separator, 42, and later
    // searches still compare 11. The text is built as a copy before set replaces the value history
    // points to.
    std::string operations = history && !history->empty() ? *history + kOperationSeparator : std::string();
    record.set(kOperation, operations + std::to_string(operation));
    // A null title keeps the one recorded earlier; an empty title overwrites it.
    if (title)
        record.set(kTitle, title);
    // Uses the path as the caller gave it, not the stored form with '\' separators, which need not
    // name a file on every platform.
    record.set(kFileSize, fileStat(fileSpec, true));
    record.set(kFileDate, fileStat(fileSpec, false));
    record.set(kLibraryName, libraryName);
    saveRecord(record, from);
    return S_OK;
}

// A failed search passes its own error on, so callers can tell a bad argument from a file that
// could not be deleted.
HRESULT deleteFound(HRESULT searched, const Found& found)
{
    if (FAILED(searched))
        return searched;
    return plat::deleteFile(found.file.string()) == 0 ? S_OK : E_FAIL;
}

HRESULT markupAdd(const char* markupPath, const char* title, const DocId* markupId, const DocId* parentId,
                  const char* author, const char* parentFileSpec)
{
    if (!markupPath || !*markupPath)
        return E_FAIL;
    FolderLock lock;
    Found parent;
    // Every search error becomes E_FAIL here, including the E_INVALIDARG for an empty parent path.
    // The parent must have been added before its markups.
    if (FAILED(findBySpec(parentFileSpec, 0, parent)))
        return E_FAIL;
    Record& record = parent.record;
    int slot = 0;
    // Slots are tested by their path alone: with 0 and 1 filled the new markup goes to 2. When all
    // are taken the function returns before anything is changed.
    while (slot < kTrackingMarkupSlots && !record.value(slotName(kMarkupFileSpec, slot)).empty())
        ++slot;
    if (slot == kTrackingMarkupSlots)
        return E_FAIL;
    record.set(slotName(kMarkupFileSpec, slot), markupPath);
    const std::string path = markupPath;
    const std::size_t slash = path.find_last_of("\\/");
    // The bare name is kept beside the full path because the lookup by markup file name compares
    // only this value.
    record.set(slotName(kMarkupFile, slot), slash == std::string::npos ? path : path.substr(slash + 1));
    // The markup's own library type is not stored. markupOut decodes these fields with the parent
    // record's type, so both documents are expected to be in the same type of repository.
    if (markupId) {
        const IdFields fields = idFieldsOf(markupId->lLibType);
        record.set(slotName(kMarkupId, slot), fieldOf(*markupId, fields.id));
        record.set(slotName(kMarkupVersion, slot), fieldOf(*markupId, fields.version));
        if (fields.draft.offset)
            record.set(slotName(kMarkupDraft, slot), fieldOf(*markupId, fields.draft));
    }
    if (parentId) {
        const IdFields fields = idFieldsOf(parentId->lLibType);
        // Only the parent's version and draft are kept per slot; its id is already in the record
        // under VYXId.
        record.set(slotName(kMarkupParentVersion, slot), fieldOf(*parentId, fields.version));
        if (fields.draft.offset)
            record.set(slotName(kMarkupParentDraft, slot), fieldOf(*parentId, fields.draft));
    }
    if (title)
        record.set(slotName(kMarkupTitle, slot), title);
    if (author)
        record.set(slotName(kMarkupAuthor, slot), author);
    record.set(slotName(kMarkupFileSize, slot), fileStat(markupPath, true));
    record.set(slotName(kMarkupFileDate, slot), fileStat(markupPath, false));
    return saveRecord(record, parent.file);
}

// Reads slot's values (its path already checked) into the outputs.
void markupOut(const Record& record, int slot, char* title, std::size_t titleSize, DocId* markupId, DocId* parentId,
               char* author, std::size_t authorSize, LONG* fileSize, LONG* fileDate)
{
    copyTrimmed(title, titleSize, record.value(slotName(kMarkupTitle, slot)));
    if (markupId) {
        LONG type = 0;
        // The type is that of the parent record, as slots carry none.
        vyxdmobj_LibraryGetTypeFromString(&type, record.value(kLibraryType).c_str());
        const IdFields fields = idFieldsOf(type);
        markupId->lLibType = type;
        setField(*markupId, fields.id, trimmed(record.value(slotName(kMarkupId, slot))));
        setField(*markupId, fields.version, trimmed(record.value(slotName(kMarkupVersion, slot))));
        setField(*markupId, fields.draft, trimmed(record.value(slotName(kMarkupDraft, slot))));
    }
    // Input as well as output: the caller must set lLibType beforehand, as it selects the fields
    // to fill. With an unknown type nothing is written, and the parent's id field is left alone in
    // any case.
    if (parentId) {
        const IdFields fields = idFieldsOf(parentId->lLibType);
        setField(*parentId, fields.version, trimmed(record.value(slotName(kMarkupParentVersion, slot))));
        setField(*parentId, fields.draft, trimmed(record.value(slotName(kMarkupParentDraft, slot))));
    }
    copyTrimmed(author, authorSize, record.value(slotName(kMarkupAuthor, slot)));
    numberOut(fileSize, record.value(slotName(kMarkupFileSize, slot)));
    numberOut(fileDate, record.value(slotName(kMarkupFileDate, slot)));
}

// ---- Compound documents ------------------------------------------------------------------

constexpr LONG kOperationDownload = 11;
constexpr LONG kOperationCheckOutTree = 42;
constexpr LONG kRelationMarkup = 3;
constexpr LONG kRelationChild = 1;
// Byte offsets from the start of CpDoc, used by nodeTitle; they must be kept in step with that
// structure's layout.
constexpr std::size_t kNodeTitleOffsetBrixom = 597;
constexpr std::size_t kNodeTitleOffsetOthers = 512;
constexpr std::size_t kNodeTitleEnd = offsetof(CpDoc, lTick);
// Bounds the recursion. The root has depth 0, so nodes down to depth 64 are handled and anything
// deeper is left out.
constexpr int kMaxTreeDepth = 64;

std::string nodeText(const BYTE* at, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, size));
}

// The node's local file (the path at 5260).
std::string nodeFile(const CpDoc& node) { return nodeText(node.processText, 261); }

// The node's title by the repository type of the tree.
std::string nodeTitle(const CpDoc& node, LONG type, bool* has)
{
    // The title is read from the raw bytes at an offset that depends on the tree's type, and at
    // most up to lTick. For a type outside the known range has is false, and callers then pass a
    // null title, which leaves the title pair unset.
    const auto* bytes = reinterpret_cast<const BYTE*>(&node);
    *has = type >= vyxLibTypeVelcorDoc && type <= vyxLibTypeHoldfastMgr;
    const std::size_t offset = type == vyxLibTypeBrixomDS ? kNodeTitleOffsetBrixom : kNodeTitleOffsetOthers;
    return *has ? nodeText(bytes + offset, kNodeTitleEnd - offset) : std::string();
}

// Records the node itself, then goes through its children with the operation that applies to each.
// Results of the single adds are not looked at, so one file that cannot be recorded does not stop
// the rest.
void trackTree(const CpDoc& node, LONG operation, const char* libraryName, int depth)
{
    if (depth > kMaxTreeDepth)
        return;
    const LONG type = node.child.lLibType;
    const std::string file = nodeFile(node);
    // A tree check-out records every node with an existing local file, a download only nodes whose
    // lOperation is 1. With any other operation the node is not recorded, but its children are
    // still visited. This must come before the loop, because markupAdd needs the parent's record.
    if ((operation == kOperationCheckOutTree || (operation == kOperationDownload && node.lOperation == 1)) &&
        !file.empty() && vyxutil_fileDoesFileExist(file.c_str())) {
        bool hasTitle = false;
        const std::string title = nodeTitle(node, type, &hasTitle);
        objectAdd(file.c_str(), hasTitle ? title.c_str() : nullptr, &node.child, libraryName, operation);
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&node.children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i) {
        const auto& child = *static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&node.children, i, sizeof(CpDoc)));
        const LONG flag = child.lOperation;
        if (child.lCommandId == kRelationMarkup) {
            if (flag == 1 || flag == 2) {
                bool hasTitle = false;
                // The type passed is the parent node's, not the markup's own.
                const std::string title = nodeTitle(child, type, &hasTitle);
                const std::string markup = nodeFile(child);
                markupAdd(markup.c_str(), hasTitle ? title.c_str() : nullptr, &child.child, &node.child, nullptr,
                          file.c_str());
            }
        } else if (child.lCommandId == kRelationChild) {
            // With operation 42, a child flagged 0 is recorded under 42, while one flagged 1
            // switches to 11 and is recorded under that. The choice carries on down its branch.
            trackTree(child, flag == 1 ? kOperationDownload : operation, libraryName, depth + 1);
        } else if (flag == 1 || child.children.dwNumInList > 0) {
            // Other relations are always walked as downloads, so such a child is recorded only
            // when its flag is 1. One flagged 0 is entered just for the sake of its children.
            trackTree(child, kOperationDownload, libraryName, depth + 1);
        }
    }
}

} // namespace

HRESULT vyxtracking_objectAdd(const char* fileSpec, const char* title, const DocId* docId, const char* libraryName,
                              LONG operation)
{
    return guarded([&] { return objectAdd(fileSpec, title, docId, libraryName, operation); });
}

HRESULT vyxtracking_objectDeleteByFileSpec(const char* fileSpec)
{
    return guarded([&] {
        FolderLock lock;
        Found found;
        // deleteFound takes found by reference, so it sees the result of the search whichever
        // argument is evaluated first.
        return deleteFound(findBySpec(fileSpec, 0, found), found);
    });
}

HRESULT vyxtracking_objectDeleteByDocId(const DocId* docId, LONG operation)
{
    return guarded([&] {
        FolderLock lock;
        Found found;
        // Deletes one record at most, the first match in name order. Further local files of the
        // same document keep theirs; operation 0 accepts any history.
        return deleteFound(findByDocId(docId, operation, found), found);
    });
}

HRESULT vyxtracking_objectSetValueByFileSpec(const char* value, const char* name, const char* fileSpec)
{
    if (!value || !name)
        return E_FAIL;
    return guarded([&] {
        FolderLock lock;
        Found found;
        // Does not create a record: the path must already have one.
        if (const HRESULT hr = findBySpec(fileSpec, 0, found); FAILED(hr))
            return hr;
        // A new name is appended to the record. An empty value does not remove the pair but leaves
        // it without text.
        found.record.set(name, value);
        return saveRecord(found.record, found.file);
    });
}

HRESULT vyxtracking_objectGetValueByFileSpec(char* value, std::size_t size, const char* name, const char* fileSpec)
{
    if (!value || !name)
        return E_FAIL;
    return guarded([&] {
        Found found;
        const HRESULT hr = findBySpec(fileSpec, 0, found);
        // Written after a failed search too, so the caller gets empty text and not old buffer
        // contents. S_OK with empty text can mean an absent pair as well as an empty or blank one.
        copyTrimmed(value, size, SUCCEEDED(hr) ? found.record.value(name) : std::string());
        return hr;
    });
}

HRESULT vyxtracking_objectGetValueByDocId(char* value, std::size_t size, const char* name, const DocId* docId,
                                          LONG operation)
{
    if (!value || !name)
        return E_FAIL;
    return guarded([&] {
        Found found;
        // The operation picks among records of the same id by the first entry of their history; 0
        // takes the first in name order.
        const HRESULT hr = findByDocId(docId, operation, found);
        copyTrimmed(value, size, SUCCEEDED(hr) ? found.record.value(name) : std::string());
        return hr;
    });
}

HRESULT vyxtracking_objectGetDataByFileSpec(char* title, std::size_t titleSize, DocId* docId, char* libraryName,
                                            std::size_t libraryNameSize, LONG* fileSize, LONG* fileDate,
                                            LONG* operation, const char* fileSpec)
{
    return guarded([&] {
        Found found;
        // Returns before any output is written, unlike the single-value getters, which empty
        // theirs.
        if (const HRESULT hr = findBySpec(fileSpec, 0, found); FAILED(hr))
            return hr;
        copyTrimmed(title, titleSize, found.record.value(kTitle));
        docIdOut(docId, found.record);
        copyTrimmed(libraryName, libraryNameSize, found.record.value(kLibraryName));
        numberOut(fileSize, found.record.value(kFileSize));
        numberOut(fileDate, found.record.value(kFileDate));
        numberOut(operation, found.record.value(kOperation));
        return S_OK;
    });
}

HRESULT vyxtracking_objectGetDataByDocId(char* title, std::size_t titleSize, char* fileSpec, std::size_t fileSpecSize,
                                         char* libraryName, std::size_t libraryNameSize, LONG* fileSize,
                                         LONG* fileDate, LONG* operation, const DocId* docId, LONG wantedOperation)
{
    return guarded([&] {
        Found found;
        if (const HRESULT hr = findByDocId(docId, wantedOperation, found); FAILED(hr))
            return hr;
        copyTrimmed(title, titleSize, found.record.value(kTitle));
        // Comes out as stored, with '\' separators whatever the caller used when adding.
        copyTrimmed(fileSpec, fileSpecSize, found.record.value(kFileSpec));
        copyTrimmed(libraryName, libraryNameSize, found.record.value(kLibraryName));
        numberOut(fileSize, found.record.value(kFileSize));
        numberOut(fileDate, found.record.value(kFileDate));
        // Gives the record's first operation id, useful when wantedOperation was 0 and any record
        // was accepted.
        numberOut(operation, found.record.value(kOperation));
        return S_OK;
    });
}

HRESULT vyxtracking_markupAddByParentFileSpec(const char* markupPath, const char* title, const DocId* markupId,
                                              const DocId* parentId, const char* author, const char* parentFileSpec)
{
    return guarded([&] { return markupAdd(markupPath, title, markupId, parentId, author, parentFileSpec); });
}

HRESULT vyxtracking_markupGetByParentFileSpecAndSlotNum(char* markupPath, std::size_t markupPathSize, char* title,
                                                        std::size_t titleSize, DocId* markupId, DocId* parentId,
                                                        char* author, std::size_t authorSize, LONG* fileSize,
                                                        LONG* fileDate, const char* parentFileSpec, LONG slot)
{
    if (slot < 0 || slot >= kTrackingMarkupSlots)
        return E_FAIL;
    return guarded([&] {
        Found found;
        if (const HRESULT hr = findBySpec(parentFileSpec, 0, found); FAILED(hr))
            return hr;
        // The path is checked before anything is copied, so an empty slot leaves all outputs as
        // they were.
        const std::string path = trimmed(found.record.value(slotName(kMarkupFileSpec, slot)));
        if (path.empty())
            return E_FAIL;
        copyTrimmed(markupPath, markupPathSize, path);
        markupOut(found.record, slot, title, titleSize, markupId, parentId, author, authorSize, fileSize, fileDate);
        return S_OK;
    });
}

HRESULT vyxtracking_markupGetByParentFileSpecAndMarkupFileName(char* title, std::size_t titleSize, DocId* markupId,
                                                               DocId* parentId, char* author, std::size_t authorSize,
                                                               LONG* fileSize, LONG* fileDate,
                                                               const char* parentFileSpec, const char* markupPath)
{
    if (!markupPath)
        return E_FAIL;
    return guarded([&] {
        Found found;
        if (const HRESULT hr = findBySpec(parentFileSpec, 0, found); FAILED(hr))
            return hr;
        const std::string path = markupPath;
        const std::size_t slash = path.find_last_of("\\/");
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // Goes through all slots, since a gap does not mean that later ones are empty. The folder
        // part of markupPath plays no role; of two markups with the same file name the lower slot
        // is returned.
        for (int slot = 0; slot < kTrackingMarkupSlots; ++slot)
            if (sameText(trimmed(found.record.value(slotName(kMarkupFile, slot))), name)) {
                markupOut(found.record, slot, title, titleSize, markupId, parentId, author, authorSize, fileSize,
                          fileDate);
                return S_OK;
            }
        return E_FAIL;
    });
}

HRESULT vyxtracking_cpdocCreateTrackingObjects(const CpDoc* node, LONG operation, const char* libraryName)
{
    if (!node || !libraryName)
        return S_OK;
    guarded([&] {
        // No lock is held for the whole tree: each objectAdd and markupAdd takes it for its own
        // record, so other writers can get in between nodes.
        trackTree(*node, operation, libraryName, 0);
        return S_OK;
    });
    return S_OK;
}
