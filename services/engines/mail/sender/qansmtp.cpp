// services/engines/mail/sender/qansmtp.cpp — QanSmtp, the mail sender that
// the notification service starts with the path of a notification request
// file: it fills a mail request from the file, loads the groupware mail
// sender QanKMail and has it send the message. Progress and failures go to
// the status window the file names ("ExternalMsgs"), so that they become
// the service session's own status. A file with a Message-ID ([System])
// mails whoever does not have that message yet (the delivered log in the
// data home's mail folder), so that a request tried again mails nobody twice.
//
//   QanSmtp <notification request file>   exit code 0 when the mail went to
//                                         every recipient; 3 when it went to
//                                         some of them only; 4 when the
//                                         server refused every recipient for
//                                         good (5xx); 1 for any other failure
//                                         (nothing sent, worth a retry)
//   QanSmtp --set-password                reads the SMTP password from its
//                                         standard input and stores it
//                                         encrypted in the mail settings
//   QanSmtp --set <name> <value>          stores one of the other mail
//                                         settings (mailclient.h)

#include "services/engines/mail/vyxnmail.h"

#include "services/engines/mail/client/mailclient.h"
#include "services/framework/vyxservc.h"

#include "core/util/encryption.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "platform/commandline.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/statuswindow.h"
#include "platform/utf8check.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kLineBreak = 4;
constexpr std::size_t kValueSize = 4096;
constexpr std::size_t kStatusSize = 512;
constexpr int kMaxRecipients = 1000;
// How long a status record may wait for the session to take it.
constexpr DWORD kStatusHandledWithinMs = 5 * 60 * 1000;

// The exit codes the notification service reads (2 is a wrong command line).
enum ExitCode : int { kExitSent = 0, kExitNotSent = 1, kExitSentToSome = 3, kExitRefusedForGood = 4 };

using SendFunction = std::uint16_t (*)(MailRequest*, MailStatusCallback);

std::string g_statusWindow;

// The recipients the server refused, and how many of them for good (an
// answer of 5xx rather than 4xx).
int g_refused = 0;
int g_refusedForGood = 0;
std::vector<std::string> g_refusedAddresses;

// Who took which message: one line per recipient that the server took a
// message with a Message-ID for ("<seconds> <Message-ID> <address>"), in the
// data home. A request tried again (after a crash, or for the recipients
// the server refused) leaves out whoever has the message already.
class DeliveredLog {
public:
    explicit DeliveredLog(std::string messageId) : id_(std::move(messageId))
    {
        if (id_.empty())
            return;
        const std::string folder = plat::dataHome() + "/mail";
        plat::createDirectory(folder);
        path_ = folder + "/delivered.log";
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);)
            if (const std::string address = addressTaking(line); !address.empty())
                delivered_.push_back(lower(address));
    }

    bool has(const std::string& address) const
    {
        return std::find(delivered_.begin(), delivered_.end(), lower(trimmed(address))) != delivered_.end();
    }

    // Appends the addresses, synced, under the log's lock; a log grown past
    // its limit keeps the last month only.
    void add(const std::vector<std::string>& addresses) const
    {
        if (id_.empty() || addresses.empty())
            return;
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        ::flock(fd, LOCK_EX);
        const long now = static_cast<long>(std::time(nullptr));
        std::string lines;
        for (const std::string& a : addresses)
            if (const std::string address = trimmed(a); !address.empty())
                lines += std::to_string(now) + " " + id_ + " " + address + "\n";
        if (lines.empty()) {
            ::close(fd);
            return;
        }
        // A last line cut short (a writer that died mid-line) is ended first,
        // or the first record would join it and be lost.
        struct stat before {};
        char last = '\n';
        if (::fstat(fd, &before) == 0 && before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 &&
            last != '\n')
            lines.insert(lines.begin(), '\n');
        if (::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()))
            ::fsync(fd);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > kLogLimit)
            keepLastMonth(now);
        ::close(fd);
    }

