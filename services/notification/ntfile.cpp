// services/notification/ntfile.cpp — the notification request file: its
// sections in the order the senders read them, the request variables, and
// the recipients with their roles and groups.

#include "services/notification/ntfile.h"

#include "services/notification/ntmessages.h"

#include "core/objects/files/ptrfile.h"
#include "core/objects/session/docprofile.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "services/framework/vyxservc.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/utf8check.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <unistd.h>

namespace ntsrv {

// What the file's parts share; named, not anonymous, so that the service's
// other sources built with it keep names of their own.
namespace requestfile {

constexpr char kLineBreak = 4;
constexpr std::size_t kSubjectSize = 257;
constexpr std::size_t kMessageLimit = 4999;
constexpr std::size_t kMessageLineSize = 1024;
constexpr std::size_t kTextBufferSize = 5000;
constexpr std::size_t kVariableValueLimit = 512;
constexpr std::size_t kPropertyValueSize = 2057;
constexpr std::size_t kRecipientListLimit = 512;
constexpr std::size_t kAddressLimit = 199;
constexpr std::size_t kPathSize = 261;

// Bits of the message settings word.
constexpr DWORD kPriorityMask = 0xF;
constexpr unsigned kAttachmentShift = 4;
constexpr DWORD kAttachmentMask = 0x7;
constexpr DWORD kInlineMessage = 0x3u << 7;
constexpr DWORD kSubstitute = 1u << 9;
enum Attachment : DWORD { kAttachNone = 0, kAttachPointerFile = 1, kAttachDocument = 2 };

constexpr const char* kRecipientWords[] = {"Recipient_Specified", "Recipient_DocProperty", "Recipient_LibUser",
                                           "Recipient_LibGrpMember", "Recipient_MapiAddressBook"};
constexpr const char* kAddressWords[] = {"Address_None", "Address_IniFile", "Address_MapiAddressBook", "Address_None",
                                         "Address_Parleyon"};
enum RecipientKind : DWORD { kRecipientDocProperty = 1, kRecipientGroupMember = 3 };
constexpr DWORD kAddressLibraryUser = 3;

constexpr const char* kPriorityWords[] = {"Low", "Normal", "High"};

// Origin types and what the [System] section says of each.
enum Origin : LONG {
    kOriginPrint = 0,
    kOriginRendition = 1,
    kOriginLifecycle = 2,
    kOriginPublish = 4,
    kOriginUser = 5,
    kOriginWorkplace = 6,
    kOriginTextFilter = 7,
    kOriginAutomation = 8,
};
struct OriginRow {
    LONG origin;
    const char* type;
    const char* configKey;   // null: no further keys
    int compId;
};
constexpr OriginRow kOrigins[] = {
    {kOriginPrint, "Print Plot Services", "Print Cfg Name", 3},
    {kOriginRendition, "Rendition Services", "Rendition Cfg Name", 2},
    {kOriginLifecycle, "Lifecycle Services", nullptr, 1},
    {kOriginPublish, "Publish Manager", "Publish Cfg Name", 6},
    {kOriginUser, "User Submitted", nullptr, 5},
    {kOriginWorkplace, "Project Workplace Manager", "Project Workplace Cfg Name", 7},
    {kOriginTextFilter, "Text Filter Manager", "Text Filter Cfg Name", 8},
    {kOriginAutomation, "Automation Services", nullptr, 4},
};

const OriginRow* originRow(LONG origin)
{
    for (const OriginRow& r : kOrigins)
        if (r.origin == origin)
            return &r;
    return nullptr;
}

std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}

// The origin block: who queued the source request, its configuration, how
// its processing went, and its four times and status.
struct OriginBlock {
    std::string user, group, config, error, serviceId;
    LONG processAfter = 0, processTime = 0, requestTime = 0, status = 0;
};

OriginBlock originBlock(const NotifyRequest& r)
{
    OriginBlock b;
    const NotifyArea& a = r.area;
    if (r.lNotifyType == kOriginLifecycle) {
        b.user = fieldText(a.type2.achText1);
        b.group = fieldText(a.type2.achText2);
        b.error = fieldText(a.type2.achLongText);
        b.serviceId = fieldText(a.type2.achText6);
        b.processAfter = a.type2.alValues[0];
        b.processTime = a.type2.alValues[1];
        b.requestTime = a.type2.alValues[2];
        b.status = a.type2.alValues[3];
    } else if (r.lNotifyType == kOriginWorkplace) {
        b.config = fieldText(a.type6.achText1);
        b.error = fieldText(a.type6.achLongText);
        b.serviceId = fieldText(a.type6.achText2);
        b.processAfter = a.type6.alValues[0];
        b.processTime = a.type6.alValues[1];
        b.requestTime = a.type6.alValues[2];
        b.status = a.type6.alValues[3];
    } else {
        b.user = fieldText(a.common.achText1);
        b.group = fieldText(a.common.achText2);
        b.config = fieldText(a.common.achText3);
        b.error = fieldText(a.common.achLongText);
        b.serviceId = fieldText(a.common.achText4);
        b.processAfter = a.common.alValues[0];
        b.processTime = a.common.alValues[1];
        b.requestTime = a.common.alValues[2];
        b.status = a.common.alValues[3];
    }
    return b;
}

std::string dateOf(LONG seconds)
{
    char text[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 1, 0, seconds);
    return text;
}

std::string timeOf(LONG seconds)
{
    char text[128] = {};
    vyxutil_timeFormatDateTimeStringFromTime(text, sizeof text, nullptr, nullptr, 0, 1, seconds);
    return text;
}

// The value of a request variable for the origin; none for a name the
// origin does not know.
std::optional<std::string> variableValue(const std::string& name, const NotifyRequest& r)
{
    const LONG origin = r.lNotifyType;
    const bool standard = origin == kOriginPrint || origin == kOriginRendition || origin == kOriginPublish
                          || origin == kOriginTextFilter;
    if (!standard && origin != kOriginLifecycle && origin != kOriginWorkplace)
        return std::nullopt;
    const OriginBlock b = originBlock(r);
    const auto is = [&](const char* n) { return strcasecmp(name.c_str(), n) == 0; };
    if (is("Queue Name") && origin != kOriginLifecycle)
        return b.config;
    if (is("Queued By User") && origin != kOriginWorkplace)
        return b.user;
    if (is("Queued By Group") && origin != kOriginWorkplace)
        return b.group;
    if (is("Queued Date"))
        return dateOf(b.requestTime);
    if (is("Queued Time"))
        return timeOf(b.requestTime);
    if (is("Processed Date"))
        return dateOf(b.processTime);
    if (is("Processed Time"))
        return timeOf(b.processTime);
    return std::nullopt;
}

// Line returns (and line feeds) as the line-break character; a CR LF pair
// is one break.
std::string withBreakCharacters(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out.push_back(c == '\r' || c == '\n' ? kLineBreak : c);
    }
    return out;
}

