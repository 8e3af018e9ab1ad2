// client/messages/msgto.cpp — QanMsgTo, the message sender: the notification
// service starts it with the path of a notification request file (its
// control file) to send one instant message, with the documents the file
// names, through the messenger component to each recipient. It reports each
// step to the status window the file names ("ExternalMsgs") and, with
// "Debug" on, to its debug file.
//
//   QanMsgTo <control file>   exit status 0 when every recipient with an
//                             address confirmed the message, 3 when some did,
//                             E_FAIL otherwise (the status keeps its low
//                             byte, 5)
//   QanMsgTo --set-password   reads the messenger password from standard
//                             input and stores it encrypted in QANMSGTO.INI
//
// The control file goes (archived first when the settings say so) once it
// was read; the document-reference files it names go with it when they lie
// in its folder. Every wait has an end: the login, the resolution and each
// message.

#include "client/messages/docref.h"
#include "core/util/encryption.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "messaging/messenger/vyxprly.h"
#include "platform/commandline.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/connpoint.h"
#include "platform/guid.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/safearray.h"
#include "platform/statuswindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "QANMSGTO.INI";
constexpr const char* kDebugFile = "QANMSGTO.DBG";
constexpr const char* kControl = "Control";
// The constants named Size count the terminating zero, so a setting holds at most 260 characters.
// Those named Chars do not, which is why their buffers are declared with + 1.
constexpr std::size_t kSettingSize = 261;
constexpr std::size_t kFlagSize = 33;
constexpr std::size_t kWindowSize = 64;
constexpr std::size_t kMessageSize = 2056;
constexpr std::size_t kNumberSize = 33;
constexpr std::size_t kRecipientSize = 513;
constexpr std::size_t kNameChars = 255;
constexpr std::size_t kResolveNameChars = 64;
// Bounds both the names put into a request and the answers read from the event.
constexpr std::size_t kMostNamesToResolve = 50;
constexpr std::size_t kStatusTextSize = 512;
constexpr std::size_t kPasswordLimit = 1024;
constexpr DWORD kStatusHandledWithinMs = 5 * 60 * 1000;
constexpr std::int32_t kStatusIndent = 1;
constexpr int kSendWaitMs = 5000;
constexpr int kLoginWaitMs = 60 * 1000;
constexpr int kResolveWaitMs = 60 * 1000;
// The longest time asked of one pump call in waitFor, and so about how late a wait notices that
// its time is up.
constexpr DWORD kPumpSliceMs = 50;
constexpr int kExitSentToSome = 3;
constexpr LONG kFirstComponent = prly::vyxControl;
constexpr LONG kLastComponent = prly::vyxTextFilter;
constexpr SHORT kListType = 2;

// The values go into the status record as they are.
enum Level : std::int32_t { kFailure = 1, kProgress = 2 };

// Numbers of the texts in the "QanMsgs" language module. The arguments given to report must match
// the placeholders of the text with that number.
enum Message : unsigned {
    kMsgResolving = 12820,
    kMsgNameIsAddress = 12821,
    kMsgAddressFromFile = 12822,
    kMsgResolveByServer = 12823,
    kMsgResolved = 12824,
    kMsgResolveNoResult = 12825,
    kMsgResolveFailed = 12826,
    kMsgResolveSessionEnded = 12827,
    kMsgResolveNoAnswer = 12828,
    kMsgReadingRecipients = 12829,
    kMsgRecipient = 12830,
    kMsgReadingAttachments = 12831,
    kMsgAttachment = 12832,
    kMsgSent = 12840,
    kMsgSendFailed = 12841,
    kMsgNotSent = 12842,
    kMsgSessionLost = 12843,
    kMsgSendNoAnswer = 12844,
    kMsgUnresolved = 12845,
    kMsgArchived = 12850,
    kMsgProcessing = 12851,
    kMsgProcessed = 12852,
    kMsgComFailed = 12853,
    kMsgEventsFailed = 12854,
    kMsgMessengerFailed = 12855,
    kMsgSessionActive = 12856,
    kMsgLoginFailed = 12857,
    kMsgNameResolved = 12860,
    kMsgNameNotResolved = 12861,
    kMsgLookingUp = 12862,
    kMsgLoginTimedOut = 12863,
    kMsgNoServerPort = 12864,
};

// The status record of the service framework's status window.
struct StatusRecord {
    char text[kStatusTextSize];
    std::int32_t indent;
    std::int32_t level;
};
// The record is sent as raw bytes, so its layout must not change: 512 for the text and 4 for each
// of the two numbers make 520.
static_assert(sizeof(StatusRecord) == 520);

// Filled once by readSettings. The password is wiped as soon as send has converted it for the
// login.
struct Settings {
    std::string profile;
    std::string password;
    std::string server;
    std::string addressFile;
    std::string archiveFolder;
    bool debug = false;
    std::string debugFile;
};

// Decides in resolveAddresses where a recipient's address comes from: the name itself, an INI file
// or the messenger.
enum AddressKind : std::int32_t { kAddressNone = 0, kAddressIniFile = 1, kAddressMessenger = 4 };

struct Recipient {
    std::string name;
    std::string address;
    std::int32_t recipientKind = 0;
    std::int32_t addressKind = 0;
    // Set by resolveAddresses; sendToEveryone reports and skips a recipient that is without it.
    bool resolved = false;
};