private:
    static constexpr off_t kLogLimit = 4 << 20;
    static constexpr long kKeptSeconds = 31L * 24 * 3600;

    static constexpr const char* kBlanks = " \t\r";

    static std::string trimmed(const std::string& text)
    {
        const std::size_t first = text.find_first_not_of(kBlanks);
        if (first == std::string::npos)
            return {};
        return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    }

    // The address of a line that records this message as taken; empty for
    // another message's line or one that is no record. The line is matched
    // against the Message-ID rather than cut at blanks: an address (a quoted
    // local part) may hold blanks, and so may a Message-ID given by hand.
    std::string addressTaking(const std::string& line) const
    {
        const std::size_t seconds = line.find_first_not_of(kBlanks);
        if (seconds == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[seconds])))
            return {};
        const std::size_t id = line.find_first_not_of(kBlanks, line.find_first_of(kBlanks, seconds));
        if (id == std::string::npos || line.compare(id, id_.size(), id_) != 0)
            return {};
        const std::size_t after = id + id_.size();
        if (after >= line.size() || (line[after] != ' ' && line[after] != '\t'))
            return {};
        return trimmed(line.substr(after));
    }

    static std::string lower(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    void keepLastMonth(long now) const
    {
        std::ifstream in(path_);
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (std::strtol(line.c_str(), nullptr, 10) > now - kKeptSeconds)
                kept += line + "\n";
        const std::string temporary = path_ + ".new";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kept;
        if (out.flush())
            std::rename(temporary.c_str(), path_.c_str());
    }

    std::string id_;
    std::string path_;
    std::vector<std::string> delivered_;
};

// The message being sent: its recipients and its delivered log, so that
// who took it is recorded the moment the server took it.
struct Sending {
    const DeliveredLog* delivered = nullptr;
    std::vector<std::string> recipients;
    bool recorded = false;
};
Sending g_sending;

// Everyone of the message but the refused (blank-separated addresses).
std::vector<std::string> tookBut(const std::vector<std::string>& refused)
{
    std::vector<std::string> took;
    for (const std::string& address : g_sending.recipients) {
        bool no = false;
        for (const std::string& r : refused)
            no = no || strcasecmp(r.c_str(), address.c_str()) == 0;
        if (!no && !address.empty())
            took.push_back(address);
    }
    return took;
}

// Whether the refused text (the refused addresses joined by blanks) names
// the address: an address may hold blanks itself (a quoted local part), so
// it is looked for whole, between blanks or the text's ends, ignoring case.
bool namedAmong(const std::string& refusedText, const std::string& address)
{
    if (address.empty())
        return false;
    const auto lowered = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string text = lowered(refusedText), wanted = lowered(address);
    for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
        const std::size_t end = at + wanted.size();
        if ((at == 0 || text[at - 1] == ' ') && (end == text.size() || text[end] == ' '))
            return true;
    }
    return false;
}

void recordTaken(const std::string& refusedText)
{
    if (!g_sending.delivered || g_sending.recorded)
        return;
    std::vector<std::string> refused;
    for (const std::string& address : g_sending.recipients)
        if (namedAmong(refusedText, address))
            refused.push_back(address);
    g_sending.delivered->add(tookBut(refused));
    g_sending.recorded = true;
}

// A status text to the session's status window (none: nothing), as its
// own status at the level given (1 errors, 2 progress).
void post(int indent, int logLevel, const char* text)
{
    if (g_statusWindow.empty())
        return;
    StatusMessageData record{};
    vyxutil_utlSafeStrcpy(record.text, sizeof record.text, text);
    record.indent = indent;
    record.logLevel = logLevel;
    plat::statusWindowSend(g_statusWindow, &record, sizeof record, kStatusHandledWithinMs);
}

std::string iniValue(const std::string& file, const char* section, const char* key)
{
    std::vector<char> out(kValueSize, '\0');
    plat::profileGetString(section, key, "", out.data(), static_cast<DWORD>(out.size()), file.c_str());
    return out.data();
}

// A numbered key's value of a section read once (the recipients and the
// attachments: reading the file again for each would cost the square of a
// long file), cut as iniValue cuts it and, as there, ended by a zero byte of
// a damaged file: the address checked against the delivered log and its
// field is then the one mailed.
std::string sectionValue(const plat::ProfileSection& section, const std::string& key)
{
    const std::string* value = section.find(key);
    return value ? value->substr(0, std::min(value->find('\0'), kValueSize - 1)) : std::string();
}

std::string withLineBreaks(std::string text)
{
    for (char& c : text)
        if (c == kLineBreak)
            c = '\n';
    return text;
}

