// integration/office/mailhost/mailformats.cpp — messages through GMime; vCard
// and vCalendar by their line grammar; text and a small RTF of an item.

#include "integration/office/mailhost/mailformats.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace mailhost {

namespace {

// 32 << 20 is 33554432 bytes. The three readers refuse more than this, and partBytes cuts a
// decoded attachment at the same size.
constexpr std::size_t kReadLimit = 32u << 20;   // larger inputs are refused
// 65536 bytes. bounded() cuts header values, addresses, file names and the message body to it, and
// contentLines stops growing an unfolded line once it is reached.
constexpr std::size_t kFieldLimit = 64u << 10;
constexpr int kClassMail = 43, kClassContact = 40, kClassAppointment = 26;

struct KindName {
    int itemClass;
    const char* name;
};
// Class 43 has no entry, so a mail is written without the kind header, and a message whose kind is
// absent or not listed is read as a mail.
constexpr KindName kKinds[] = {{42, "journal"}, {48, "task"}, {45, "post"}, {69, "distlist"}};

// Must run before any other GMime call. readMessage, writeMessage and messageRecipients call it on
// entry, and the helpers here that parse addresses rely on that. call_once also holds back a
// second thread until the first has finished initialising.
void initGmime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Holds one GObject reference and drops it at the end of the scope. It takes over the reference it
// is given without adding one, so pass it results the caller owns, not borrowed pointers such as a
// message's address list. Null is allowed.
template <class T>
struct GRef {
    T* p = nullptr;
    explicit GRef(T* q) : p(q) {}
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    // A copy would drop the same reference a second time.
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

// Turns a C string that may be null into a std::string. Null gives an empty string, and strnlen
// keeps the scan itself within kFieldLimit.
std::string bounded(const char* s)
{
    if (!s)
        return {};
    std::string out(s, strnlen(s, kFieldLimit));
    return out;
}

// "YYYY-MM-DD HH:MM:SS" in UTC, the form the host's dates take as text.
std::string dateText(GDateTime* d)
{
    if (!d)
        return {};
    // The offset is folded into the time and not kept: 16:03:09 +0200 becomes 14:03:09.
    // parseDateText reads the text back as UTC, so both directions agree.
    GDateTime* utc = g_date_time_to_utc(d);
    if (!utc)
        return {};
    char* s = g_date_time_format(utc, "%Y-%m-%d %H:%M:%S");
    g_date_time_unref(utc);
    std::string out = bounded(s);
    g_free(s);
    return out;
}

// The reverse of dateText. Null when fewer than six numbers are found or when GLib rejects the
// values, such as month 13. The caller owns the result and must unref it.
GDateTime* parseDateText(const std::string& text)
{
    int y, mo, d, h, mi, s;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return nullptr;
    return g_date_time_new_utc(y, mo, d, h, mi, s);
}

// An empty or null list leaves both strings as they were, so callers pass empty strings or clear
// them between calls. A group in first place gives its name and no address.
void firstAddress(InternetAddressList* list, std::string& name, std::string& address)
{
    if (!list || internet_address_list_length(list) < 1)
        return;
    InternetAddress* a = internet_address_list_get_address(list, 0);
    name = bounded(internet_address_get_name(a));
    if (INTERNET_ADDRESS_IS_MAILBOX(a))
        address = bounded(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    // A bare address without a display name serves as its own name.
    if (name.empty())
        name = address;
}

// Writes the part's content through its data wrapper, which undoes the transfer encoding such as
// base64, into a memory stream. A part without content, or a failed write, gives an empty string.
std::string partBytes(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, out.p) < 0)
        return {};
    // The byte array belongs to the stream, so its bytes are copied into the string before the
    // GRef lets the stream go.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    return std::string(reinterpret_cast<const char*>(bytes->data), std::min<std::size_t>(bytes->len, kReadLimit));
}

// State that visitPart carries from one MIME object to the next. haveBody is separate from the
// body text because an empty first text part still counts as the body.
struct Walk {
    ItemData* item;
    bool haveBody = false;
};

// Callback of g_mime_message_foreach. The first text/plain part without a file name becomes the
// body; named parts and those marked as attachments become files. In a message with a plain and an
// HTML alternative, the plain one is the body and a nameless inline HTML one is dropped.
void visitPart(GMimeObject*, GMimeObject* object, gpointer data)
{
    auto* walk = static_cast<Walk*>(data);
    // Multiparts are containers and hold no bytes of their own. The limit of 1000 files bounds
    // what one message can make the item hold.
    if (!GMIME_IS_PART(object) || walk->item->files.size() >= 1000)
        return;
    GMimePart* part = GMIME_PART(object);
    const char* filename = g_mime_part_get_filename(part);
    if (!walk->haveBody && !filename && GMIME_IS_TEXT_PART(object) &&
        g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", "plain")) {
        // GMime hands over a newly allocated string here, unlike the file name above, which stays
        // the part's own; hence the g_free.
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
        walk->item->body = bounded(text);
        g_free(text);
        walk->haveBody = true;
        return;
    }
    if (filename || g_mime_part_is_attachment(part))
        walk->item->files.push_back({bounded(filename), partBytes(part)});
}

// vCard and vCalendar: unfolded lines of "NAME;PARAMS:VALUE".
std::vector<std::pair<std::string, std::string>> contentLines(std::string_view bytes)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    // Ends one logical line. It splits at the first colon and cuts the parameters off the name, so
    // "note;language=en:Hi" gives NOTE and "Hi". A line without a colon, such as an empty one, is
    // dropped, as are entries past 10000.
    const auto flush = [&] {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && out.size() < 10000) {
            std::string name = line.substr(0, colon);
            if (const std::size_t semi = name.find(';'); semi != std::string::npos)
                name.resize(semi);
            // Names are stored in upper case so that the readers can compare them exactly. The
            // cast to unsigned char is needed because toupper is undefined for negative values.
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.emplace_back(name, line.substr(colon + 1));
        }
        line.clear();
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = bytes.find('\n', i);
        // The last line may lack a line end.
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view raw = bytes.substr(i, end - i);
        // Accepts CRLF as well as bare LF line ends.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // A leading space or tab marks the continuation of a folded line, and just that one
        // character is removed: "NOTE:ab" followed by " cd" gives "NOTE:abcd".
        if (!raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
            if (line.size() < kFieldLimit)
                line.append(raw.substr(1));
        } else {
            // A logical line is known to be complete only when the next one begins, so the
            // previous line is stored here.
            flush();
            line.assign(raw.substr(0, kFieldLimit));
        }
        i = end + 1;
    }
    // No further line follows to trigger the flush. Without this, a closing END line would be lost
    // and the readers would fail.
    flush();
    return out;
}

