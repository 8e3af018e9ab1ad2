/* integration/api/tests/outside_caller.c — a program outside the suite, as a
 * CAD editor's module or a viewer bridge is: it knows nothing of the suite
 * but the public header. It loads the loader by path, calls
 * vyxapldr_AppIntLoad, loads QanApInt by name and binds its exports, and runs
 * the operations its arguments name; it prints what came back, one "key
 * value" line each:
 *
 *   outside_caller <loader> load                 load, list the suite's modules, unload
 *   outside_caller <loader> run <op> [key=value]... [then <op> ...]
 *
 * Keys of an operation: caller, flags, maxdocs, appname, apptype, file
 * (u.doc.achFileSpec), prompt, track, key, value (u.tracking), doc=<hex of a
 * document id>|<library>|<local file> (repeatable), entryfile=<file>.
 * Besides: "running" prints vyxapint_desktopIsRunning, "wait=<s>" the login
 * wait.
 */
#define _GNU_SOURCE
#include "vyxapint.h"

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static VYXAPINT_FN_appIntOperationProcess process;
static VYXAPINT_FN_appIntOperationFree operationFree;
static VYXAPINT_FN_appIntDocListAddDoc addDoc;
static VYXAPINT_FN_desktopIsRunning isRunning;
static VYXAPINT_FN_desktopWaitForLogin waitForLogin;
static VYXAPINT_FN_ListItem listItem;

/* With OUTSIDE_TRACE_UNLOAD set, every library of the suite that is given
 * back to the dynamic loader is named, in order (the program exports this
 * dlclose, so the suite's own calls come here first). */
int dlclose(void* handle)
{
    static int (*next)(void*);
    if (!next)
        *(void**)&next = dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (getenv("OUTSIDE_TRACE_UNLOAD") && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) {
        const char* slash = strrchr(map->l_name, '/');
        if (slash && strncmp(slash + 1, "libQan", 6) == 0)
            printf("unload %s\n", slash + 1);
    }
    return next(handle);
}

static int printModule(struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    (void)data;
    const char* slash = strrchr(info->dlpi_name, '/');
    if (slash && strncmp(slash + 1, "libQan", 6) == 0)
        printf("module %s\n", info->dlpi_name);
    return 0;
}

