// integration/groupware/client/mailsend.cpp — the message made with GMime,
// sent over SMTP with libcurl.

#include "integration/groupware/client/mailsend.h"

#include <curl/curl.h>
#include <gmime/gmime.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace kesto {
namespace {

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

template <class T>
struct GObjectRef {
    T* p;
    explicit GObjectRef(T* object) : p(object) {}
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

struct Upload {
    const std::string* bytes;
    std::size_t at = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* data)
{
    auto* u = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, u->bytes->size() - u->at);
    std::memcpy(buffer, u->bytes->data() + u->at, n);
    u->at += n;
    return n;
}

}  // namespace

std::string composeMail(const OutgoingMail& mail)
{
    initialiseOnce();
    GObjectRef<GMimeMessage> message(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_FROM, nullptr, mail.from.c_str());
    for (const std::string& to : mail.to)
        g_mime_message_add_mailbox(message.p, GMIME_ADDRESS_TYPE_TO, nullptr, to.c_str());
    g_mime_message_set_subject(message.p, mail.subject.c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.p, now);
    g_date_time_unref(now);
    const std::size_t at = mail.from.find('@');
    char* id = g_mime_utils_generate_message_id(at == std::string::npos ? "localhost" : mail.from.c_str() + at + 1);
    g_mime_message_set_message_id(message.p, id);
    g_free(id);

    GObjectRef<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_text(text.p, mail.body.c_str());
    if (mail.files.empty()) {
        g_mime_message_set_mime_part(message.p, GMIME_OBJECT(text.p));
    } else {
        GObjectRef<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.p, GMIME_OBJECT(text.p));
        for (const OutgoingFile& f : mail.files) {
            GObjectRef<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
            g_mime_part_set_filename(part.p, f.name.c_str());
            GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(f.content.data(), f.content.size()));
            GObjectRef<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.p, GMIME_CONTENT_ENCODING_DEFAULT));
            g_mime_part_set_content(part.p, content.p);
            g_mime_part_set_content_encoding(part.p, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(mixed.p, GMIME_OBJECT(part.p));
        }
        g_mime_message_set_mime_part(message.p, GMIME_OBJECT(mixed.p));
    }
    GMimeFormatOptions* options = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char* bytes = g_mime_object_to_string(GMIME_OBJECT(message.p), options);
    g_mime_format_options_free(options);
    std::string out = bytes ? bytes : "";
    g_free(bytes);
    return out;
}

bool sendMail(const std::string& server, const OutgoingMail& mail, std::string* error, std::chrono::seconds stallLimit)
{
    initialiseOnce();
    const std::string bytes = composeMail(mail);
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        *error = "the SMTP connection cannot be made";
        return false;
    }
    const std::string url = server.find("://") == std::string::npos ? "smtp://" + server : server;
    const std::string from = "<" + mail.from + ">";
    curl_slist* recipients = nullptr;
    for (const std::string& to : mail.to)
        recipients = curl_slist_append(recipients, ("<" + to + ">").c_str());
    Upload upload{&bytes};
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // The connect time-out bounds the greeting, and libcurl waits two minutes
    // at most for each answer, but nothing bounds the message's data: a
    // server that stops reading it would hold the send for ever. Less than a
    // byte a second over the stall limit ends the send; a slow server that
    // keeps taking the message is waited for.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallLimit.count()));
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        *error = reason[0] ? reason : curl_easy_strerror(result);
    return result == CURLE_OK;
}

std::string mailAddressOf(const std::string& name, const std::string& domain)
{
    std::string n = trimmed(name);
    if (n.find('@') != std::string::npos)
        return n;
    n = n.substr(0, n.find('/'));
    if (n.size() > 3 && (n[0] == 'C' || n[0] == 'c') && (n[1] == 'N' || n[1] == 'n') && n[2] == '=')
        n = n.substr(3);
    std::string local;
    for (char c : trimmed(n)) {
        if (c == ' ')
            local += '.';
        else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".-_", c))
            local += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return local + "@" + domain;
}

std::vector<std::string> recipientNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            if (!trimmed(current).empty())
                names.push_back(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

}  // namespace kesto