// The state of one request, handed from step to step: main sets the control file, send the status
// window and the settings, and processControlFile has the rest filled in. The attachments are kept
// to its end, because their files are deleted after the sending.
struct Run {
    std::string controlFile;
    std::string statusWindow;
    Settings settings;
    std::string message;
    LONG componentId = 0;
    LONG code = 0;
    SHORT priority = prly::vyxPriorityMedium;
    std::vector<Recipient> recipients;
    std::vector<std::string> attachments;
};

std::string settingsPath() { return plat::dataHome() + "/" + kSettingsFile; }

// A missing key and an empty value both come back as an empty string, so callers need one test for
// the two. A value never exceeds size - 1 characters.
std::string iniValue(const std::string& file, const char* section, const char* key, std::size_t size)
{
    std::vector<char> out(size, '\0');
    plat::profileGetString(section, key, "", out.data(), static_cast<DWORD>(out.size()), file.c_str());
    return out.data();
}

void wipe(std::string* s)
{
    // Clearing alone would set the length to 0 and leave the characters in the buffer, so they are
    // overwritten first.
    std::fill(s->begin(), s->end(), '\0');
    s->clear();
}

// The password as the file holds it: the encrypted form that --set-password
// writes, or the text as it stands.
std::string passwordOf(std::string stored)
{
    std::string plain(kPasswordLimit, '\0');
    // Goes in as the room in the buffer and comes back as the length of the decrypted text, to
    // which plain is then cut.
    DWORD size = static_cast<DWORD>(plain.size());
    if (!stored.empty() && vyxutil_utlStringDecrypt(plain.data(), &size, stored.c_str(), nullptr, 0)) {
        plain.resize(size);
        wipe(&stored);
        return plain;
    }
    // The value could not be decrypted, so it is taken for a password in plain text and returned
    // unchanged.
    wipe(&plain);
    return stored;
}
// Read anew at each start. Every key may be missing: the empty value then stands, or one of the
// defaults below.
Settings readSettings()
{
    const std::string file = settingsPath();
    Settings s;
    s.profile = iniValue(file, kControl, "Profile", kSettingSize);
    // Without a profile the password is not even read.
    if (!s.profile.empty())
        s.password = passwordOf(iniValue(file, kControl, "Password", kSettingSize));
    s.server = iniValue(file, kControl, "Server", kSettingSize);
    s.addressFile = iniValue(file, kControl, "AddressControlFile", kSettingSize);
    // The addresses may stand in the settings file itself, in their own section.
    if (s.addressFile.empty())
        s.addressFile = file;
    s.archiveFolder = iniValue(file, kControl, "MoveControlFileToDir", kSettingSize);
    const std::string debug = iniValue(file, kControl, "Debug", kFlagSize);
    // Any other word, or none, leaves debugging off; upper and lower case are alike.
    s.debug = strcasecmp(debug.c_str(), "TRUE") == 0 || strcasecmp(debug.c_str(), "YES") == 0;
    if (s.debug) {
        s.debugFile = iniValue(file, kControl, "DebugFile", kSettingSize);
        if (s.debugFile.empty())
            s.debugFile = plat::moduleFolder() + "/" + kDebugFile;
    }
    return s;
}