// Undoes escape(): "\n" or "\N" becomes a line feed, and any other escaped character stands for
// itself, so "a\,b" gives "a,b". A lone backslash at the end is kept.
std::string unescape(const std::string& v)
{
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            // Stepping past the escaped character matters for a doubled backslash: "\\n" gives a
            // backslash and an n, not a line feed.
            const char n = v[++i];
            out.push_back(n == 'n' || n == 'N' ? '\n' : n);
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

// Keeps a value on a single content line: a line feed is written as the two characters "\n" and a
// carriage return is dropped, so CRLF text comes back from unescape() with LF ends.
std::string escape(const std::string& v)
{
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == ';' || c == ',')
            out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c != '\r')
            out.push_back(c);
    }
    return out;
}

// The components of a structured value split at unescaped ';'.
std::vector<std::string> components(const std::string& v)
{
    // Starts with one empty component, so the result is never empty. readVCard relies on this when
    // it takes element 0 without a check.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            // The escaped pair is copied whole, so its ';' does not split; unescaping waits until
            // the split is done. "a\;b;c" gives "a;b" and "c".
            out.back() += v.substr(i, 2);
            ++i;
        } else if (v[i] == ';') {
            out.emplace_back();
        } else {
            out.back().push_back(v[i]);
        }
    }
    for (std::string& c : out)
        c = unescape(c);
    return out;
}