std::string withProfileValues(const std::string& text, const DmObj* profile)
{
    std::vector<char> buffer(kTextBufferSize, '\0');
    vyxutil_utlSafeStrcpy(buffer.data(), buffer.size(), text.c_str());
    vyxdmobj_DocProfileModifyString(buffer.data(), buffer.size(), profile);
    return buffer.data();
}

std::optional<std::string> profileValue(const DmObj* profile, const char* name)
{
    if (!profile)
        return std::nullopt;
    std::vector<char> value(kPropertyValueSize, '\0');
    if (vyxdmobj_DocProfileGetAttrValue(value.data(), value.size(), name, profile) != S_OK)
        return std::nullopt;
    return std::string(value.data());
}

// The message text read from a file: its first 4,999 bytes (read in lines
// of up to 1024 on the original, which joins them as they are); none when
// the file cannot be opened. A zero byte carries no character and cannot
// travel in the request file, whose values its reader ends at the first one:
// it is left out and the text after it kept, where a line read as a C
// string once lost everything from the zero byte to the line's end.
std::optional<std::string> readMessageFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string text;
    char chunk[kMessageLineSize];
    // One byte past the limit tells a character cut at the limit from one
    // that ends there.
    while (text.size() <= kMessageLimit) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        for (std::size_t i = 0; i < got; ++i)
            if (chunk[i] != '\0')
                text.push_back(chunk[i]);
        if (got < sizeof chunk)
            break;
    }
    std::fclose(f);
    // Cut before a character that does not fit whole: half of one would
    // reach the mail as no text at all.
    if (text.size() > kMessageLimit)
        text.resize(plat::wholeUtf8Prefix(text, kMessageLimit));
    return text;
}

struct Write {
    std::string section;
    std::string key;     // empty: the section header alone
    std::string value;
};
using Writes = std::vector<Write>;

class FileWriter {
public:
    FileWriter(FileInputs& in, NotifyLibrary& library) : in_(in), library_(library) {}