// One status message: into the debug file when it is on, and to the status
// window when there is one.
void report(const Run& run, Level level, unsigned id, ...)
{
    char text[kStatusTextSize] = {};
    va_list args;
    va_start(args, id);
    // Without the language module the text stays empty, and the message still goes out as an empty
    // line and an empty record.
    if (plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        vyxutil_utlRscVFormatMsg(text, sizeof text, messages, id, args);
    va_end(args);
    if (run.settings.debug) {
        // Opened and closed for each message, so what was written survives if the program ends
        // early. A file that cannot be opened is passed over, and sending goes on.
        if (std::FILE* f = std::fopen(run.settings.debugFile.c_str(), "a")) {
            const std::size_t n = std::strlen(text);
            std::fputs(text, f);
            // Adds a line end just where the text has none, so each message ends its own line.
            if (n == 0 || text[n - 1] != '\n')
                std::fputc('\n', f);
            std::fclose(f);
        }
    }
    // Both an empty name and "0" mean that no status window listens.
    if (run.statusWindow.empty() || run.statusWindow == "0")
        return;
    // Zeroed first, so the bytes behind the text hold nothing left over from memory.
    StatusRecord record{};
    vyxutil_utlSafeStrcpy(record.text, sizeof record.text, text);
    record.indent = kStatusIndent;
    record.level = level;
    plat::statusWindowSend(run.statusWindow, &record, sizeof record, kStatusHandledWithinMs);
}

// The control file's path: the whole command line after the program's name,
// trimmed of white space; the service passes it unquoted, so a path with
// blanks arrives in pieces.
std::string controlFileOf(int argc, char** argv)
{
    std::string path;
    // The pieces are joined with one blank: "/tmp/my" and "request.ini" give "/tmp/my
    // request.ini".
    for (int i = 1; i < argc; ++i)
        path += (i > 1 ? " " : "") + std::string(argv[i]);
    const auto first = path.find_first_not_of(" \t\r\n");
    const auto last = path.find_last_not_of(" \t\r\n");
    // A command line of nothing but white space gives an empty path, which main answers with the
    // usage text.
    return first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
}

// ---- The messenger's events ---------------------------------------------------------

// What the sink heard, set on the messenger's threads and read by the main
// thread between its waits.
struct Heard {
    // Atomic, because one thread sets them while another polls them. sessionInactive ends each
    // wait early, since no answer can follow once the session is gone.
    std::atomic<bool> sessionActive{false}, sessionInactive{false};
    std::atomic<bool> resolved{false}, resolveFailed{false};
    std::atomic<bool> sent{false}, failed{false};
    // Guards answers, which is no single value and cannot be atomic.
    std::mutex lock;
    struct Answer {
        std::string name, id;
        bool resolved;
    };
    std::vector<Answer> answers;   // of the last resolution
};

// Turns each event into a flag or a table in Heard and does nothing else, so the messenger's
// thread is not held up and all decisions stay with the main thread.
class EventSink final : public prly::MessengerEventSink {
public:
    explicit EventSink(Heard& heard) : heard_(heard) {}
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    // A reference, so the Heard must outlive the sink's connection.
    Heard& heard_;
};

constexpr HRESULT kBadParamCount = plat::hresult(0x8002000E);
// Stands for an argument whose type is not checked.
constexpr VARTYPE kAnyType = 0xFFFF;

// Arguments in the event's order (they arrive last first).
bool argumentsAre(const DISPPARAMS& p, std::initializer_list<VARTYPE> types)
{
    if (p.cArgs != types.size() || (p.cArgs > 0 && !p.rgvarg))
        return false;
    // Counts down while the types are read forwards: with three arguments the first type is
    // compared with rgvarg[2] and the last with rgvarg[0].
    UINT i = p.cArgs;
    for (VARTYPE t : types) {
        --i;
        if (t != kAnyType && p.rgvarg[i].vt != t)
            return false;
    }
    return true;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    if (!params)
        return plat::hresult(0x80020004);
    const DISPPARAMS& p = *params;
    switch (id) {
    case prly::kOnSessionActive:
        // The arguments are checked before the flag is set, so an event of the wrong shape changes
        // nothing.
        if (!argumentsAre(p, {}))
            return kBadParamCount;
        heard_.sessionActive = true;
        return S_OK;
    case prly::kOnSessionInactive:
        if (!argumentsAre(p, {}))
            return kBadParamCount;
        heard_.sessionInactive = true;
        return S_OK;
    // Incoming messages are accepted and dropped, as this program has no use for them.
    case prly::kOnMessageReceived:
        return argumentsAre(p, {VT_I2, VT_I4, VT_I4, VT_I2, VT_I2, VT_I2, VT_I4, VT_BSTR, VT_BSTR, kAnyType})
                   ? S_OK
                   : kBadParamCount;
    case prly::kOnMessageSent:
    case prly::kOnMessageFailed:
        if (!argumentsAre(p, {VT_I2, VT_I4, VT_I4}))
            return kBadParamCount;
        (id == prly::kOnMessageSent ? heard_.sent : heard_.failed) = true;
        return S_OK;
    case prly::kOnUsersResolved: {
        if (!argumentsAre(p, {VT_ARRAY | VT_VARIANT}))
            return kBadParamCount;
        SAFEARRAY* a = p.rgvarg[0].parray;
        LONG upper = 0;
        std::vector<Heard::Answer> answers;
        // The table has one column per name in its second dimension, with name, flag and user in
        // rows 1 to 3. With another shape the answers stay empty, while resolved is still set
        // below: the request was answered, but no name gets an address.
        if (a && plat::SafeArrayGetDim(a) == 2 && SUCCEEDED(plat::SafeArrayGetUBound(a, 2, &upper))) {
            for (LONG j = 1; j <= std::min<LONG>(upper, static_cast<LONG>(kMostNamesToResolve)); ++j) {
                // Declared inside the loop, so each round starts with empty variants and frees
                // what the round before fetched.
                plat::Variant name, flag, user;
                const LONG at1[2] = {1, j}, at2[2] = {2, j}, at3[2] = {3, j};
                plat::SafeArrayGetElement(a, at1, &name);
                plat::SafeArrayGetElement(a, at2, &flag);
                plat::SafeArrayGetElement(a, at3, &user);
                // The answers are matched to recipients by name, so one without a name is of no
                // use.
                if (name.vt != VT_BSTR)
                    continue;
                char nameText[kNameChars + 1] = {}, idText[kNameChars + 1] = {};
                plat::bstrToUtf8(nameText, sizeof nameText, name.bstrVal);
                if (user.vt == VT_BSTR)
                    plat::bstrToUtf8(idText, sizeof idText, user.bstrVal);
                // Counts as resolved just for a true boolean; a missing flag or one of another
                // type means no.
                answers.push_back({nameText, idText, flag.vt == VT_BOOL && flag.boolVal == VARIANT_TRUE});
            }
        }
        {
            // The answers are stored before resolved is set, so the main thread finds them
            // complete once it sees the flag.
            std::lock_guard<std::mutex> hold(heard_.lock);
            heard_.answers = std::move(answers);
        }
        heard_.resolved = true;
        return S_OK;
    }
    case prly::kOnResolveFailed:
        if (!argumentsAre(p, {}))
            return kBadParamCount;
        heard_.resolveFailed = true;
        return S_OK;
    default:
        return plat::hresult(0x80020003);
    }
}

// ---- The session ------------------------------------------------------------------

class Session {
public:
    Session(Run& run, Heard& heard) : run_(run), heard_(heard) {}
    // The events are disconnected first, so the sink is no longer called while the messenger is
    // being released. Each pointer is tested, because link may have stopped halfway.
    ~Session()
    {
        if (point_) {
            point_->Unadvise(cookie_);
            point_->Release();
        }
        if (messenger_)
            messenger_->Release();
        if (unknown_)
            unknown_->Release();
    }

    // The messenger made and its events connected; reported when not.
    bool link()
    {
        HRESULT hr = plat::CoCreateInstance(prly::CLSID_VyxMessenger, nullptr, plat::CLSCTX_INPROC_SERVER,
                                            plat::IID_IUnknown, reinterpret_cast<void**>(&unknown_));
        if (SUCCEEDED(hr) && unknown_)
            hr = unknown_->QueryInterface(prly::IID_IVyxMessenger, reinterpret_cast<void**>(&messenger_));
        // A call that succeeds but yields no pointer is treated as a failure too, reported as
        // E_NOINTERFACE.
        if (FAILED(hr) || !messenger_) {
            report(run_, kFailure, kMsgMessengerFailed, static_cast<unsigned>(FAILED(hr) ? hr : E_NOINTERFACE));
            return false;
        }
        module_ = plat::loadModule(prly::kMessengerModule);
        // Looked up in the loaded module. If it is not found, waitFor does not wait but answers
        // with the state of the moment.
        pump_ = QAN_MODULE_FUNCTION(module_, vyxprly_messengerPump);
        plat::IConnectionPointContainer* container = nullptr;
        hr = unknown_->QueryInterface(plat::IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (SUCCEEDED(hr)) {
            hr = container->FindConnectionPoint(prly::DIID__IVyxMessengerEvents, &point_);
            container->Release();
        }
        if (SUCCEEDED(hr)) {
            auto* sink = new EventSink(heard_);
            // This reference keeps the sink alive during Advise. After the Release the
            // connection's own reference holds it, or, when Advise failed, nothing does and it
            // goes.
            sink->AddRef();
            hr = point_->Advise(sink, &cookie_);
            sink->Release();
        }
        if (FAILED(hr)) {
            report(run_, kFailure, kMsgEventsFailed, static_cast<unsigned>(hr));
            return false;
        }
        return true;
    }
    // Valid after link returned true; before that the pointer is null.
    prly::IVyxMessenger* operator->() const { return messenger_; }

    // Pumps the messenger until done holds or ms passed; done's last answer.
    template <class Done>
    bool waitFor(Done done, int ms)
    {
        // A steady clock, so a change of the system time neither cuts the wait short nor stretches
        // it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            // Asks once more at the end, because the answer may have come since the loop's test.
            if (std::chrono::steady_clock::now() >= end)
                return done();
            // A pump that is missing or fails ends the wait, or the loop would spin without
            // handling events until its time is up.
            if (!pump_ || FAILED(pump_(unknown_, kPumpSliceMs)))
                return done();
        }
        return true;
    }

private:
    Run& run_;
    Heard& heard_;
    plat::IUnknown* unknown_ = nullptr;
    prly::IVyxMessenger* messenger_ = nullptr;
    plat::IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    plat::ModuleHandle module_;
    decltype(&vyxprly_messengerPump) pump_ = nullptr;
};

// ---- The control file ---------------------------------------------------------------

SHORT priorityOf(const std::string& word)
{
    if (strcasecmp(word.c_str(), "FYI") == 0)
        return prly::vyxPriorityFYI;
    if (strcasecmp(word.c_str(), "Low") == 0)
        return prly::vyxPriorityLow;
    if (strcasecmp(word.c_str(), "High") == 0)
        return prly::vyxPriorityHigh;
    // A missing or unknown word means medium, so a priority never makes a request fail.
    return prly::vyxPriorityMedium;
}

// Leaves *value untouched when it returns false.
bool decimal(const std::string& text, LONG* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // No digit was read. Text behind a number does not matter: "12 x" gives 12.
    if (end == text.c_str())
        return false;
    *value = static_cast<LONG>(v);
    return true;
}

// False refuses the whole request: an empty message, a missing or unknown component, or a code
// that is no number. A missing priority is accepted.
bool readMessage(Run& run)
{
    run.message = iniValue(run.controlFile, "Message", "Message", kMessageSize);
    // An INI value is a single line, so the file writes a line break inside the message as
    // character 4.
    std::replace(run.message.begin(), run.message.end(), '\x04', '\n');
    LONG component = 0;
    if (run.message.empty() || !decimal(iniValue(run.controlFile, "Message", "CompId", kNumberSize), &component) ||
        component < kFirstComponent || component > kLastComponent ||
        !decimal(iniValue(run.controlFile, "Message", "Code", kNumberSize), &run.code))
        return false;
    run.componentId = component;
    run.priority = priorityOf(iniValue(run.controlFile, "Message", "Priority", kNumberSize));
    return true;
}

struct Kind {
    const char* word;
    std::int32_t value;
};
constexpr Kind kRecipientKinds[] = {{"Recipient_Specified", 0}, {"Recipient_DocProperty", 1}, {"Recipient_LibUser", 2},
                                    {"Recipient_LibGrpMember", 3}, {"Recipient_MapiAddressBook", 4}};
constexpr Kind kAddressKinds[] = {{"Address_None", kAddressNone}, {"Address_IniFile", kAddressIniFile},
                                  {"Address_Parleyon", kAddressMessenger}};

// Upper and lower case are alike. For an unknown word the value stays untouched.
template <std::size_t N>
bool kindOf(const Kind (&kinds)[N], const std::string& word, std::int32_t* value)
{
    for (const Kind& k : kinds)
        if (strcasecmp(k.word, word.c_str()) == 0) {
            *value = k.value;
            return true;
        }
    return false;
}

// "name;recipient kind;address kind[;]"; false for anything else.
bool parseRecipient(const std::string& value, Recipient& r)
{
    // Traced for "Desk;Recipient_Specified;Address_None;": first is 4 and second is 24, so the
    // kind is the 24 - 4 - 1 = 19 characters from position 5 on. The rest, "Address_None;", loses
    // its last semicolon.
    const std::size_t first = value.find(';');
    if (first == std::string::npos)
        return false;
    const std::size_t second = value.find(';', first + 1);
    if (second == std::string::npos)
        return false;
    std::string address = value.substr(second + 1);
    if (!address.empty() && address.back() == ';')
        address.pop_back();
    r.name = value.substr(0, first);
    // The name may be at most 255 characters, and neither kind may be empty. On false the
    // recipient may be partly filled, so the caller must drop it.
    return !r.name.empty() && r.name.size() <= kNameChars && second > first + 1 &&
           kindOf(kRecipientKinds, value.substr(first + 1, second - first - 1), &r.recipientKind) &&
           !address.empty() && kindOf(kAddressKinds, address, &r.addressKind);
}

void readRecipients(Run& run)
{
    report(run, kProgress, kMsgReadingRecipients, run.controlFile.c_str());
    // The numbers must run from 1 without a gap. The first entry that is missing or malformed ends
    // the list, and the recipients read before it are kept.
    for (long n = 1;; ++n) {
        const std::string value = iniValue(run.controlFile, "Recipients", ("Recipient_" + std::to_string(n)).c_str(),
                                           kRecipientSize);
        Recipient r;
        if (value.empty() || !parseRecipient(value, r))
            break;
        report(run, kProgress, kMsgRecipient, r.name.c_str());
        run.recipients.push_back(std::move(r));
    }
}

void readAttachments(Run& run)
{
    report(run, kProgress, kMsgReadingAttachments);
    for (long n = 1;; ++n) {
        const std::string path = iniValue(run.controlFile, "Attachments", ("Attachment_" + std::to_string(n)).c_str(),
                                          kSettingSize);
        // Here too the first missing number ends the list, but a path that names no regular file
        // is just skipped, and the entries after it still count.
        if (path.empty())
            break;
        std::error_code ec;
        // The form with an error code does not throw, so a path that cannot be examined is skipped
        // like a missing file.
        if (!fs::is_regular_file(path, ec))
            continue;
        report(run, kProgress, kMsgAttachment, path.c_str());
        run.attachments.push_back(path);
    }
}

// Where a document-reference file keeps each field of a reference, by the
// library's type (null: every type).
struct ReferenceKey {
    // A null type makes the row apply to every library. field is the number under which
    // setReferenceField stores the value.
    const char* type;
    int field;
    const char* section;
    const char* key;
    std::size_t size;
};
constexpr const char* kLib = "Library";
constexpr const char* kDoc = "DocReference_0";
// The first four rows are common to all types; the others give each type its own key names for the
// same field numbers. A type that lacks a row, as Holdfast lacks field 3, leaves that field as it
// was initialised.
constexpr ReferenceKey kReferenceKeys[] = {
    {nullptr, 1, kLib, "Name", 257},
    {nullptr, 2, kLib, "Type", 257},
    {nullptr, 8, kDoc, "FileName", 261},
    {nullptr, 9, kDoc, "Title", 257},
    {msgvw::kLibraryTypeBrixom, 3, kLib, "BrixomServer", 257},
    {msgvw::kLibraryTypeBrixom, 4, kLib, "BrixomSystem", 257},
    {msgvw::kLibraryTypeBrixom, 5, kDoc, "BrixomItemId", 65},
    {msgvw::kLibraryTypeBrixom, 6, kDoc, "BrixomVersId", 65},
    {msgvw::kLibraryTypeVelcorDoc, 3, kLib, "VelcorDocServer", 257},
    {msgvw::kLibraryTypeVelcorDoc, 4, kLib, "VelcorDocLibName", 257},
    {msgvw::kLibraryTypeVelcorDoc, 5, kDoc, "VelcorDocId", 65},
    {msgvw::kLibraryTypeVelcorDoc, 6, kDoc, "VelcorDocVersion", 65},
    {msgvw::kLibraryTypeVelcorDoc, 7, kDoc, "VelcorDocDraft", 65},
    {msgvw::kLibraryTypeHoldfast, 4, kLib, "HoldfastMgrDbName", 257},
    {msgvw::kLibraryTypeHoldfast, 5, kDoc, "HoldfastMgrDocId", 65},
    {msgvw::kLibraryTypeHoldfast, 6, kDoc, "HoldfastMgrVersion", 65},
};

// The reference of one document-reference file.
msgvw::DocumentReference referenceOf(const std::string& file)
{
    msgvw::DocumentReference ref{};
    // Read ahead of the loop to choose the rows; the loop then stores it as field 2 like any other
    // value.
    const std::string type = iniValue(file, kLib, "Type", 257);
    for (const ReferenceKey& k : kReferenceKeys)
        if (!k.type || strcasecmp(type.c_str(), k.type) == 0)
            msgvw::setReferenceField(ref, k.field, iniValue(file, k.section, k.key, k.size).c_str());
    return ref;
}

// Only files in the control file's own folder are the service's to delete.
bool insideFolderOf(const std::string& file, const std::string& controlFile)
{
    std::error_code ec;
    // Both paths are made canonical before they are compared, so "..", links and relative paths do
    // not hide where a file lies. A file in a subfolder does not count as inside.
    const fs::path folder = fs::weakly_canonical(fs::path(controlFile), ec).parent_path();
    const fs::path path = fs::weakly_canonical(fs::path(file), ec);
    return !ec && path.parent_path() == folder;
}

void finishControlFile(Run& run)
{
    if (!run.settings.archiveFolder.empty()) {
        std::string target = run.settings.archiveFolder;
        // Either kind of slash at the end is accepted, so none is added twice.
        if (target.back() != '/' && target.back() != '\\')
            target += '/';
        // Only the file's name is carried over; an archived file of the same name is replaced.
        target += fs::path(run.controlFile).filename().string();
        report(run, kProgress, kMsgArchived, target.c_str());
        std::error_code ec;
        fs::copy_file(run.controlFile, target, fs::copy_options::overwrite_existing, ec);
    }
    std::error_code ec;
    fs::remove(run.controlFile, ec);
}

// ---- Addresses and sending ------------------------------------------------------------

bool resolveAddresses(Run& run, Session& session, Heard& heard)
{
    // Each recipient is settled at once where its kind allows it, and the rest go to the messenger
    // in one request. False means that the session ended or gave no answer, and nothing is sent
    // then. A name without an address is no failure here, as it is skipped later.
    report(run, kProgress, kMsgResolving);
    std::vector<std::string> names;
    for (Recipient& r : run.recipients) {
        switch (r.addressKind) {
        case kAddressNone:
            r.address = r.name;
            r.resolved = true;
            report(run, kProgress, kMsgNameIsAddress, r.name.c_str(), r.address.c_str());
            break;
        case kAddressIniFile: {
            report(run, kProgress, kMsgLookingUp, run.settings.addressFile.c_str());
            r.address = iniValue(run.settings.addressFile, "MsgTo Addresses", r.name.c_str(), kNameChars + 1);
            // A name the file does not know has no address.
            r.resolved = !r.address.empty();
            if (r.resolved)
                report(run, kProgress, kMsgAddressFromFile, r.name.c_str(), r.address.c_str());
            break;
        }
        default:
            report(run, kProgress, kMsgResolveByServer, r.name.c_str());
            // Names the resolution's table has no room for stay unresolved.
            if (r.name.size() <= kResolveNameChars && names.size() < kMostNamesToResolve)
                names.push_back(r.name);
            break;
        }
    }
    // When every address is known already, the messenger is not asked.
    if (names.empty())
        return true;
    plat::Variant list;
    list.vt = VT_ARRAY | VT_VARIANT;
    // The array's lower bound is 1, so name i goes to index i + 1.
    list.parray = plat::SafeArrayCreateVector(VT_VARIANT, 1, static_cast<ULONG>(names.size()));
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
        plat::Variant text = plat::Variant::ofText(names[static_cast<std::size_t>(i)]);
        const LONG at = i + 1;
        // SafeArrayPutElement copies the variant, so text can be freed at the end of each round.
        plat::SafeArrayPutElement(list.parray, &at, &text);
    }
    // Cleared before the call, since the answer may come while it runs. sessionInactive is left
    // alone: a session that has already ended must end the wait at once.
    heard.resolved = false;
    heard.resolveFailed = false;
    session->ResolveUsers(list);
    session.waitFor([&] { return heard.resolved || heard.resolveFailed || heard.sessionInactive; }, kResolveWaitMs);
    report(run, heard.resolved ? kProgress : kFailure, heard.resolved ? kMsgResolved : kMsgResolveNoResult);
    // A refusal is reported, but it does not end the run: recipients whose addresses came from the
    // file or from their names can still be sent to.
    if (heard.resolveFailed)
        report(run, kFailure, kMsgResolveFailed);
    if (heard.sessionInactive) {
        report(run, kFailure, kMsgResolveSessionEnded);
        return false;
    }
    if (!heard.resolved && !heard.resolveFailed) {
        report(run, kFailure, kMsgResolveNoAnswer);
        return false;
    }
    std::vector<Heard::Answer> answers;
    {
        std::lock_guard<std::mutex> hold(heard.lock);
        // Copied under the lock, so that the reports below, which may wait for the status window,
        // do not hold it.
        answers = heard.answers;
    }
    for (const Heard::Answer& a : answers) {
        for (Recipient& r : run.recipients) {
            // One answer serves every recipient of that name, so a name listed twice gets its
            // address both times. The comparison is exact, upper and lower case included.
            if (r.resolved || r.addressKind != kAddressMessenger || r.name != a.name)
                continue;
            // An answer marked as resolved but without an id would leave nowhere to send to, so
            // both are needed.
            r.resolved = a.resolved && !a.id.empty();
            r.address = a.id;
            if (r.resolved)
                report(run, kProgress, kMsgNameResolved, r.name.c_str(), r.address.c_str());
            else
                report(run, kFailure, kMsgNameNotResolved, r.name.c_str());
        }
    }
    return true;
}