// A missing property reads as empty, so the writers need just one test for both cases.
std::string prop(const ItemData& item, const char* name)
{
    const auto it = item.props.find(name);
    return it == item.props.end() ? std::string() : it->second;
}

// vCalendar's basic date form, "20051205T140309Z", and back.
std::string calendarDate(const std::string& text)
{
    int y, mo, d, h, mi, s;
    // All six numbers are required. Anything else gives an empty string, on which writeVCalendar
    // leaves the date out.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return {};
    char out[32];
    std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02dZ", y, mo, d, h, mi, s);
    return out;
}

// The field widths split digits that have no separators. Three numbers are enough, so an all-day
// "20051205" becomes "2005-12-05 00:00:00"; with fewer the result is empty.
std::string dateOfCalendar(const std::string& v)
{
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (std::sscanf(v.c_str(), "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi, &s) < 3)
        return {};
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return out;
}

// The header fields the item's own fields stand for; the rest are kept.
bool modelledHeader(const char* name)
{
    // Applied both on reading and on writing. These fields are rebuilt from the item's properties
    // and MIME structure, so a kept copy would appear twice in the written message. To is absent
    // from the list because it may be kept whole, which keptTo decides.
    static constexpr const char* kModelled[] = {"From", "Subject", "Date", "MIME-Version", "X-Qan-Owner", kKindHeader};
    for (const char* m : kModelled)
        if (g_ascii_strcasecmp(name, m) == 0)
            return true;
    return g_ascii_strncasecmp(name, "Content-", 8) == 0;
}

// Bounds the header fields kept from one message and also the recipients that addAddresses
// collects.
constexpr std::size_t kKeptHeaders = 1000;

// A kept To stands for the item's To only while the item's first address is
// still its own first address (the item's To was not changed since).
const std::string* keptTo(const ItemData& item)
{
    // The result points into item.headers, and writeMessage compares it by address, so it holds
    // only while that vector is unchanged. The first To field decides.
    for (const auto& [name, value] : item.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "To") != 0)
            continue;
        GRef<InternetAddressList> list(internet_address_list_parse(nullptr, value.c_str()));
        std::string first, address;
        firstAddress(list.p, first, address);
        // With a kept To of x and y, an item To of x returns the whole field. Once the item's To
        // is edited to z the result is null, and the callers use z alone.
        return address == prop(item, "To") ? &value : nullptr;
    }
    return nullptr;
}

// Appends the mailboxes of one header value to out and opens groups one level deep. The limit
// counts what out already holds, so it covers several calls together. Text that does not parse
// adds nothing.
void addAddresses(const char* text, std::vector<std::string>& out)
{
    GRef<InternetAddressList> list(internet_address_list_parse(nullptr, text));
    if (!list.p)
        return;
    const int n = internet_address_list_length(list.p);
    for (int i = 0; i < n && out.size() < kKeptHeaders; ++i) {
        InternetAddress* a = internet_address_list_get_address(list.p, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            out.push_back(bounded(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))));
        else if (INTERNET_ADDRESS_IS_GROUP(a))
            if (InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)))
                for (int j = 0; j < internet_address_list_length(members) && out.size() < kKeptHeaders; ++j)
                    if (InternetAddress* m = internet_address_list_get_address(members, j);
                        INTERNET_ADDRESS_IS_MAILBOX(m))
                        out.push_back(bounded(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(m))));
    }
}

} // namespace