    void message()
    {
        const NotifyCfg& c = *in_.config;
        const DWORD flags = c.dwMessageFlags;
        const bool substitute = (flags & kSubstitute) && in_.profile;
        std::string subject = withBreakCharacters(fieldText(c.achSubject));
        if (substitute)
            subject = substituteRequestVariables(withProfileValues(subject, in_.profile), *in_.request);
        add("Message", "Subject", subject.substr(0, kSubjectSize - 1));

        std::string text;
        if (flags & kInlineMessage) {
            text = fieldText(c.achMessage);
        } else {
            const std::string configured = fieldText(c.achMessage);
            vyxservc_PostRscStatusMsg(kMsgReadingMessageFile, {}, 2, 2, configured.c_str());
            std::string path = configured;
            if (configured.empty() || !vyxutil_fileDoesFileExist(configured.c_str()))
                path = configured.empty() ? std::string() : library_.copyDocument(configured, in_.folder);
            const std::optional<std::string> read = path.empty() ? std::optional<std::string>(std::string())
                                                                 : readMessageFile(path);
            if (!read)
                return;   // the rest of the message section is not written
            text = *read;
        }
        if (substitute)
            text = substituteRequestVariables(withProfileValues(text, in_.profile), *in_.request);
        add("Message", "Message", withBreakCharacters(text));
        const DWORD priority = flags & kPriorityMask;
        add("Message", "Priority", priority < 3 ? kPriorityWords[priority] : "Normal");
        add("Message", "CompId", std::to_string(componentIdOf(in_.request->lNotifyType)));
        add("Message", "Code", "0");
    }

    void recipients()
    {
        // The section stands even when nobody is written into it.
        sectionOnly("Recipients");
        for (int i = 0; i < kNotifyRecipientCount; ++i) {
            const NotifyRecipient& e = in_.config->aRecipients[i];
            const std::string name = fieldText(e.achName);
            if (name.empty())
                break;
            const DWORD kind = e.dwFlags & 0xF;
            if (kind == kRecipientDocProperty) {
                const std::string value = profileValue(in_.profile, name.c_str()).value_or(std::string());
                for (const std::string& item : splitRecipientValue(value.substr(0, kPropertyValueSize - 1))) {
                    const auto colon = item.find(':');
                    if (colon != std::string::npos)
                        role(item.substr(colon + 1), e.dwFlags);
                    else
                        write(item, e.dwFlags);
                }
            } else if (kind == kRecipientGroupMember) {
                group(name, e.dwFlags);
            } else {
                write(name, e.dwFlags);
            }
        }
    }

    void attachment(bool withAttachedFile)
    {
        const DWORD mode = (in_.config->dwMessageFlags >> kAttachmentShift) & kAttachmentMask;
        if (mode == kAttachPointerFile) {
            const LONG libType = in_.library->session.hdr.libType;
            const bool brixom = libType == vyxLibTypeBrixomDS;
            std::string title;
            if (in_.profile) {
                if (auto file = profileValue(in_.profile, brixom ? "brxVerFileName" : "FileName"))
                    vyxutil_utlSafeStrcpy(in_.docId.achFileName, sizeof in_.docId.achFileName, file->c_str());
                title = profileValue(in_.profile, brixom ? "brxName" : "Title").value_or(std::string());
            }
            char path[kPathSize] = {};
            if (vyxdmobj_PtrFileCreateFromDocId(path, sizeof path, in_.folder.c_str(), &in_.docId,
                                                title.empty() ? nullptr : title.c_str(), 1, in_.library) == S_OK
                && path[0])
                add("Attachments", "Attachment_1", path);
        } else if (mode == kAttachDocument && withAttachedFile && !in_.attachedFile.empty()) {
            add("Attachments", "Attachment_1", in_.attachedFile);
        }
    }

