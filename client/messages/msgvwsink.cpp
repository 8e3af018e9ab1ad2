// client/messages/msgvwsink.cpp — the messenger's event sink of the message
// view, and the flags and tables it shares with the code that waits for
// answers.

#include "client/messages/msgvw.h"

#include "core/util/msg/dmmsg.h"
#include "platform/bstr.h"
#include "platform/safearray.h"

#include <cstring>

namespace msgvw {

namespace {

constexpr HRESULT kParamNotFound = plat::hresult(0x80020004);
constexpr HRESULT kTypeMismatch = plat::hresult(0x8002000E);
constexpr HRESULT kMemberNotFound = plat::hresult(0x80020003);
// Marks an argument whose type Invoke does not check in advance; the event's own code has to look
// at vt before using it.
constexpr VARTYPE kAny = 0xFFFF;
constexpr VARTYPE kArray = VT_ARRAY | VT_VARIANT;

// Guards both tables below. Events fill them while other code sets, takes or copies them, so every
// access holds this lock.
std::mutex g_tablesLock;
std::vector<ResolveRow> g_resolveTable;
std::vector<DirectoryRow> g_directory;

// The arguments of each event, in the event's order.
struct EventShape {
    DISPID id;
    std::vector<VARTYPE> types;
};
// Invoke checks the count and types of the arguments against this table before it reads their
// values. A new event needs a row here as well as a case in the switch, or it is refused as
// unknown.
const EventShape kEvents[] = {
    {prly::kOnSessionActive, {}},
    {prly::kOnSessionInactive, {}},
    {prly::kOnMessageReceived, {VT_I2, VT_I4, VT_I4, VT_I2, VT_I2, VT_I2, VT_I4, VT_BSTR, VT_BSTR, kAny}},
    {prly::kOnMessageSent, {VT_I2, VT_I4, VT_I4}},
    {prly::kOnMessageFailed, {VT_I2, VT_I4, VT_I4}},
    {prly::kOnUsersResolved, {kArray}},
    {prly::kOnResolveFailed, {}},
    {prly::kOnListCreate, {kAny, kAny}},
    {prly::kOnListUpdate, {VT_I2, VT_I2, VT_I2, VT_I2, VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR}},
    {prly::kOnListStore, {VT_I2, VT_BOOL}},
    {prly::kOnDirectoryContent, {VT_BSTR, VT_BOOL, kAny}},
};

const EventShape* shapeOf(DISPID id)
{
    for (const EventShape& e : kEvents)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The text of a BSTR, cut at a character boundary to fit chars bytes.
std::string boundedText(BSTR text, std::size_t chars)
{
    // One byte more than chars for the terminator; the strlen below then drops the unused zeros.
    std::string out(chars + 1, '\0');
    plat::bstrToUtf8(out.data(), out.size(), text);
    out.resize(std::strlen(out.c_str()));
    return out;
}

void copyField(char (&field)[kNameSize], BSTR text)
{
    plat::bstrToUtf8(field, sizeof field, text);
}

// The element (k, j) of a two-dimensional array; empty when there is none.
plat::Variant element(SAFEARRAY* array, LONG k, LONG j)
{
    plat::Variant v;
    const LONG at[2] = {k, j};
    plat::SafeArrayGetElement(array, at, &v);
    return v;
}

// Returns the upper bound of the second dimension as the count, since the callers number columns
// from 1. Anything but a two-dimensional array of VARIANTs gives 0, so the caller's loop does not
// run and parray is not used. most caps the count: with 10000, an upper bound of 50000 gives
// 10000.
LONG columnsOf(const VARIANT& array, LONG most)
{
    LONG upper = 0;
    if (array.vt != kArray || !array.parray || plat::SafeArrayGetDim(array.parray) != 2 ||
        FAILED(plat::SafeArrayGetUBound(array.parray, 2, &upper)))
        return 0;
    return std::clamp<LONG>(upper, 0, most);
}

// Column j of the answer is one user, with the asked name, the resolved flag, the id and the
// display name in rows 1 to 4. Answers are matched to g_resolveTable by name and not by place. The
// search goes on after a match, so a name asked for twice fills both rows, and a row that no
// answer names stays as it was.
void usersResolved(const VARIANT& answers)
{
    const LONG n = columnsOf(answers, 10000);
    std::lock_guard<std::mutex> hold(g_tablesLock);
    for (LONG j = 1; j <= n; ++j) {
        plat::Variant asked = element(answers.parray, 1, j), flag = element(answers.parray, 2, j),
                      id = element(answers.parray, 3, j), name = element(answers.parray, 4, j);
        if (asked.vt != VT_BSTR)
            continue;
        // The asked name is cut to kNameSize like any other field, so a long name can still match
        // a row that was cut the same way.
        char key[kNameSize] = {};
        copyField(key, asked.bstrVal);
        const bool resolved = flag.vt == VT_BOOL && flag.boolVal == VARIANT_TRUE;
        for (ResolveRow& row : g_resolveTable) {
            if (std::strncmp(row.name, key, kNameSize) != 0)
                continue;
            // Cleared before the flag is looked at, so an unresolved row does not keep an earlier
            // id or display name.
            std::memset(row.id, 0, sizeof row.id);
            std::memset(row.displayName, 0, sizeof row.displayName);
            if (resolved) {
                if (id.vt == VT_BSTR)
                    copyField(row.id, id.bstrVal);
                if (name.vt == VT_BSTR)
                    copyField(row.displayName, name.bstrVal);
            } else {
                // Not reset for a resolved name, so rows have to be handed to resolveTableSet with
                // it at 0.
                row.unresolved = 1;
            }
        }
    }
}

void directoryContentArrived(bool success, const VARIANT& rows)
{
    // Filled without the lock, so that the conversions do not hold up readers; only the final move
    // is locked. A failed answer moves in an empty table.
    std::vector<DirectoryRow> table;
    if (success) {
        const LONG n = columnsOf(rows, kMostDirectoryRows);
        table.resize(static_cast<std::size_t>(n));
        for (LONG j = 1; j <= n; ++j) {
            DirectoryRow& row = table[static_cast<std::size_t>(j - 1)];
            // Fields that get no string below then read as empty, and kind as 0.
            std::memset(&row, 0, sizeof row);
            plat::Variant first = element(rows.parray, 1, j), second = element(rows.parray, 2, j),
                          kind = element(rows.parray, 3, j);
            if (first.vt == VT_BSTR)
                copyField(row.first, first.bstrVal);
            if (second.vt == VT_BSTR)
                copyField(row.second, second.bstrVal);
            plat::Variant number;
            // Keeps the low 16 bits of the number, so 65537 gives 1. A value that cannot be
            // converted leaves kind at 0.
            if (SUCCEEDED(plat::VariantChangeType(&number, &kind, 0, VT_I4)))
                row.kind = static_cast<SHORT>(number.lVal & 0xFFFF);
        }
    }
    // The answer before this one goes with it.
    std::lock_guard<std::mutex> hold(g_tablesLock);
    g_directory = std::move(table);
}

// The lock is held over both the test and the post, so code that changes link.window under the
// same lock cannot come between them.
void postTo(SinkLink& link, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    std::lock_guard<std::mutex> hold(link.lock);
    if (link.window)
        plat::postMessage(link.window, message, wParam, lParam);
}

} // namespace

WaitFlags& waitFlags()
{
    static WaitFlags flags;
    return flags;
}

void resolveTableSet(std::vector<ResolveRow> rows)
{
    std::lock_guard<std::mutex> hold(g_tablesLock);
    g_resolveTable = std::move(rows);
}

// Leaves the table empty, so an answer that arrives afterwards finds no row to fill.
std::vector<ResolveRow> resolveTableTake()
{
    std::lock_guard<std::mutex> hold(g_tablesLock);
    return std::exchange(g_resolveTable, {});
}

// Returns a copy, which the caller can read without the lock; the table itself stays until the
// next answer replaces it.
std::vector<DirectoryRow> directoryContent()
{
    std::lock_guard<std::mutex> hold(g_tablesLock);
    return g_directory;
}

HRESULT CMsgVwMessengerSink::Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                    UINT*)
{
    if (!params)
        return kParamNotFound;
    const EventShape* shape = shapeOf(id);
    // The result code goes through DWORD so that a wider LPARAM does not get it sign-extended:
    // 0x80020003 stays 0x80020003.
    if (!shape) {
        // Told to the user on the control's thread.
        postTo(*link_, kWmSinkError, kErrUnknownEvent, static_cast<LPARAM>(static_cast<DWORD>(kMemberNotFound)));
        return kMemberNotFound;
    }
    // A null rgvarg is accepted only for an event without arguments, where the loop below does not
    // run.
    if (params->cArgs != shape->types.size() || (params->cArgs > 0 && !params->rgvarg))
        return kTypeMismatch;
    // Arguments arrive last first.
    std::vector<const VARIANT*> args(params->cArgs);
    // From here on args[i] is argument i of the event. With the ten arguments of a received
    // message, args[7], the text, is rgvarg[2].
    for (UINT i = 0; i < params->cArgs; ++i) {
        args[i] = &params->rgvarg[params->cArgs - 1 - i];
        const VARTYPE want = shape->types[i];
        if (want != kAny && args[i]->vt != want)
            return kTypeMismatch;
    }
    WaitFlags& flags = waitFlags();
    switch (id) {
    case prly::kOnSessionActive:
        // Changed before the message is posted, so that the window reads the new state when it
        // handles the message.
        link_->sessionActive = true;
        postTo(*link_, kWmSessionChanged);
        break;
    case prly::kOnSessionInactive:
        link_->sessionActive = false;
        postTo(*link_, kWmSessionChanged);
        break;
    case prly::kOnMessageReceived:
        return messageReceived(args);
    case prly::kOnMessageSent:
        flags.messageSent = true;
        break;
    case prly::kOnMessageFailed:
        flags.messageFailed = true;
        break;
    case prly::kOnUsersResolved:
        // The table is filled before the flag is set, so code that waits for the flag finds the
        // answers in place.
        usersResolved(*args[0]);
        flags.usersResolved = true;
        break;
    case prly::kOnResolveFailed:
        flags.resolveFailed = true;
        break;
    case prly::kOnListStore:
        if (args[1]->boolVal == VARIANT_TRUE)
            flags.listStored = true;
        else
            flags.listStoreFailed = true;
        break;
    case prly::kOnDirectoryContent: {
        const bool success = args[1]->boolVal == VARIANT_TRUE;
        // A failed answer need not carry an array, so the type matters only on success; the
        // event's row in kEvents therefore has kAny here.
        if (success && args[2]->vt != kArray)
            return kTypeMismatch;
        directoryContentArrived(success, *args[2]);
        // Set before directoryAnswered, so that whoever waits for the answer reads the outcome
        // that belongs to it.
        flags.directoryFailed = !success;
        flags.directoryAnswered = true;
        break;
    }
    case prly::kOnListUpdate: {
        ListReport r{args[0]->iVal, args[1]->iVal, args[2]->iVal, args[3]->iVal,
                     boundedText(args[4]->bstrVal, kContactTextChars), boundedText(args[5]->bstrVal, kContactTextChars),
                     boundedText(args[6]->bstrVal, kContactTextChars), boundedText(args[7]->bstrVal, kContactTextChars)};
        // Posts directly because postTo would lock this same mutex again, which a thread must not
        // do with a std::mutex. Without a window the report is dropped.
        std::lock_guard<std::mutex> hold(link_->lock);
        if (link_->window) {
            link_->listReports.push_back(std::move(r));
            plat::postMessage(link_->window, kWmListReport);
        }
        break;
    }
    default:   // list creation: the list editor's part
        break;
    }
    return S_OK;
}

// args: the ten arguments in the event's order. The record takes bounded
// copies of what the peer sent; the window takes the record on its thread.
HRESULT CMsgVwMessengerSink::messageReceived(const std::vector<const VARIANT*>& args)
{
    // Filled before link_->lock is taken. Ownership passes to link_->arrived only if there is a
    // window; otherwise the unique_ptr frees the record.
    auto m = std::make_unique<ReceivedMessage>();
    try {
        m->queueId = prly::vyxQDefaultReceiving;
        m->messageId = args[1]->lVal;
        m->componentId = args[2]->lVal;
        m->msgType = args[3]->iVal;
        m->msgSubType = args[4]->iVal;
        m->priority = args[5]->iVal;
        m->code = args[6]->lVal;
        m->text = boundedText(args[7]->bstrVal, kTextChars);
        m->time = boundedText(args[8]->bstrVal, kTimeChars);
        // For other messages args[9] is not looked at, whatever its type. VariantCopyInd follows a
        // by-reference argument, so the count and the read both work on the data itself.
        if ((m->msgType == prly::vyxMsgTypeServiceMsg || m->msgType == prly::vyxMsgTypePeerToPeerMsg) &&
            m->msgSubType == prly::vyxMsgSubTypeVYXRefs) {
            plat::Variant data;
            plat::VariantCopyInd(&data, args[9]);
            m->references.resize(static_cast<std::size_t>(referenceArrayCount(data)));
            referenceArrayRead(data, m->references.data(), static_cast<LONG>(m->references.size()));
        }
    } catch (const std::bad_alloc&) {
        // A COM caller expects a result code, so the exception is turned into one here, and the
        // window is told separately.
        postTo(*link_, kWmSinkError, kErrNoMemory, static_cast<LPARAM>(static_cast<DWORD>(E_FAIL)));
        return E_FAIL;
    }
    std::lock_guard<std::mutex> hold(link_->lock);
    if (!link_->window)
        return S_OK;   // the window went: nobody lists it
    // Queued before the post and under the lock, so the window finds the record when the message
    // reaches it.
    link_->arrived.push_back(std::move(m));
    plat::postMessage(link_->window, kWmMessageArrived);
    return S_OK;
}

} // namespace msgvw