// Fills a local item and moves it to out at the end, so on failure out keeps its former content.
bool readMessage(std::string_view bytes, ItemData& out)
{
    if (bytes.size() > kReadLimit)
        return false;
    initGmime();
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
    if (!message.p)
        return false;
    ItemData item;
    item.itemClass = kClassMail;
    // Matches the kind header without regard to case against the names writeMessage uses.
    if (const char* kind = g_mime_object_get_header(GMIME_OBJECT(message.p), kKindHeader))
        for (const KindName& k : kKinds)
            if (g_ascii_strcasecmp(kind, k.name) == 0)
                item.itemClass = k.itemClass;
    item.props["Subject"] = bounded(g_mime_message_get_subject(message.p));
    std::string name, address;
    firstAddress(g_mime_message_get_from(message.p), name, address);
    item.props["SenderName"] = name;
    item.props["SenderAddress"] = address;
    // firstAddress leaves its outputs alone for an empty list, so without clearing, a message
    // without a To would show the sender as its recipient.
    name.clear();
    address.clear();
    firstAddress(g_mime_message_get_addresses(message.p, GMIME_ADDRESS_TYPE_TO), name, address);
    item.props["ReceivedByName"] = name;
    item.props["To"] = address;
    const std::string sent = dateText(g_mime_message_get_date(message.p));
    // Both times come from the Date field; a message without one gets empty strings.
    item.props["SentOn"] = sent;
    item.props["ReceivedTime"] = sent;
    if (const char* owner = g_mime_object_get_header(GMIME_OBJECT(message.p), "X-Qan-Owner"))
        item.props["Owner"] = bounded(owner);
    // 69 is the "distlist" entry of kKinds; such an item also carries its subject as its list
    // name.
    if (item.itemClass == 69)
        item.props["DLName"] = item.props["Subject"];
    // A To of one address is the item's To; one of several is kept whole.
    InternetAddressList* to = g_mime_message_get_addresses(message.p, GMIME_ADDRESS_TYPE_TO);
    const bool severalTo = to && internet_address_list_length(to) > 1;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.p));
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    // What remains is kept in its original order. A To with a single address is skipped because
    // the To and ReceivedByName properties already hold it.
    for (int i = 0; i < count && item.headers.size() < kKeptHeaders; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
        const char* name = h ? g_mime_header_get_name(h) : nullptr;
        if (!name || modelledHeader(name) || (!severalTo && g_ascii_strcasecmp(name, "To") == 0))
            continue;
        item.headers.emplace_back(bounded(name), bounded(g_mime_header_get_value(h)));
    }
    Walk walk{&item};
    g_mime_message_foreach(message.p, visitPart, &walk);
    out = std::move(item);
    return true;
}

// Builds the message from the properties, the kept headers, the body and the files. Without sender
// and date, From and Date are left out; the other fields are written just the same.
std::string writeMessage(const ItemData& item, bool withSenderAndDate)
{
    initGmime();
    GRef<GMimeMessage> message(g_mime_message_new(FALSE));
    if (withSenderAndDate && !prop(item, "SenderAddress").empty())
        g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_FROM, prop(item, "SenderName").c_str(),
                                   prop(item, "SenderAddress").c_str());
    const std::string* wholeTo = keptTo(item);
    // The single To is written from the properties only when no kept To stands for it; otherwise
    // the message would have two To fields.
    if (!wholeTo && !prop(item, "To").empty())
        g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_TO, prop(item, "ReceivedByName").c_str(),
                                   prop(item, "To").c_str());
    g_mime_message_set_subject(message.p, prop(item, "Subject").c_str(), "utf-8");
    for (const auto& [name, value] : item.headers) {
        if (modelledHeader(name.c_str()))
            continue;
        // Compares addresses, not text: only the very field keptTo chose passes. An outdated To,
        // or a second one, is left out.
        if (g_ascii_strcasecmp(name.c_str(), "To") == 0 && &value != wholeTo)
            continue;
        // Appending, not setting, lets repeated fields of the same name survive.
        g_mime_object_append_header(GMIME_OBJECT(message.p), name.c_str(), value.c_str(), "utf-8");
    }
    if (withSenderAndDate) {
        GDateTime* when = parseDateText(prop(item, "SentOn"));
        // A SentOn that is missing or does not parse is replaced by the current time.
        if (!when)
            when = g_date_time_new_now_utc();
        g_mime_message_set_date(message.p, when);
        g_date_time_unref(when);
    }
    for (const KindName& k : kKinds)
        if (k.itemClass == item.itemClass)
            g_mime_object_set_header(GMIME_OBJECT(message.p), kKindHeader, k.name, nullptr);
    if (!prop(item, "Owner").empty())
        g_mime_object_set_header(GMIME_OBJECT(message.p), "X-Qan-Owner", prop(item, "Owner").c_str(), "utf-8");
    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(text, item.body.c_str());
    // Without files the text is the whole content. With files it goes first into a
    // multipart/mixed, where visitPart finds it as the body when the message is read back.
    if (item.files.empty()) {
        g_mime_message_set_mime_part(message.p, GMIME_OBJECT(text));
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, GMIME_OBJECT(text));
        for (const ItemFile& f : item.files) {
            // ItemFile holds a name and bytes but no content type, so each file goes out under the
            // general binary type.
            GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
            g_mime_part_set_filename(part, f.name.c_str());
            GRef<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(f.bytes.data(), f.bytes.size()));
            GRef<GMimeDataWrapper> content(
                g_mime_data_wrapper_new_with_stream(bytes.p, GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(part, content.p);
            // Base64 carries arbitrary bytes through a text message; partBytes decodes it again.
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixed, GMIME_OBJECT(part));
            // The multipart took its own reference when the part was added, so the local one is
            // dropped here. The same holds for mixed and text below.
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(message.p, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    g_object_unref(text);
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.p), nullptr, out.p);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Asks keptTo just as writeMessage does, so the delivery addresses agree with the To field
// written. An address in both To and Cc is listed twice.
std::vector<std::string> messageRecipients(const ItemData& item)
{
    initGmime();
    std::vector<std::string> out;
    const std::string* wholeTo = keptTo(item);
    if (wholeTo)
        addAddresses(wholeTo->c_str(), out);
    else if (!prop(item, "To").empty())
        out.push_back(prop(item, "To"));
    for (const auto& [name, value] : item.headers)
        if (g_ascii_strcasecmp(name.c_str(), "Cc") == 0 || g_ascii_strcasecmp(name.c_str(), "Bcc") == 0)
            addAddresses(value.c_str(), out);
    return out;
}