enum class Outcome { kConfirmed, kNotConfirmed, kSessionLost };

Outcome sendTo(Run& run, Session& session, Heard& heard, const Recipient& r)
{
    std::vector<msgvw::DocumentReference> refs;
    // The reference files are read again for each recipient, so they must stay in place until all
    // sends are done; processControlFile deletes them after that.
    for (const std::string& file : run.attachments)
        refs.push_back(referenceOf(file));
    plat::Variant data;
    msgvw::referenceArrayCreate(&data, refs.data(), refs.size());
    plat::Bstr destination = plat::Bstr::fromUtf8(r.address), text = plat::Bstr::fromUtf8(run.message);
    // The answer may come while the call runs: the flags are cleared first.
    heard.sent = false;
    heard.failed = false;
    // A session that ended since the last message is noticed before the call, so nothing is handed
    // to it.
    if (heard.sessionInactive) {
        report(run, kFailure, kMsgNotSent, r.name.c_str(), r.address.c_str());
        report(run, kFailure, kMsgSessionLost, r.name.c_str(), r.address.c_str());
        return Outcome::kSessionLost;
    }
    session->SendMessagingMessage(prly::vyxQDefaultSending, run.componentId, prly::vyxFormatVYX,
                                  prly::vyxMsgTypeServiceMsg,
                                  refs.empty() ? prly::vyxMsgSubTypeNone : prly::vyxMsgSubTypeVYXRefs, kListType,
                                  destination.get(), text.get(), run.priority, run.code, data);
    session.waitFor([&] { return heard.sent || heard.failed || heard.sessionInactive; }, kSendWaitMs);
    // Tested first, so a message that was confirmed counts as sent even when the session ended
    // right after it.
    if (heard.sent) {
        report(run, kProgress, kMsgSent, r.name.c_str(), r.address.c_str());
        return Outcome::kConfirmed;
    }
    if (heard.sessionInactive) {
        report(run, kFailure, kMsgNotSent, r.name.c_str(), r.address.c_str());
        report(run, kFailure, kMsgSessionLost, r.name.c_str(), r.address.c_str());
        return Outcome::kSessionLost;
    }
    // Failed, or no answer within the wait: reported, and the next one is tried.
    report(run, kFailure, kMsgSendFailed, r.name.c_str(), r.address.c_str());
    // Tells silence from a refusal: a second message is reported when the wait ran out.
    if (!heard.failed)
        report(run, kFailure, kMsgSendNoAnswer, r.address.c_str());
    return Outcome::kNotConfirmed;
}