    void system()
    {
        const NotifyCfg& c = *in_.config;
        const ClientLib& lib = *in_.library;
        const LibSession& s = lib.session;
        const DocId& id = in_.docId;
        add("System", "Service Id", in_.processorName);
        add("System", "NotificationCfg", fieldText(c.hdr.achName));
        add("System", "NotificationType", std::to_string((c.dwFlags & kNotifyModeMask) >> 2));
        add("System", "LibraryName", fieldText(s.hdr.achName));
        switch (s.hdr.libType) {
        case vyxLibTypeVelcorDoc:
            add("System", "LibraryType", "VelcorDoc");
            add("System", "VelcorDocServer", fieldText(s.velcorDoc.achLibraryMachine));
            add("System", "VelcorDocLibName", fieldText(s.velcorDoc.achLibrarySystem));
            add("System", "VelcorDocId", fieldText(id.id.velcor.achDocId));
            add("System", "VelcorDocVersion", fieldText(id.id.velcor.achVersion));
            add("System", "VelcorDocDraft", fieldText(id.id.velcor.achDraft));
            break;
        case vyxLibTypeBrixomDS:
            add("System", "LibraryType", "BrixomDMS");
            add("System", "BrixomSystem", fieldText(s.brixom.achLibrarySystem));
            add("System", "BrixomMachine", fieldText(s.brixom.achLibraryMachine));
            add("System", "BrixomDocItemId", fieldText(id.id.brixom.achItemId));
            add("System", "BrixomDocVersId", fieldText(id.id.brixom.achVersionId));
            break;
        case vyxLibTypeHoldfastMgr:
            add("System", "LibraryType", "HoldfastMgr");
            add("System", "HoldfastMgrDatabase", fieldText(s.holdfast.achLibrarySystem));
            add("System", "HoldfastMgrDocItemId", fieldText(id.id.holdfast.achItemId));
            add("System", "HoldfastMgrDocVersId", fieldText(id.id.holdfast.achVersion));
            break;
        default:
            break;
        }
        add("System", "ExternalMsgs", in_.statusWindow);
        origin();
        // The mail's Message-ID: the same on every try of the request, so
        // that the sender leaves out whoever has it already.
        if (const std::string id = requestMessageId(*in_.request, lib); !id.empty())
            add("System", "Message-ID", id);
    }

    BuiltFile finish()
    {
        char path[kPathSize] = {};
        vyxutil_utlGenerateUniqueFileName(path, sizeof path, in_.folder.c_str(), ".Ini");
        built_.path = path;
        vyxservc_PostRscStatusMsg(kMsgBuildingFile, {}, 2, 2, path);
        if (!built_.path.empty())
            writeFile(built_.path);
        return built_;
    }

private:
    // Sections in the order first written, keys in the order given, CR LF
    // line ends. A value never carries a line end of its own, so that no
    // value can start a key or a section.
    void writeFile(const std::string& path)
    {
        std::string text;
        std::string section;
        for (const Write& w : writes_) {
            if (w.section != section) {
                section = w.section;
                text += "[" + section + "]\r\n";
            }
            if (w.key.empty())
                continue;
            std::string value = w.value;
            for (char& c : value)
                if (c == '\r' || c == '\n')
                    c = ' ';
            text += w.key + "=" + value + "\r\n";
        }
        // Written whole or not at all: a full disk is named as the system
        // names it, and the sender is not started on half a file.
        std::FILE* out = plat::openFileStream(path, "wb");
        int error = out ? 0 : errno;
        if (out && std::fwrite(text.data(), 1, text.size(), out) != text.size())
            error = errno ? errno : EIO;
        if (out && std::fflush(out) != 0 && !error)
            error = errno;
        if (out && ::fsync(::fileno(out)) != 0 && !error)
            error = errno;
        if (out && std::fclose(out) != 0 && !error)
            error = errno;
        if (error) {
            built_.writeError = std::strerror(error);
            std::remove(path.c_str());
        }
    }

    void origin()
    {
        const NotifyRequest& r = *in_.request;
        const OriginRow* row = originRow(r.lNotifyType);
        if (!row)
            return;
        add("System", "Type", row->type);
        if (!row->configKey)
            return;
        const OriginBlock b = originBlock(r);
        if (r.lNotifyType != kOriginWorkplace) {
            add("System", "Submit User", b.user);
            add("System", "Submit Grp", b.group);
        }
        add("System", row->configKey, b.config);
        add("System", "Process Error Msg", b.error);
        add("System", "Process Service Id", b.serviceId);
        add("System", "Process Status", std::to_string(b.status));
        add("System", "Request Time", std::to_string(b.requestTime));
        add("System", "Process After Time", std::to_string(b.processAfter));
        add("System", "Process Time", std::to_string(b.processTime));
    }

    void group(const std::string& name, DWORD words)
    {
        vyxservc_PostRscStatusMsg(kMsgGroupMembers, {}, 3, 2, name.c_str());
        for (const std::string& member : library_.groupMembers(name))
            write(member, words);
    }