// Takes the first card: lines before BEGIN:VCARD are skipped and reading stops at END. A card
// without END fails and leaves out untouched. When a property repeats, the last one wins.
bool readVCard(std::string_view bytes, ItemData& out)
{
    if (bytes.size() > kReadLimit)
        return false;
    const auto lines = contentLines(bytes);
    bool begun = false, ended = false;
    ItemData item;
    item.itemClass = kClassContact;
    for (const auto& [name, value] : lines) {
        if (name == "BEGIN" && g_ascii_strcasecmp(value.c_str(), "VCARD") == 0)
            begun = true;
        else if (!begun)
            continue;
        else if (name == "END") {
            ended = true;
            break;
        } else if (name == "FN")
            item.props["FullName"] = unescape(value);
        else if (name == "N") {
            // The value is split before unescaping. "Last;First;;;" gives the last name, then the
            // first name; the further components are ignored.
            const auto parts = components(value);
            item.props["LastName"] = parts[0];
            if (parts.size() > 1)
                item.props["FirstName"] = parts[1];
        } else if (name == "ORG")
            item.props["CompanyName"] = components(value)[0];
        else if (name == "EMAIL")
            item.props["Email1Address"] = unescape(value);
        else if (name == "NOTE")
            item.body = unescape(value);
    }
    if (!begun || !ended)
        return false;
    // Without an FN value the name is put together as "First Last", with the space only when both
    // are present.
    if (item.props["FullName"].empty()) {
        std::string full = item.props["FirstName"];
        if (!item.props["LastName"].empty())
            full += (full.empty() ? "" : " ") + item.props["LastName"];
        item.props["FullName"] = full;
    }
    item.props["Subject"] = item.props["FullName"];
    out = std::move(item);
    return true;
}

