// A second process for the core objects' tests.
//
//   objects_test_helper trace <file name> <lines> <letter>
//       appends that many lines to the library trace file, each a long run
//       of the letter, as fast as it can
//   objects_test_helper history <file> <events> <user>
//       appends that many events by that user to the document history file,
//       as fast as it can
//   objects_test_helper track <folder> <records> <tag>
//       records that many local files "<folder>/<tag><i>/plan.dwg", as fast
//       as it can

#include "core/objects/files/dochistory.h"
#include "core/objects/files/tracelogfile.h"
#include "core/objects/files/tracking.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int appendEvents(const char* file, int count, const char* user)
{
    for (int i = 0; i < count; ++i) {
        DocHistoryEvent event{};
        event.lCmdId = vyxDocHistoryCmdPrint;
        event.lTime = 1000 + i;
        std::strncpy(event.achUser, user, sizeof event.achUser - 1);
        std::snprintf(event.fields.achPrintCfg, sizeof event.fields.achPrintCfg, "%s %d", user, i);
        if (vyxdochistory_writeEvent(&event, file) != S_OK)
            return 2;
    }
    return 0;
}

int trackFiles(const char* folder, int count, const char* tag)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeBrixomDS, "B0001", "1");
    for (int i = 0; i < count; ++i) {
        const std::string path = std::string(folder) + "/" + tag + std::to_string(i) + "/plan.dwg";
        if (vyxtracking_objectAdd(path.c_str(), nullptr, &doc, "Library", 11) != S_OK)
            return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "trace") == 0) {
        const int lines = std::atoi(argv[3]);
        const std::string text(12000, argv[4][0]);
        for (int i = 0; i < lines; ++i)
            if (vyxdmobj_TraceLogWriteMessage(1, 1, argv[2], 0, text.c_str()) != S_OK)
                return 2;
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "history") == 0)
        return appendEvents(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "track") == 0)
        return trackFiles(argv[2], std::atoi(argv[3]), argv[4]);
    return 1;
}