// 0 when every recipient with an address confirmed, 3 when some did, E_FAIL
// when none did or the session was lost.
int sendToEveryone(Run& run, Session& session, Heard& heard)
{
    // addressed leaves out the unresolved. Of three recipients with one unresolved, two
    // confirmations give 2 of 2 and so 0; one confirmation gives 3.
    int addressed = 0, confirmed = 0;
    for (const Recipient& r : run.recipients) {
        if (!r.resolved) {
            report(run, kFailure, kMsgUnresolved, r.name.c_str());
            continue;
        }
        ++addressed;
        const Outcome o = sendTo(run, session, heard, r);
        // Without a session the others cannot be reached, so the loop ends here, and the result
        // depends on whether anyone had confirmed by then.
        if (o == Outcome::kSessionLost)
            return confirmed > 0 ? kExitSentToSome : static_cast<int>(E_FAIL);
        if (o == Outcome::kConfirmed)
            ++confirmed;
    }
    // Tested before the comparison below: with no recipient addressed, 0 would equal 0 and pass
    // for success.
    if (confirmed == 0)
        return static_cast<int>(E_FAIL);
    return confirmed == addressed ? 0 : kExitSentToSome;
}

int processControlFile(Run& run, Session& session, Heard& heard)
{
    report(run, kProgress, kMsgProcessing);
    // Stands as the result whenever one of the steps below fails and the later ones are left out.
    int result = static_cast<int>(E_FAIL);
    if (readMessage(run)) {
        readRecipients(run);
        if (!run.recipients.empty()) {
            readAttachments(run);
            if (resolveAddresses(run, session, heard))
                result = sendToEveryone(run, session, heard);
        }
    }
    // The clean-up runs after a failure too, so a request is used up by one run. It comes after
    // the sending, which reads these files.
    for (const std::string& file : run.attachments) {
        std::error_code ec;
        if (insideFolderOf(file, run.controlFile))
            fs::remove(file, ec);
    }
    finishControlFile(run);
    report(run, kProgress, kMsgProcessed);
    return result;
}