static void copyText(char* to, size_t size, const char* from)
{
    snprintf(to, size, "%s", from);
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* The first entry the last operation handed back. */
static VyxAppIntDoc lastEntry;

/* "<hex>|<library>|<file>" into an entry; "@" for the id or the file takes
 * the last operation's first entry's. */
static void addEntry(VyxAppIntOperation* op, const char* text)
{
    VyxAppIntDoc entry;
    memset(&entry, 0, sizeof entry);
    const char* bar = strchr(text, '|');
    size_t hexLength = bar ? (size_t)(bar - text) : strlen(text);
    if (hexLength == 1 && text[0] == '@')
        memcpy(entry.docId, lastEntry.docId, sizeof entry.docId);
    for (size_t i = 0; hexLength > 1 && i + 1 < hexLength && i / 2 < sizeof entry.docId; i += 2)
        entry.docId[i / 2] = (uint8_t)(hexValue(text[i]) * 16 + hexValue(text[i + 1]));
    if (bar) {
        const char* second = strchr(bar + 1, '|');
        char library[65] = "";
        size_t n = second ? (size_t)(second - bar - 1) : strlen(bar + 1);
        if (n >= sizeof library)
            n = sizeof library - 1;
        memcpy(library, bar + 1, n);
        copyText(entry.achLibrary, sizeof entry.achLibrary, library);
        if (second)
            copyText(entry.achFileSpec, sizeof entry.achFileSpec,
                     strcmp(second + 1, "@") == 0 ? lastEntry.achFileSpec : second + 1);
    }
    addDoc(&op->docList, &entry);
}

static void report(int32_t result, const VyxAppIntOperation* op)
{
    printf("result %d\nopcmd %d\nstatus %d\nlibrary %s\nchoice %d\nvalue %s\ncount %u\n", result, op->opCmd,
           op->opStatus, op->achLibrary, op->u.doc.closeChoice, op->u.tracking.achValue, op->docList.dwNumInList);
    for (uint32_t i = 0; i < op->docList.dwNumInList; ++i) {
        const VyxAppIntDoc* entry = (const VyxAppIntDoc*)listItem(&op->docList, i, sizeof(VyxAppIntDoc));
        if (!entry)
            continue;
        printf("entry %s|%s|%d\n", entry->achFileSpec, entry->achLibrary, entry->fileSize);
        if (i == 0) {
            /* The id in the form "doc=" takes, for a later run. */
            printf("docid ");
            for (size_t b = 0; b < sizeof entry->docId; ++b)
                printf("%02x", entry->docId[b]);
            printf("\n");
            memcpy(&lastEntry, entry, sizeof lastEntry);
            memset(&lastEntry.children, 0, sizeof lastEntry.children);
            lastEntry.pProfile = 0; /* the record's own, freed with it */
        }
    }
}

/* Runs the operation whose words start at argv[*at]; *at ends after them. */
static void runOperation(int argc, char** argv, int* at)
{
    static VyxAppIntOperation op; /* 6656 bytes: not on a host's small stack */
    memset(&op, 0, sizeof op);
    op.opCmd = atoi(argv[(*at)++]);
    op.callFlags = VYXAPPINT_CALL_SET;
    copyText(op.achAppName, sizeof op.achAppName, "Outside");
    op.appType = vyxAppIntAppTypeCadEditor;
    for (; *at < argc && strcmp(argv[*at], "then") != 0; ++*at) {
        const char* arg = argv[*at];
        const char* eq = strchr(arg, '=');
        if (!eq)
            continue;
        const size_t keyLength = (size_t)(eq - arg);
        const char* value = eq + 1;
#define KEY(name) (keyLength == strlen(name) && strncmp(arg, name, keyLength) == 0)
        if (KEY("caller"))
            op.callFlags = (uint32_t)strtoul(value, NULL, 0);
        else if (KEY("flags"))
            op.u.doc.opFlags = (uint32_t)strtoul(value, NULL, 0);
        else if (KEY("maxdocs"))
            op.u.doc.maxDocs = (uint32_t)strtoul(value, NULL, 0);
        else if (KEY("apptype"))
            op.appType = atoi(value);
        else if (KEY("file"))
            copyText(op.u.doc.achFileSpec, sizeof op.u.doc.achFileSpec, value);
        else if (KEY("prompt"))
            copyText(op.u.doc.achPrompt, sizeof op.u.doc.achPrompt, value);
        else if (KEY("track"))
            copyText(op.u.tracking.achFileSpec, sizeof op.u.tracking.achFileSpec, value);
        else if (KEY("key"))
            copyText(op.u.tracking.achValueName, sizeof op.u.tracking.achValueName, value);
        else if (KEY("value"))
            copyText(op.u.tracking.achValue, sizeof op.u.tracking.achValue, value);
        else if (KEY("doc"))
            addEntry(&op, value);
#undef KEY
    }
    if (*at < argc)
        ++*at; /* "then" */
    printf("op %d\n", op.opCmd);
    report(process(&op), &op);
    operationFree(&op);
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    void* loader = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!loader) {
        printf("loader missing %s\n", dlerror());
        return 3;
    }
    VYXAPLDR_FN_AppIntLoad load = (VYXAPLDR_FN_AppIntLoad)dlsym(loader, "vyxapldr_AppIntLoad");
    VYXAPLDR_FN_AppIntUnload unload = (VYXAPLDR_FN_AppIntUnload)dlsym(loader, "vyxapldr_AppIntUnload");
    if (!load || !unload)
        return 4;
    const int32_t loaded = load();
    printf("load %d\n", loaded);
    if (strcmp(argv[2], "load") == 0) {
        dl_iterate_phdr(printModule, NULL);
        printf("unloading\n");
        unload();
        printf("unloaded\nEND\n");
        fflush(stdout);
        return 0;
    }
    if (loaded != 0)
        return 5;
    /* By name, as the search finds it: the loader left it in the process. */
    void* api = dlopen("libQanApInt.so", RTLD_NOW | RTLD_NOLOAD);
    void* util = dlopen("libQanUtil.so", RTLD_NOW | RTLD_NOLOAD);
    if (!api || !util) {
        printf("not loaded by the loader\n");
        return 6;
    }
    process = (VYXAPINT_FN_appIntOperationProcess)dlsym(api, "vyxapint_appIntOperationProcess");
    operationFree = (VYXAPINT_FN_appIntOperationFree)dlsym(api, "vyxapint_appIntOperationFree");
    addDoc = (VYXAPINT_FN_appIntDocListAddDoc)dlsym(api, "vyxapint_appIntDocListAddDoc");
    isRunning = (VYXAPINT_FN_desktopIsRunning)dlsym(api, "vyxapint_desktopIsRunning");
    waitForLogin = (VYXAPINT_FN_desktopWaitForLogin)dlsym(api, "vyxapint_desktopWaitForLogin");
    listItem = (VYXAPINT_FN_ListItem)dlsym(util, "vyxutil_utlVyxListItem");
    if (!process || !operationFree || !addDoc || !isRunning || !waitForLogin || !listItem)
        return 7;
    for (int at = 3; at < argc;) {
        if (strcmp(argv[at], "running") == 0) {
            printf("running %d\n", isRunning());
            ++at;
        } else if (strncmp(argv[at], "wait=", 5) == 0) {
            printf("wait %d\n", waitForLogin(0, atoi(argv[at] + 5), 0));
            ++at;
        } else {
            runOperation(argc, argv, &at);
        }
    }
    dlclose(api);
    dlclose(util);
    unload();
    printf("END\n");
    fflush(stdout);
    return 0;
}