void status(MailRequest*, int level, unsigned messageId, ...)
{
    char text[kStatusSize] = {};
    va_list args;
    va_start(args, messageId);
    if (messageId == kMailMsgRefused) {
        va_list refusal;
        va_copy(refusal, args);
        va_arg(refusal, const char*);   // the address
        const char* answer = va_arg(refusal, const char*);
        va_end(refusal);
        ++g_refused;
        if (answer && answer[0] == '5')
            ++g_refusedForGood;
        va_list address;
        va_copy(address, args);
        if (const char* a = va_arg(address, const char*))
            g_refusedAddresses.emplace_back(a);
        va_end(address);
    }
    if (messageId == kMailMsgTaken) {
        va_list taken;
        va_copy(taken, args);
        const char* refused = va_arg(taken, const char*);
        va_end(taken);
        recordTaken(refused ? refused : "");
        // Not told to the session: each status record waits for the session
        // to take it, and this one says nothing the session needs.
        va_end(args);
        return;
    }
    plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle("QanMsgs");
    const DWORD failed = vyxutil_utlRscVFormatMsg(text, sizeof text, messages, messageId, args);
    va_end(args);
    if (failed)
        std::snprintf(text, sizeof text, "mail status %u", messageId);
    // Errors are logged with logging on, progress only when it is verbose.
    post(2, level == 1 ? 1 : 2, text);
}

// The password from standard input into the settings, encrypted.
int setPassword()
{
    std::string password;
    std::getline(std::cin, password);
    // Two hex digits a byte of the salted form, and the terminator.
    std::vector<char> text(2 * (password.size() + kEncryptionSaltSize) + 1, '\0');
    DWORD size = static_cast<DWORD>(text.size());
    const BOOL ok = vyxutil_utlStringEncrypt(text.data(), &size, password.data(), static_cast<DWORD>(password.size()),
                                             nullptr, 0);
    std::fill(password.begin(), password.end(), '\0');
    if (!ok || plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "Password", text.data()) != 0) {
        std::fprintf(stderr, "QanSmtp: the password could not be stored\n");
        return 1;
    }
    std::printf("QanSmtp: the password is stored (encrypted)\n");
    return 0;
}

// One of the plain mail settings: texts and the two numbers.
int setSetting(const std::string& name, const std::string& value)
{
    static const char* const texts[] = {"MailServer", "MailFile", "UserName", "Login", "CACertificate"};
    static const char* const numbers[] = {"Security", "TimeoutSecs"};
    for (const char* t : texts)
        if (strcasecmp(t, name.c_str()) == 0)
            return plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, t, value) == 0 ? 0 : 1;
    for (const char* n : numbers) {
        if (strcasecmp(n, name.c_str()) != 0)
            continue;
        char* end = nullptr;
        const unsigned long v = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end || v > 0xFFFFFFFFul) {
            std::fprintf(stderr, "QanSmtp: %s takes a number\n", n);
            return 2;
        }
        plat::RegistryKey key{};
        if (plat::regCreateKey(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, plat::KEY_ALL_ACCESS, &key, nullptr) != 0)
            return 1;
        const DWORD dword = static_cast<DWORD>(v);
        const DWORD result = plat::regSetValue(key, n, plat::REG_DWORD, &dword, sizeof dword);
        plat::regCloseKey(key);
        return result == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "QanSmtp: no mail setting %s (the password: --set-password)\n", name.c_str());
    return 2;
}

// A text of the file into a field of the mail request, cut before a
// character that does not fit whole: half of one is no text a mail can
// carry, and the server may refuse the whole message for it.
template <std::size_t N>
void putWhole(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.substr(0, plat::wholeUtf8Prefix(text, N - 1)).c_str());
}

// The message of the request file: subject, text, priority and Message-ID.
MailRequest readMessage(const std::string& file)
{
    MailRequest request{};
    putWhole(request.achSubject, withLineBreaks(iniValue(file, "Message", "Subject")));
    putWhole(request.achBody, withLineBreaks(iniValue(file, "Message", "Message")));
    const std::string priority = iniValue(file, "Message", "Priority");
    request.lPriority = strcasecmp(priority.c_str(), "Low") == 0 ? 0 : strcasecmp(priority.c_str(), "High") == 0 ? 2 : 1;
    putWhole(request.achMessageId, iniValue(file, "System", "Message-ID"));
    return request;
}

// Recipient_n: the address, then its two kind words, joined by ";". The
// addresses up to the first missing one.
std::vector<std::string> recipientAddresses(const std::string& file)
{
    std::vector<std::string> addresses;
    const plat::ProfileSection section("Recipients", file.c_str());
    for (int n = 1; n <= kMaxRecipients; ++n) {
        const std::string value = sectionValue(section, "Recipient_" + std::to_string(n));
        if (value.empty())
            break;
        addresses.push_back(value.substr(0, value.find(';')));
    }
    return addresses;
}