int send(Run& run)
{
    // Read before anything can fail, so that even the first error reaches the status window.
    run.statusWindow = iniValue(run.controlFile, "System", "ExternalMsgs", kWindowSize);
    run.settings = readSettings();
    if (plat::CoInitializeEx(nullptr, 0) != S_OK) {
        report(run, kFailure, kMsgComFailed);
        return static_cast<int>(E_FAIL);
    }
    int result = static_cast<int>(E_FAIL);
    {
        // This block ends before CoUninitialize, so the interfaces are released while COM is still
        // up. Heard is declared before Session and so destroyed after it, when the sink is
        // disconnected.
        Heard heard;
        Session session(run, heard);
        // "host:port" names a server on another port than the default; a
        // port that is no number from 1 to 65535 is refused, not taken for
        // the default.
        std::string host = run.settings.server;
        // The last colon splits the text if nothing but digits follows: "host:8080" gives "host"
        // and 8080. Otherwise the whole text is the server's name and port stays 0, which means
        // none was given.
        const std::size_t colon = host.rfind(':');
        long port = 0;
        if (colon != std::string::npos && colon + 1 < host.size() &&
            host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            // More than five digits cannot be a port and count as 0, which is refused, so strtol
            // never gets a number too large for it.
            port = host.size() - colon - 1 <= 5 ? std::strtol(host.c_str() + colon + 1, nullptr, 10) : 0;
            if (port < 1 || port > 0xFFFF) {
                report(run, kFailure, kMsgNoServerPort, run.settings.server.c_str());
                // A negative port makes the condition below skip the link and the login.
                port = -1;
            }
            host.resize(colon);
        }
        if (port >= 0 && session.link()) {
            if (port > 0)
                session->SetProxy(0, static_cast<SHORT>(port), nullptr, 0, 0, nullptr, nullptr);
            plat::Bstr login = plat::Bstr::fromUtf8(run.settings.profile),
                       password = plat::Bstr::fromUtf8(run.settings.password),
                       server = plat::Bstr::fromUtf8(host);
            // The BSTR made above now holds the password for the login, so the plain copy is no
            // longer needed.
            wipe(&run.settings.password);
            session->put_Login(login.get());
            session->put_Password(password.get());
            session->put_Server(server.get());
            // Both are cleared before StartSession, as its answer may come while the call runs.
            heard.sessionActive = false;
            heard.sessionInactive = false;
            session->StartSession();
            session.waitFor([&] { return heard.sessionActive || heard.sessionInactive; }, kLoginWaitMs);
            if (heard.sessionActive) {
                report(run, kProgress, kMsgSessionActive);
                result = processControlFile(run, session, heard);
                session->EndSession();
                // Gives the messenger up to five seconds to report the end before everything is
                // released. If the session was lost earlier, the flag is already set and there is
                // no wait.
                session.waitFor([&] { return heard.sessionInactive.load(); }, kSendWaitMs);
            } else if (heard.sessionInactive) {
                report(run, kFailure, kMsgLoginFailed);
            } else {
                report(run, kFailure, kMsgLoginTimedOut);
                // The login may still be under way, so it is called off before the session object
                // goes.
                session->EndSession();
            }
        }
    }
    plat::CoUninitialize();
    return result;
}