std::string writeVCard(const ItemData& item)
{
    std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // N and FN are written even when empty, since vCard 3.0 requires both. N has five components,
    // and the last three stay empty.
    out += "N:" + escape(prop(item, "LastName")) + ";" + escape(prop(item, "FirstName")) + ";;;\r\n";
    out += "FN:" + escape(prop(item, "FullName")) + "\r\n";
    if (!prop(item, "CompanyName").empty())
        out += "ORG:" + escape(prop(item, "CompanyName")) + "\r\n";
    if (!prop(item, "Email1Address").empty())
        out += "EMAIL;TYPE=INTERNET:" + escape(prop(item, "Email1Address")) + "\r\n";
    if (!item.body.empty())
        out += "NOTE:" + escape(item.body) + "\r\n";
    out += "END:VCARD\r\n";
    return out;
}

// Takes the first event. BEGIN:VEVENT counts only after BEGIN:VCALENDAR, and properties outside
// the event are ignored, so fields of the calendar itself never reach the item.
bool readVCalendar(std::string_view bytes, ItemData& out)
{
    if (bytes.size() > kReadLimit)
        return false;
    const auto lines = contentLines(bytes);
    bool calendar = false, event = false, done = false;
    ItemData item;
    item.itemClass = kClassAppointment;
    for (const auto& [name, value] : lines) {
        if (name == "BEGIN") {
            if (g_ascii_strcasecmp(value.c_str(), "VCALENDAR") == 0)
                calendar = true;
            else if (calendar && g_ascii_strcasecmp(value.c_str(), "VEVENT") == 0)
                event = true;
        } else if (!event) {
            continue;
        } else if (name == "END") {
            done = true;
            break;
        } else if (name == "SUMMARY")
            item.props["Subject"] = unescape(value);
        else if (name == "DTSTART")
            item.props["Start"] = dateOfCalendar(value);
        else if (name == "DTEND")
            item.props["End"] = dateOfCalendar(value);
        else if (name == "LOCATION")
            item.props["Location"] = unescape(value);
        else if (name == "DESCRIPTION")
            item.body = unescape(value);
    }
    if (!done)
        return false;
    out = std::move(item);
    return true;
}

std::string writeVCalendar(const ItemData& item)
{
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n";
    out += "SUMMARY:" + escape(prop(item, "Subject")) + "\r\n";
    // An empty or unreadable date leaves the whole property out instead of writing one without a
    // value.
    if (const std::string s = calendarDate(prop(item, "Start")); !s.empty())
        out += "DTSTART:" + s + "\r\n";
    if (const std::string e = calendarDate(prop(item, "End")); !e.empty())
        out += "DTEND:" + e + "\r\n";
    if (!prop(item, "Location").empty())
        out += "LOCATION:" + escape(prop(item, "Location")) + "\r\n";
    if (!item.body.empty())
        out += "DESCRIPTION:" + escape(item.body) + "\r\n";
    out += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    return out;
}

// One "Name: value" line for each property that is not empty, in this fixed order, then a blank
// line and the body.
std::string writeText(const ItemData& item)
{
    std::string out;
    for (const char* name : {"Subject", "SenderName", "To", "SentOn", "FullName", "CompanyName", "Start", "End",
                             "Location"})
        if (!prop(item, name).empty())
            out += std::string(name) + ": " + prop(item, name) + "\r\n";
    out += "\r\n" + item.body;
    return out;
}

std::string writeRtf(const ItemData& item)
{
    // Backslash and braces are RTF syntax, so they get a backslash in front: "a{b" becomes "a\{b".
    // A line feed becomes a paragraph mark, and a carriage return is dropped so that CRLF does not
    // count twice.
    const auto rtf = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (c == '\\' || c == '{' || c == '}') {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (c == '\n') {
                out += "\\par\n";
            } else if (c >= 0x80) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", c);
                out += hex;
            } else if (c != '\r') {
                out.push_back(static_cast<char>(c));
            }
        }
        return out;
    };
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n{\\b " + rtf(prop(item, "Subject")) + "}\\par\n" +
           rtf(item.body) + "\\par\n}\n";
}

// The results are ignored. The item is shared by all three calls, and a reader replaces it only
// when it succeeds.
void readAll(std::string_view bytes)
{
    ItemData item;
    readMessage(bytes, item);
    readVCard(bytes, item);
    readVCalendar(bytes, item);
}

} // namespace mailhost
