// integration/groupware/client/qankestoc.cpp — the helper library.

#include "integration/groupware/client/qankestoc.h"

#include "integration/groupware/client/notefile.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

using namespace kesto;

constexpr int32_t kNoFile = 2, kCannotWrite = 5, kNotANote = 13, kBadArgument = 87, kNoNote = 1168,
                  kRefused = 1326, kStoreFailed = 1359;

struct Refusal {
    int32_t code;
    std::string text;
};

void giveError(char* error, int32_t size, const std::string& text)
{
    if (error && size > 0)
        std::snprintf(error, static_cast<std::size_t>(size), "%s", text.c_str());
}

template <class... V>
std::vector<Variant> vars(V&&... v)
{
    std::vector<Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

// Runs body; a refusal or a failure of the store becomes its code and text.
template <class Body>
int32_t guarded(char* error, int32_t size, Body body)
{
    if (error && size > 0)
        error[0] = '\0';
    try {
        body();
        return 0;
    } catch (const Refusal& r) {
        giveError(error, size, r.text);
        return r.code;
    } catch (const Failure& f) {
        giveError(error, size, f.what());
        return f.hr() == E_FAIL || (f.hr() & 0xFFFF) == 50630 ? kRefused : kStoreFailed;
    } catch (const std::exception& e) {
        giveError(error, size, e.what());
        return kStoreFailed;
    }
}

Ref database(const ConnectionPtr& c, const char* path)
{
    if (path == nullptr || *path == '\0')
        throw Refusal{kBadArgument, "no database path"};
    Ref db = callObject(c->session, "getDatabase",
                        vars(Variant::ofText(""), Variant::ofText(databasePathOf(path)), Variant::ofBool(false)));
    if (!db || call(db, "isOpen").boolVal == 0)
        throw Refusal{kNoFile, std::string("no database ") + path};
    return db;
}

Ref note(const Ref& db, uint32_t id)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", id);
    Ref d = id ? callObject(db, "getDocumentByID", vars(Variant::ofText(hex))) : Ref();
    if (!d)
        throw Refusal{kNoNote, std::string("no note ") + hex + " in the database"};
    return d;
}

}  // namespace

extern "C" {

int32_t vyxkestoc_DeleteDoc(char* error, int32_t size, uint32_t noteId, const char* databasePath, const char* server)
{
    return guarded(error, size, [&] {
        ConnectionPtr c = connectTo(server ? server : "");
        call(note(database(c, databasePath), noteId), "remove", vars(Variant::ofBool(true)));
    });
}

int32_t vyxkestoc_SaveNoteToFile(char* error, int32_t size, const char* targetPath, uint32_t noteId, int32_t whole,
                                 const char* databasePath, const char* server)
{
    return guarded(error, size, [&] {
        if (targetPath == nullptr || *targetPath == '\0')
            throw Refusal{kBadArgument, "no target file"};
        ConnectionPtr c = connectTo(server ? server : "");
        const std::string bytes = writeNote(noteOfDocument(*c, note(database(c, databasePath), noteId), whole != 0));
        std::ofstream out(targetPath, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush())
            throw Refusal{kCannotWrite, std::string("cannot write ") + targetPath};
    });
}

int32_t vyxkestoc_CreateNoteFromFile(char* error, int32_t size, uint32_t* noteId, int32_t* flag, const char* sourcePath,
                                     int32_t, const char* databasePath, const char* server)
{
    return guarded(error, size, [&] {
        if (noteId == nullptr || sourcePath == nullptr)
            throw Refusal{kBadArgument, "no note id or source file"};
        *noteId = 0;
        (void)flag;
        std::ifstream in(sourcePath, std::ios::binary);
        if (!in)
            throw Refusal{kNoFile, std::string("no file ") + sourcePath};
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto parsed = readNote(bytes);
        if (!parsed)
            throw Refusal{kNotANote, std::string(sourcePath) + " is no whole-note file"};
        ConnectionPtr c = connectTo(server ? server : "");
        Ref doc = documentOfNote(*c, database(c, databasePath), *parsed);
        *noteId = static_cast<uint32_t>(std::stoul(callText(doc, "getNoteID"), nullptr, 16));
    });
}

int32_t vyxkestoc_DeleteDocsInKDB(char* error, int32_t size, const char* supportPath, const char* server)
{
    return guarded(error, size, [&] {
        ConnectionPtr c = connectTo(server ? server : "");
        Ref db = database(c, supportPath);
        Ref all = callObject(db, "getAllDocuments");
        const auto count = static_cast<long>(callNumber(all, "getCount"));
        for (long i = count; i >= 1; --i)
            if (Ref d = callObject(all, "getNthDocument", vars(Variant::ofI4(i))))
                call(d, "remove", vars(Variant::ofBool(true)));
    });
}

}