    void role(const std::string& name, DWORD words)
    {
        vyxservc_PostRscStatusMsg(kMsgRoleMembers, {}, 3, 2, name.c_str());
        const std::string cls = fieldText(in_.docId.achDisplay2);
        const std::string state = fieldText(in_.docId.achDisplay3);
        const NotifyLibrary::RoleHolders holders = library_.roleHolders(cls, state, name);
        for (const std::string& user : holders.users)
            write(user, words);
        for (const std::string& g : holders.groups)
            group(g, words);
    }

    void write(std::string text, DWORD words)
    {
        vyxservc_PostRscStatusMsg(kMsgRecipient, {}, 3, 2, text.c_str());
        const char* kindWord = recipientKindWord(words & 0xF);
        const char* addressWord = addressKindWord((words >> 4) & 0xF);
        if (!kindWord || !addressWord)
            return;
        if (in_.library->session.hdr.libType == vyxLibTypeVelcorDoc && ((words >> 4) & 0xF) == kAddressLibraryUser) {
            vyxservc_PostRscStatusMsg(kMsgLibraryUser, {}, 3, 2, text.c_str());
            const std::optional<std::string> address = library_.userMailAddress(text);
            if (!address || address->empty())
                return;
            text = address->substr(0, kAddressLimit);
        }
        ++recipientCount_;
        add("Recipients", "Recipient_" + std::to_string(recipientCount_), text + ";" + kindWord + ";" + addressWord);
        const std::string joined = built_.recipientList.empty() ? text : built_.recipientList + ";" + text;
        built_.recipientList = joined.substr(0, kRecipientListLimit);
        built_.anyRecipient = true;
    }

    void add(const std::string& section, const std::string& key, const std::string& value)
    {
        writes_.push_back({section, key, value});
    }
    void sectionOnly(const std::string& section)
    {
        // A key written and removed again leaves the section header.
        writes_.push_back({section, "", ""});
    }

    FileInputs& in_;
    NotifyLibrary& library_;
    Writes writes_;
    BuiltFile built_;
    int recipientCount_ = 0;
};

} // namespace requestfile

const char* recipientKindWord(DWORD kind)
{
    using namespace requestfile;
    return kind < std::size(kRecipientWords) ? kRecipientWords[kind] : nullptr;
}

const char* addressKindWord(DWORD kind)
{
    using namespace requestfile;
    return kind < std::size(kAddressWords) ? kAddressWords[kind] : nullptr;
}

std::vector<std::string> splitRecipientValue(const std::string& value)
{
    std::vector<std::string> items;
    std::string rest = value;
    while (!rest.empty()) {
        std::size_t cut = rest.find(';');
        if (cut == std::string::npos)
            cut = rest.find(',');
        std::string item = rest.substr(0, cut);
        rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        if (item.empty())
            break;
        items.push_back(item);
    }
    return items;
}

std::string substituteRequestVariables(const std::string& text, const NotifyRequest& request)
{
    using namespace requestfile;
    std::string out;
    bool replaced = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        const std::optional<std::string> value = name.empty() ? std::nullopt : variableValue(name, request);
        if (value) {
            out += value->substr(0, kVariableValueLimit);
            replaced = true;
        } else {
            out += text.substr(open, close - open + 1);
        }
        at = close + 1;
    }
    return replaced ? out : text;
}

int componentIdOf(LONG originType)
{
    using namespace requestfile;
    const OriginRow* row = originRow(originType);
    return row ? row->compId : 0;
}

std::string requestMessageId(const NotifyRequest& request, const ClientLib& library)
{
    const auto field = [](const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); };
    // Letters, digits, dots and dashes only: a Message-ID is no place for
    // blanks or brackets.
    const auto word = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text)
            out += std::isalnum(c) || c == '.' || c == '-' ? static_cast<char>(c) : '-';
        return out;
    };
    const std::string key = field(request.hdr.achShortId, sizeof request.hdr.achShortId);
    if (key.empty())
        return {};
    const std::string host = word(plat::computerName());
    return "notification." + word(key) + "." + word(field(library.session.hdr.achName, sizeof library.session.hdr.achName)) + "@"
           + (host.empty() ? std::string("localhost") : host);
}

BuiltFile buildRequestFile(FileInputs& inputs, NotifyLibrary& library, bool withAttachedFile)
{
    using namespace requestfile;
    FileWriter writer(inputs, library);
    writer.message();
    writer.recipients();
    writer.attachment(withAttachedFile);
    writer.system();
    return writer.finish();
}

} // namespace ntsrv