// The password from standard input into the settings file, encrypted.
int setPassword()
{
    std::string password;
    // Takes one line without its line end; blanks in it belong to the password.
    std::getline(std::cin, password);
    // Room for two characters for each byte of password and salt, and the terminating zero.
    std::vector<char> text(2 * (password.size() + kEncryptionSaltSize) + 1, '\0');
    DWORD size = static_cast<DWORD>(text.size());
    const BOOL ok = vyxutil_utlStringEncrypt(text.data(), &size, password.data(), static_cast<DWORD>(password.size()),
                                             nullptr, 0);
    // Wiped before the result is looked at, so it happens on both paths.
    wipe(&password);
    // profileWriteString gives 0 when it succeeded. It is not called when the encryption failed,
    // so the old password then stays in the file.
    if (!ok || plat::profileWriteString(kControl, "Password", text.data(), settingsPath().c_str()) != 0) {
        std::fprintf(stderr, "QanMsgTo: the password could not be stored\n");
        return 1;
    }
    std::printf("QanMsgTo: the password is stored (encrypted) in %s\n", settingsPath().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Handled before the general look at the options, and just when it is the sole argument.
    if (argc == 2 && std::strcmp(argv[1], "--set-password") == 0)
        return setPassword();
    const char* usage = "usage: QanMsgTo <request file> | --set-password\n"
                        "Sends the instant message of a notification request file through the community\n"
                        "server QANMSGTO.INI names. --set-password reads the messaging password from\n"
                        "standard input and keeps it encrypted in QANMSGTO.INI.\n";
    // A value means that the command line was answered there and the program ends with that
    // status.
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanMsgTo", usage, static_cast<int>(E_FAIL)))
        return *code;
    Run run;
    run.controlFile = controlFileOf(argc, argv);
    std::error_code ec;
    if (run.controlFile.empty()) {
        std::fputs(usage, stderr);
        return static_cast<int>(E_FAIL);
    }
    // Checked before send, so a wrong path ends the program before COM and the messenger are
    // started.
    if (!fs::is_regular_file(run.controlFile, ec)) {
        std::fprintf(stderr, "QanMsgTo: the request file %s cannot be read\n", run.controlFile.c_str());
        return static_cast<int>(E_FAIL);
    }
    return send(run);
}