MailRecipient mailRecipient(const std::string& address)
{
    MailRecipient r{};
    putWhole(r.achName, address);
    putWhole(r.achAddress, address);
    return r;
}

std::vector<MailAttachment> attachmentsOf(const std::string& file)
{
    std::vector<MailAttachment> attachments;
    const plat::ProfileSection section("Attachments", file.c_str());
    for (int n = 1;; ++n) {
        const std::string path = sectionValue(section, "Attachment_" + std::to_string(n));
        if (path.empty())
            break;
        // Cut to the field, it would name another file.
        if (path.size() >= sizeof(MailAttachment::achPath)) {
            post(2, 1, ("The attachment " + path + " has a path too long to be sent; it is left out.").c_str());
            continue;
        }
        MailAttachment a{};
        putWhole(a.achPath, path);
        attachments.push_back(a);
    }
    return attachments;
}

int sendFile(const std::string& file)
{
    g_statusWindow = iniValue(file, "System", "ExternalMsgs");

    MailRequest request = readMessage(file);
    const std::string messageId = iniValue(file, "System", "Message-ID");
    const DeliveredLog delivered(messageId);

    std::vector<MailRecipient> recipients;
    int named = 0;
    for (const std::string& address : recipientAddresses(file)) {
        // Cut to the field, it would be somebody else's address.
        if (address.size() >= sizeof(MailRecipient::achAddress)) {
            post(2, 1, ("The address " + address + " is longer than a mail address can be; it is left out.").c_str());
            continue;
        }
        ++named;
        if (!delivered.has(address))
            recipients.push_back(mailRecipient(address));
    }
    std::vector<MailAttachment> attachments = attachmentsOf(file);
    if (named > 0 && recipients.empty()) {
        post(2, 1, ("Every recipient has the message " + messageId + " already; it is not sent again.").c_str());
        return kExitSent;
    }
    request.dwRecipientCount = static_cast<std::uint32_t>(recipients.size());
    request.pRecipients = plat::Slot<MailRecipient>::adopt(recipients.empty() ? nullptr : recipients.data());
    request.dwAttachmentCount = static_cast<std::uint32_t>(attachments.size());
    request.pAttachments = plat::Slot<MailAttachment>::adopt(attachments.empty() ? nullptr : attachments.data());

    g_sending.delivered = &delivered;
    for (const MailRecipient& r : recipients)
        g_sending.recipients.emplace_back(r.achAddress);
    const plat::ModuleHandle mail = plat::loadModuleBeside(reinterpret_cast<const void*>(&sendFile), "QanKMail");
    const auto send = mail ? plat::moduleFunction<SendFunction>(mail, "vyxnmail_SendMessage") : nullptr;
    std::uint16_t result = 1;
    if (send)
        result = send(&request, status);
    else
        post(2, 1, "The mail sender QanKMail cannot be loaded.");
    request.pRecipients.release();
    request.pAttachments.release();
    // Who has it now: everyone but the refused, when the server took it.
    if ((result == 0 || result == mailclient::kErrRefused) && !g_sending.recorded)
        delivered.add(tookBut(g_refusedAddresses));
    g_sending = {};
    if (result == 0)
        return kExitSent;
    if (result == mailclient::kErrRefused)
        return kExitSentToSome;
    if (!recipients.empty() && g_refused == static_cast<int>(recipients.size()) && g_refusedForGood == g_refused)
        return kExitRefusedForGood;
    return kExitNotSent;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--set-password") == 0)
        return setPassword();
    if (argc == 4 && std::strcmp(argv[1], "--set") == 0)
        return setSetting(argv[2], argv[3]);
    const char* usage = "usage: QanSmtp <notification request file> | --set-password | --set <name> <value>\n"
                        "Sends the mail of a notification request file. --set-password reads the SMTP\n"
                        "password from standard input and keeps it encrypted; --set keeps a mail setting\n"
                        "(MailServer, MailFile, UserName, Login, Security, TimeoutSecs, CACertificate).\n";
    if (const std::optional<int> code = plat::answerHelpOrUnknownOption(argc, argv, "QanSmtp", usage, 2))
        return *code;
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    // The service passes the file path unquoted, so a path with blanks
    // arrives in pieces.
    std::string file = argv[1];
    for (int i = 2; i < argc; ++i)
        file += std::string(" ") + argv[i];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "QanSmtp: the notification request file %s cannot be read\n", file.c_str());
        return kExitNotSent;
    }
    return sendFile(file);
}
