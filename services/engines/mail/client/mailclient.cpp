// services/engines/mail/client/mailclient.cpp — the groupware mail client:
// memos composed in memory, delivered over SMTP when written into the
// router mailbox.

#include "services/engines/mail/client/mailclient.h"
#include "services/engines/mail/client/smtpdialogue.h"

#include "core/util/encryption.h"
#include "platform/base64.h"
#include "platform/registry.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

namespace mailclient {

// Callers assemble a Message in memory from text lists, header items, a body and attachments, then
// hand it to writeMessage. Its database property decides what happens there: only a Database
// opened as a router mailbox leads to deliver, which builds the MIME message and sends it through
// libcurl. Settings, error text and refused recipients belong to the calling thread, so
// initialise, the write and the error queries must run on the same one. Each object has its own
// close or free function, except that a text list given to a message belongs to that message.
struct TextList {
    std::vector<std::string> entries;
};

struct Body {
    std::string bytes;
};

// A handle only: opening one touches no file and no server. The router flag separates mailboxes
// that send from the mail file, where a write has no effect.
struct Database {
    std::string path;
    bool router = false;
    std::string server;   // of the router mailbox
};

struct Attachment {
    std::string path;
    std::string fileName;
};

struct Message {
    Database* file = nullptr;
    // The address of a Database as an integer, because properties are passed as plain numbers. The
    // message doesn't own it, so that Database must stay open until the write is done.
    std::uintptr_t database = 0;   // where a write puts it
    std::uintptr_t noteId = 1;
    std::uintptr_t originatorId = 0;
    // These addresses go into the SMTP envelope and decide who gets the mail; sendTo only fills
    // the visible To header. Someone listed here alone receives the message without being named in
    // it.
    std::unique_ptr<TextList> recipients;
    std::unique_ptr<TextList> sendTo;
    // Text values by item number, except the dates, which are kept as the raw bytes of a TimeDate.
    std::map<int, std::string> headers;
    std::string body;
    std::vector<Attachment> attachments;
};

namespace {

constexpr std::size_t kTimeTextLimit = 80;
constexpr DWORD kDefaultTimeoutSecs = 60;
// The value 0 turns STARTTLS off, 2 insists on it, and any other value behaves like 1.
constexpr DWORD kSecurityStartTlsIfOffered = 1;
constexpr DWORD kSecurityStartTlsRequired = 2;
constexpr std::size_t kPasswordLimit = 1024;

struct Settings {
    std::string server;
    std::string mailFile;
    std::string userName;
    std::string login;
    std::string password;
    std::string caCertificate;
    DWORD security = kSecurityStartTlsIfOffered;
    DWORD timeoutSecs = kDefaultTimeoutSecs;
};

// One per thread: a thread that never called initialise has no settings, and it cannot see another
// thread's errors.
struct ThreadState {
    int initialised = 0;
    Settings settings;
    std::string errorText;
    std::vector<std::string> refused;
    TakenCallback taken = nullptr;
    void* takenContext = nullptr;
};

thread_local ThreadState tState;
// Shared by all threads, hence atomic. It starts at 1, so that 0 remains the mark of a message
// that was given no identifier.
std::atomic<std::uintptr_t> gNextOriginator{1};

void wipe(std::string* s)
{
    std::fill(s->begin(), s->end(), '\0');
    s->clear();
}

std::string readText(const char* name)
{
    return plat::regReadText(HKEY_LOCAL_MACHINE, kSettingsKey, name).value_or(std::string());
}

// The stored password, decrypted; empty when none is stored or it cannot
// be read.
std::string readPassword()
{
    std::string stored = readText("Password");
    if (stored.empty())
        return {};
    std::string plain(kPasswordLimit, '\0');
    // Goes in as the room available in plain and comes back as the length of the decrypted text,
    // to which plain is then cut.
    DWORD size = static_cast<DWORD>(plain.size());
    const BOOL ok = vyxutil_utlStringDecrypt(plain.data(), &size, stored.c_str(), nullptr, 0);
    wipe(&stored);
    if (!ok) {
        wipe(&plain);
        return {};
    }
    plain.resize(size);
    return plain;
}

Settings readSettings()
{
    Settings s;
    s.server = readText("MailServer");
    s.mailFile = readText("MailFile");
    s.userName = readText("UserName");
    s.login = readText("Login");
    s.password = readPassword();
    s.caCertificate = readText("CACertificate");
    s.security = plat::regReadDword(HKEY_LOCAL_MACHINE, kSettingsKey, "Security").value_or(kSecurityStartTlsIfOffered);
    s.timeoutSecs = plat::regReadDword(HKEY_LOCAL_MACHINE, kSettingsKey, "TimeoutSecs").value_or(kDefaultTimeoutSecs);
    // libcurl takes a timeout of 0 as no limit at all, so a stored 0 becomes the default of 60
    // seconds.
    if (s.timeoutSecs == 0)
        s.timeoutSecs = kDefaultTimeoutSecs;
    return s;
}

// Keeps the text for lastErrorText and passes the status through, so a caller can return both in
// one statement. Paths that return a bare status leave the previous text standing.
Status fail(Status status, std::string text)
{
    tState.errorText = std::move(text);
    return status;
}

// A header value on one line: line breaks become blanks, so that no value
// can start a header of its own.
std::string oneLine(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
    return out;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A header text that may hold other than ASCII, as an encoded word.
std::string headerText(std::string_view text)
{
    const std::string line = oneLine(text);
    // Line breaks are already gone here, so they can't end up inside the encoded word either.
    // Plain ASCII stays readable; "ü" becomes =?UTF-8?B?w7w=?=.
    return isAscii(line) ? line : "=?UTF-8?B?" + plat::base64Encode(line) + "?=";
}

// An address as the SMTP commands take it: no brackets, blanks or line
// breaks that could end the command early.
std::string cleanAddress(std::string_view address)
{
    // The characters are dropped rather than the address refused. An entry of which nothing
    // remains is skipped by deliver.
    std::string out;
    for (char c : address)
        if (c != '<' && c != '>' && c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != '\0')
            out.push_back(c);
    return out;
}

std::string rfc2822Date(std::uint32_t seconds)
{
    const std::time_t t = seconds;
    std::tm local{};
    // The reentrant form, because several threads may be composing dates at the same time.
    localtime_r(&t, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
    return text;
}

std::string serverUrl(const std::string& server)
{
    if (server.find("://") != std::string::npos)
        return server;
    return "smtp://" + server;
}

// Called by libcurl during the transfer, on the thread that runs deliver, which is why tState is
// the right one. The data has no terminator, so its size goes along. The taken callback thus runs
// before writeMessage returns.
int watchDialogue(CURL*, curl_infotype type, char* data, std::size_t size, void* context)
{
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0;
    if (watchLine(*static_cast<RecipientWatch*>(context), type == CURLINFO_HEADER_OUT, std::string_view(data, size))
        && tState.taken)
        tState.taken(tState.takenContext, static_cast<RecipientWatch*>(context)->refusedAddresses);
    return 0;
}

std::once_flag gCurlOnce;

Status deliver(Message* m, const std::string& server)
{
    const Settings& s = tState.settings;
    tState.refused.clear();
    // libcurl's global setup must happen once per process, while any thread may be the first to
    // deliver.
    std::call_once(gCurlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl)
        return fail(kErrDelivery, "the mail transfer could not be set up");
    std::unique_ptr<CURL, void (*)(CURL*)> hold(curl, curl_easy_cleanup);

    curl_slist* recipients = nullptr;
    std::string toHeader;
    for (const std::string& r : m->recipients->entries) {
        const std::string address = cleanAddress(r);
        if (address.empty())
            continue;
        recipients = curl_slist_append(recipients, ("<" + address + ">").c_str());
    }
    for (const std::string& r : m->sendTo->entries)
        toHeader += (toHeader.empty() ? "" : ", ") + oneLine(r);
    // libcurl stores only the pointer to a list, so the holder has to live until the transfer is
    // over. It is created after the loop because the first append is what yields the list's head.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> holdRecipients(recipients, curl_slist_free_all);

    const std::string from = cleanAddress(s.mailFile);
    // A sender item in the message goes before the configured user name.
    const std::string senderName = m->headers.count(kItemSender) ? m->headers[kItemSender] : s.userName;
    curl_slist* headers = nullptr;
    const auto header = [&](const std::string& line) { headers = curl_slist_append(headers, line.c_str()); };
    header("From: " + (senderName.empty() || senderName == from ? "<" + from + ">"
                                                                   : "\"" + headerText(senderName) + "\" <" + from + ">"));
    header("To: " + toHeader);
    header("Subject: " + headerText(m->headers[kItemSubject]));
    TimeDate composed{};
    // Only a value of exactly a TimeDate's size is taken as the composing date; otherwise the
    // current second is used and micros stays 0.
    if (m->headers[kItemComposedDate].size() == sizeof composed)
        std::memcpy(&composed, m->headers[kItemComposedDate].data(), sizeof composed);
    else
        composed.seconds = static_cast<std::uint32_t>(std::time(nullptr));
    header("Date: " + rfc2822Date(composed.seconds));
    // "H" gives 1 and high, "L" gives 5 and low; everything else, a missing item included, gives 3
    // and normal.
    const std::string priority = m->headers[kItemDeliveryPriority];
    header(std::string("X-Priority: ") + (priority == "H" ? "1" : priority == "L" ? "5" : "3"));
    header(std::string("Importance: ") + (priority == "H" ? "high" : priority == "L" ? "low" : "normal"));
    // The sender's own Message-ID names the message for good: a message sent
    // again after a crash carries the same one, and the receivers know it.
    const std::string ownId = oneLine(m->headers[kItemMessageId]);
    const std::string domain = from.find('@') == std::string::npos ? "localhost" : from.substr(from.find('@') + 1);
    // An identifier with angle brackets or blanks would break the header and is replaced. The
    // substitute joins time, micros and originator: 1000, 5 and 3 give 1000.5.3@localhost when the
    // sender's address has no domain.
    if (!ownId.empty() && ownId.find_first_of("<> ") == std::string::npos)
        header("Message-ID: <" + ownId + ">");
    else
        header("Message-ID: <" + std::to_string(composed.seconds) + "." + std::to_string(composed.micros) + "."
               + std::to_string(m->originatorId) + "@" + domain + ">");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> holdHeaders(headers, curl_slist_free_all);

    curl_mime* mime = curl_mime_init(curl);
    std::unique_ptr<curl_mime, void (*)(curl_mime*)> holdMime(mime, curl_mime_free);
    curl_mimepart* text = curl_mime_addpart(mime);
    std::string body;
    // A zero byte in the body stands for a line end: "a", zero, "b" is sent as two lines. Other
    // bytes pass unchanged.
    for (char c : m->body)
        body += c == '\0' ? std::string("\r\n") : std::string(1, c);
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    // Carries UTF-8 over servers that accept only 7-bit text and keeps the lines within SMTP's
    // length limit.
    curl_mime_encoder(text, "quoted-printable");
    for (const Attachment& a : m->attachments) {
        curl_mimepart* part = curl_mime_addpart(mime);
        if (curl_mime_filedata(part, a.path.c_str()) != CURLE_OK)
            return fail(kErrNoFile, "the attachment " + a.path + " cannot be read");
        // Must follow curl_mime_filedata, which sets the name to the last part of the path and
        // would overwrite this one.
        curl_mime_filename(part, oneLine(a.fileName).c_str());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }

    RecipientWatch watch;
    // libcurl copies string options, so the temporary strings here and in the next call may end
    // with their statements.
    curl_easy_setopt(curl, CURLOPT_URL, serverUrl(server).c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    // One refused recipient must not keep the message from the others.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(s.timeoutSecs));
    // The connection attempt gets at most 30 seconds of the whole time: a timeout of 60 allows 30,
    // one of 10 allows 10.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::min<DWORD>(s.timeoutSecs, 30)));
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (server.rfind("smtps://", 0) != 0 && s.security != 0)
        curl_easy_setopt(curl, CURLOPT_USE_SSL,
                         s.security == kSecurityStartTlsRequired ? static_cast<long>(CURLUSESSL_ALL)
                                                                 : static_cast<long>(CURLUSESSL_TRY));
    if (!s.caCertificate.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.caCertificate.c_str());
    // Without a login no credentials are set, for servers that accept mail unauthenticated.
    if (!s.login.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, s.login.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
    }
    // The dialogue is watched only for the answers to RCPT; nothing of it
    // is kept or written, so that the AUTH lines go nowhere.
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchDialogue);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &watch);
    // libcurl calls the debug function only in verbose mode; without this line no refused
    // recipient would be noticed.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode result = curl_easy_perform(curl);
    // Taken over before the result is looked at, so lastRefused is right after a failed transfer
    // as well.
    tState.refused = watch.refused;
    if (result != CURLE_OK) {
        std::string text = std::string(curl_easy_strerror(result)) + " (" + serverUrl(server) + ")";
        if (!watch.refused.empty())
            text = "every recipient was refused";
        return fail(kErrDelivery, text);
    }
    // The transfer succeeded here, so the other recipients have the message. Sending it again to
    // the full list after kErrRefused would give them a second copy.
    if (!watch.refused.empty()) {
        std::string text;
        for (const std::string& r : watch.refused)
            text += (text.empty() ? "" : "; ") + r;
        return fail(kErrRefused, "refused: " + text);
    }
    return kOk;
}

bool initialised() { return tState.initialised > 0; }

} // namespace

// ---- The client ------------------------------------------------------------------------

void onTaken(TakenCallback callback, void* context)
{
    // Holds for the calling thread only. The context is kept as a bare pointer and must stay valid
    // until another callback is set or the thread's last delivery is done.
    tState.taken = callback;
    tState.takenContext = context;
}

Status initialise()
{
    // Calls may be nested: only the outermost reads the registry, so changed settings take effect
    // after the last terminate and a new initialise.
    if (tState.initialised++ == 0)
        tState.settings = readSettings();
    tState.errorText.clear();
    return kOk;
}

void terminate()
{
    // A surplus call changes nothing, as the count never falls below 0. The password is wiped when
    // the last user leaves.
    if (tState.initialised > 0 && --tState.initialised == 0)
        wipe(&tState.settings.password);
}

Status userName(std::string* name)
{
    if (!initialised() || !name)
        return kErrNotInitialised;
    const Settings& s = tState.settings;
    *name = !s.userName.empty() ? s.userName : s.mailFile;
    // The mail file entry stands in for a missing user name; only when both are empty does the
    // call fail.
    return name->empty() ? fail(kErrNoUser, "no user name (UserName, MailFile)") : Status{kOk};
}

Status currentTime(TimeDate* now)
{
    if (!now)
        return kErrTime;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    now->seconds = static_cast<std::uint32_t>(ts.tv_sec);
    // Nanoseconds cut to whole microseconds: 1,500,999 becomes 1500.
    now->micros = static_cast<std::uint32_t>(ts.tv_nsec / 1000);
    return kOk;
}

Status timeToText(const TimeDate& when, std::string* text)
{
    if (!text)
        return kErrTime;
    *text = rfc2822Date(when.seconds).substr(0, kTimeTextLimit);
    return kOk;
}

bool environment(const char* name, std::string* value)
{
    if (!initialised() || !name || !value)
        return false;
    const Settings& s = tState.settings;
    // Just these two names are known. An unknown name and an unset value look alike to the caller:
    // an empty string and false.
    if (std::strcmp(name, "MailServer") == 0)
        *value = s.server;
    else if (std::strcmp(name, "MailFile") == 0)
        *value = s.mailFile;
    else
        value->clear();
    return !value->empty();
}

// Builds the form that openDatabase takes apart again: "mx1" and the router mailbox's name are
// joined by "!!". Without a server the file name stands alone.
Status networkPath(const std::string& server, const std::string& file, std::string* path)
{
    if (!path || file.empty())
        return kErrBadPath;
    *path = server.empty() ? file : server + "!!" + file;
    return kOk;
}

Status openMailFile(const std::string& path, Database** file)
{
    if (!initialised())
        return kErrNotInitialised;
    if (!file || path.empty())
        return fail(kErrNoMailFile, "no mail file");
    *file = new Database{path, false, {}};
    return kOk;
}

Status openDatabase(const std::string& path, Database** database)
{
    if (!initialised())
        return kErrNotInitialised;
    if (!database)
        return kErrBadHandle;
    const std::string suffix = std::string("!!") + kRouterMailbox;
    // The path must be longer than the suffix, so a router mailbox without a server name is
    // refused. For "mx1!!" plus the mailbox name the server is "mx1".
    if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return fail(kErrNotRouter, "not a router mailbox: " + path);
    *database = new Database{path, true, path.substr(0, path.size() - suffix.size())};
    return kOk;
}

void closeDatabase(Database* database) { delete database; }

Status createMessage(Database* file, Message** message)
{
    if (!file || !message)
        return kErrBadHandle;
    auto* m = new Message;
    m->file = file;
    // A new message points at its mail file, where writing sends nothing. To have it delivered,
    // the caller sets kPropDatabase to a router mailbox first.
    m->database = reinterpret_cast<std::uintptr_t>(file);
    *message = m;
    return kOk;
}

void closeMessage(Message* message) { delete message; }

// ---- Text lists, items, bodies, attachments ------------------------------------------------

Status allocateTextList(TextList** list)
{
    if (!list)
        return kErrBadHandle;
    *list = new TextList;
    return kOk;
}

void freeTextList(TextList* list) { delete list; }

Status addToTextList(TextList* list, std::size_t index, const char* text, std::size_t length)
{
    // Entries are accepted only in order: the index must equal the present count, so a gap or a
    // repeated index is an error.
    if (!list || !text || index != list->entries.size())
        return kErrBadItem;
    // The length is an upper limit; a zero byte before it ends the entry.
    list->entries.emplace_back(text, strnlen(text, length));
    return kOk;
}

// Counts 2 bytes on top of each entry's text: entries of 3 and 5 bytes give 12. A null list gives
// 0.
std::size_t textListSize(const TextList* list)
{
    std::size_t n = 0;
    if (list)
        for (const std::string& e : list->entries)
            n += e.size() + 2;
    return n;
}

Status addRecipients(Message* message, TextList* list)
{
    if (!message || !list)
        return kErrBadHandle;
    // The message owns the list from here on, and the caller must not free it. A list set earlier
    // is deleted. After an error the list is still the caller's.
    message->recipients.reset(list);
    return kOk;
}

Status addHeaderList(Message* message, int item, TextList* list)
{
    // To is the only header that takes a list; a refused list stays with the caller.
    if (!message || !list || item != kItemSendTo)
        return kErrBadItem;
    message->sendTo.reset(list);
    return kOk;
}

Status addHeader(Message* message, int item, const void* value, std::size_t length)
{
    if (!message || (!value && length))
        return kErrBadItem;
    const char* bytes = static_cast<const char*>(value);
    std::string v(bytes, length);
    // Text ends at its first zero byte, so "AB", zero, "CD" is kept as "AB". Dates are binary and
    // may contain zero bytes, so they keep their full length.
    if (item != kItemComposedDate && item != kItemPostedDate)
        v.resize(strnlen(v.c_str(), v.size()));
    message->headers[item] = std::move(v);
    return kOk;
}

Status createBody(Body** body)
{
    if (!body)
        return kErrBadHandle;
    *body = new Body;
    return kOk;
}

void freeBody(Body* body) { delete body; }

Status appendBody(Body* body, const char* text, std::size_t length)
{
    if (!body || (!text && length))
        return kErrBadItem;
    body->bytes.append(text, length);
    return kOk;
}

Status addBody(Message* message, Body* body, std::size_t)
{
    if (!message || !body)
        return kErrBadHandle;
    // A copy that replaces any earlier body. The caller still owns the Body and may free it before
    // the write.
    message->body = body->bytes;
    return kOk;
}

const std::string& bodyBytes(const Body* body)
{
    // Static, so that the reference returned for a null body stays valid. For a real body it is
    // valid until the body is freed.
    static const std::string none;
    return body ? body->bytes : none;
}

Status attachFile(Message* message, const char* itemName, const std::string& path, const std::string& fileName,
                  std::uint32_t)
{
    if (!message || !itemName)
        return kErrBadHandle;
    std::error_code ec;
    // The error code overload reports a missing or unreachable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return fail(kErrNoFile, "no file " + path);
    // Only the path is stored; the content is read during delivery, so the file must stay in place
    // until writeMessage has returned.
    message->attachments.push_back({path, fileName});
    return kOk;
}

// ---- Writing ------------------------------------------------------------------------------

Status getProperty(Message* message, Property property, std::uintptr_t* value)
{
    if (!message || !value)
        return kErrBadHandle;
    switch (property) {
    case kPropDatabase: *value = message->database; return kOk;
    case kPropNoteId: *value = message->noteId; return kOk;
    case kPropOriginatorId: *value = message->originatorId; return kOk;
    }
    return kErrBadItem;
}

Status setProperty(Message* message, Property property, std::uintptr_t value)
{
    if (!message)
        return kErrBadHandle;
    switch (property) {
    // The value must be 0 or the address of an open Database, since writeMessage turns it back
    // into a pointer and reads through it.
    case kPropDatabase: message->database = value; return kOk;
    case kPropNoteId: message->noteId = value; return kOk;
    case kPropOriginatorId: message->originatorId = value; return kOk;
    }
    return kErrBadItem;
}

// Gives out a number unique within this process. It is not entered in any message; the caller does
// that with setProperty.
Status newOriginatorId(Database* database, std::uintptr_t* id)
{
    if (!database || !id)
        return kErrBadHandle;
    *id = gNextOriginator++;
    return kOk;
}

Status writeMessage(Message* message, std::uint32_t)
{
    if (!message)
        return kErrBadHandle;
    auto* target = reinterpret_cast<Database*>(message->database);
    if (!target || !target->router)
        return kOk;   // kept in the mail file: nothing leaves this machine
    // Both lists are required, because deliver reads them without testing for null.
    if (!message->recipients || !message->sendTo)
        return fail(kErrBadItem, "the message has no recipients");
    return deliver(message, target->server);
}

// Both references lead into the calling thread's state, and later calls on that thread change what
// they show; copy the contents to keep them.
const std::string& lastErrorText() { return tState.errorText; }
const std::vector<std::string>& lastRefused() { return tState.refused; }

} // namespace mailclient
