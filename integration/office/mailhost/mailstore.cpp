// integration/office/mailhost/mailstore.cpp — items as files of Maildir
// folders, their members and events, and sending over SMTP.

#include "integration/office/mailhost/mailstore.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace mailhost {

namespace fs = std::filesystem;

namespace {

constexpr int kClassContact = 40, kClassAppointment = 26;
// The codes have the top bit set and do not fit a signed 32-bit literal, hence the unsigned value
// and the cast.
constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t kBadIndex = static_cast<std::int32_t>(0x8002000Bu);

// A file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes beside the target and then renames over it, so a failed write leaves the old file as it
// was. Both kinds of failure throw HostError.
void writeFile(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".part";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush())
            throw mail::HostError{kFailed, "cannot write " + path};
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec)
        throw mail::HostError{kFailed, "cannot write " + path};
}

// The extension alone picks the reader; any name other than .vcf or .vcs is read as a message. On
// failure the item is unchanged.
bool readItem(const fs::path& file, ItemData& item)
{
    const std::string bytes = fileBytes(file.string());
    const std::string ext = file.extension().string();
    if (ext == ".vcf")
        return readVCard(bytes, item);
    if (ext == ".vcs")
        return readVCalendar(bytes, item);
    return readMessage(bytes, item);
}

// The class picks the format here, while readItem goes by the extension. newFileName keeps the two
// in step and must change together with them.
std::string bytesOf(const ItemData& item)
{
    if (item.itemClass == kClassContact)
        return writeVCard(item);
    if (item.itemClass == kClassAppointment)
        return writeVCalendar(item);
    return writeMessage(item, true);
}

} // namespace

void StoreAttachment::saveAsFile(const std::string& path) { writeFile(path, file_.bytes); }

StoreItem::StoreItem(Store& store, std::string path, ItemData data)
    : store_(store), path_(std::move(path)), data_(std::move(data))
{
}

// Body and Class live outside the property map and are answered first. An unknown name throws,
// unlike prop() in the formats, which returns an empty string.
std::string StoreItem::property(const std::string& name)
{
    if (name == "Body")
        return data_.body;
    if (name == "Class")
        return std::to_string(data_.itemClass);
    const auto it = data_.props.find(name);
    if (it == data_.props.end())
        throw mail::HostError{static_cast<std::int32_t>(0x80020006u), "unknown name " + name};
    return it->second;
}

// Changes the item in memory only; modified_ makes a later close save, discard or ask. A name not
// yet present is added.
void StoreItem::edit(const std::string& name, const std::string& value)
{
    if (name == "Body")
        data_.body = value;
    else
        data_.props[name] = value;
    modified_ = true;
}

// Exports a copy to another path. The store's own file and modified_ stay as they are, so unsaved
// edits remain unsaved.
void StoreItem::saveAs(const std::string& path, int type)
{
    std::string bytes;
    switch (type) {
    case mail::kSaveText: bytes = writeText(data_); break;
    case mail::kSaveRtf: bytes = writeRtf(data_); break;
    case mail::kSaveTemplate: bytes = writeMessage(data_, false); break;
    case mail::kSaveMsg: bytes = writeMessage(data_, true); break;
    case mail::kSaveVCard:
        if (data_.itemClass != kClassContact)
            throw mail::HostError{kFailed, "only contacts save as vCard"};
        bytes = writeVCard(data_);
        break;
    case mail::kSaveVCal:
        if (data_.itemClass != kClassAppointment)
            throw mail::HostError{kFailed, "only appointments save as vCalendar"};
        bytes = writeVCalendar(data_);
        break;
    default: throw mail::HostError{kFailed, "unknown save format"};
    }
    writeFile(path, bytes);
}

void StoreItem::save()
{
    // Writing now would bring the deleted file back.
    if (deleted_)
        return;
    writeFile(path_, bytesOf(data_));
    // Cleared after the write, so when writeFile throws the item still counts as modified.
    modified_ = false;
}

void StoreItem::close(int mode)
{
    // A close from inside the item's own close event decides how that close
    // ends.
    if (closing_) {
        requested_ = mode;
        return;
    }
    // While the event runs, a nested close() only records its mode instead of raising the event
    // again. The value -1 means nothing was requested.
    closing_ = true;
    requested_ = -1;
    bool cancel = false;
    if (sink_)
        sink_->itemClose(cancel);
    closing_ = false;
    if (cancel)
        return;
    finishClose(mode, {});
}

void StoreItem::finishClose(int mode, const std::function<int()>& askChanges)
{
    if (modified_ && mode == mail::kClosePrompt) {
        // 6 saves, 2 abandons the close and any other answer discards. Without a callback 7 is
        // assumed, so close() in prompt mode discards the changes without asking.
        const int answer = askChanges ? askChanges() : 7;
        if (answer == 2)
            return;
        mode = answer == 6 ? mail::kCloseSave : mail::kCloseDiscard;
    }
    if (mode == mail::kCloseSave && modified_)
        save();
    if (mode == mail::kCloseDiscard && modified_) {
        // Discarding reads the stored file again. It goes into a separate item first, so a failed
        // read does not disturb data_.
        ItemData stored;
        if (readItem(path_, stored))
            data_ = std::move(stored);
        modified_ = false;
    }
    if (closed)
        closed();
}

// Returns true when the close went through, and false when the event or the user cancelled it or a
// close was already running.
bool StoreItem::userClose(const std::function<int()>& askChanges)
{
    if (closing_)
        return false;
    closing_ = true;
    requested_ = -1;
    bool cancel = false;
    if (sink_)
        sink_->itemClose(cancel);
    closing_ = false;
    if (cancel)
        return false;
    // A mode requested from inside the event takes the place of the prompt.
    int mode = requested_ == -1 ? mail::kClosePrompt : requested_;
    if (mode == mail::kClosePrompt && modified_) {
        // Nothing the user typed is lost without being asked.
        const int answer = askChanges ? askChanges() : 6;
        if (answer == 2)
            return false;
        // The mode is settled here, so finishClose has nothing left to ask and gets an empty
        // callback.
        mode = answer == 6 ? mail::kCloseSave : mail::kCloseDiscard;
    }
    finishClose(mode, {});
    return true;
}

// The send event comes first and can still stop everything. When store_.send fails, the item stays
// open and error carries the reason it gave.
bool StoreItem::userSend(std::string* error)
{
    bool cancel = false;
    if (sink_)
        sink_->itemSend(cancel);
    if (cancel)
        return false;
    if (!store_.send(*this, error))
        return false;
    // A sent item closes.
    closing_ = true;
    // The message has already gone, so a cancel from this event is not honoured. closing_ is set
    // so that a close() from the handler returns at once.
    bool ignored = false;
    if (sink_)
        sink_->itemClose(ignored);
    closing_ = false;
    if (closed)
        closed();
    return true;
}

void StoreItem::remove()
{
    if (deleted_)
        return;
    std::error_code ec;
    // A file that is already gone is not an error for fs::remove, so the item then counts as
    // deleted too.
    fs::remove(path_, ec);
    if (ec)
        throw mail::HostError{kFailed, "cannot delete " + path_};
    deleted_ = true;
}

mail::Attachment& StoreItem::item(int index)
{
    // Indexes start at 1: index 1 is files[0], and 0 is refused.
    if (index < 1 || index > count())
        throw mail::HostError{kBadIndex, "no such attachment"};
    views_.resize(data_.files.size());
    auto& view = views_[index - 1];
    // Each call builds a new view in place of the former one, so a reference from an earlier call
    // with the same index must not be used any more.
    view = std::make_unique<StoreAttachment>(data_.files[index - 1]);
    return *view;
}

mail::Attachment& StoreItem::add(const std::string& source)
{
    if (!fs::is_regular_file(source))
        throw mail::HostError{kFailed, "no file " + source};
    // Only the last path component becomes the name: "/tmp/a/b.txt" is attached as "b.txt". The
    // bytes are read now, so later changes to the source have no effect.
    data_.files.push_back({fs::path(source).filename().string(), fileBytes(source)});
    modified_ = true;
    // The push_back may have moved the elements of files, so the views made before it are dropped.
    views_.clear();
    if (changed)
        changed();
    return item(count());
}

// ---- the store ------------------------------------------------------------------------------------

Store::Store(std::string root) : root_(std::move(root)) { load(); }

void Store::load()
{
    std::vector<fs::path> dirs;
    std::error_code ec;
    // A directory counts as a folder when it has a "cur" inside. With the error_code form, a root
    // that cannot be opened yields no folders instead of throwing.
    for (const auto& entry : fs::directory_iterator(root_, ec))
        if (entry.is_directory() && fs::is_directory(entry.path() / "cur"))
            dirs.push_back(entry.path());
    // Directory iteration has no defined order; sorting gives the same folder order on each load.
    std::sort(dirs.begin(), dirs.end());
    for (const fs::path& dir : dirs) {
        Folder f;
        f.name = dir.filename().string();
        f.path = dir.string();
        std::vector<fs::path> files;
        for (const char* sub : {"cur", "new"})
            for (const auto& entry : fs::directory_iterator(dir / sub, ec))
                if (entry.is_regular_file() && entry.path().extension() != ".part")
                    files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            ItemData item;
            // A file its reader refuses does not appear in the folder but stays on disk.
            if (readItem(file, item))
                f.items.push_back(std::make_shared<StoreItem>(*this, file.string(), std::move(item)));
        }
        folders_.push_back(std::move(f));
    }
}

Store::Folder* Store::folder(const std::string& name)
{
    for (Folder& f : folders_)
        if (f.name == name)
            return &f;
    return nullptr;
}

// For time 1000, process 42 and counter 1 a contact gets "1000.42_1.qanmail.vcf". The counter
// separates names made within the same second. The extension must be one readItem maps to the
// item's format.
std::string Store::newFileName(const Folder& folder, int itemClass)
{
    const char* ext = itemClass == kClassContact ? ".vcf" : itemClass == kClassAppointment ? ".vcs" : "";
    return folder.path + "/cur/" + std::to_string(std::time(nullptr)) + "." + std::to_string(::getpid()) + "_" +
           std::to_string(++counter_) + ".qanmail" + ext;
}

std::shared_ptr<StoreItem> Store::create(const std::string& folderName, ItemData data)
{
    Folder* f = folder(folderName);
    if (!f) {
        Folder made;
        made.name = folderName;
        made.path = root_ + "/" + folderName;
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(made.path + "/" + sub);
        folders_.push_back(std::move(made));
        // made has been moved from, so f must point at the stored folder.
        f = &folders_.back();
    }
    // std::move is only a cast and make_shared takes a reference, so data still holds its class
    // when newFileName reads it, whichever argument is evaluated first.
    auto item = std::make_shared<StoreItem>(*this, newFileName(*f, data.itemClass), std::move(data));
    // Saved before it is listed: if the write throws, the folder does not gain an item without a
    // file.
    item->save();
    f->items.push_back(item);
    return item;
}

bool Store::send(StoreItem& item, std::string* error)
{
    ItemData& d = item.data();
    // The item's own To is what counts; an item with just a Cc is refused.
    if (d.props["To"].empty()) {
        if (error)
            *error = "The item has no recipient.";
        return false;
    }
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    // Written in UTC in the form parseDateText expects, so writeMessage below uses it as the Date
    // field and the copy in Sent shows the same time.
    d.props["SentOn"] = when;
    // Files are touched only after the server has accepted the message; a failed send leaves the
    // stored item in place.
    if (!smtpSend(smtp_, d.props["SenderAddress"], messageRecipients(d), writeMessage(d, true), error))
        return false;
    // The sent item moves to the sent folder.
    std::error_code ec;
    // The error is ignored, since the message is already sent and must not be reported as failed.
    fs::remove(item.path(), ec);
    // create() takes its data by value, so the copy goes to Sent and the original item keeps its
    // content for the close event that follows in userSend.
    create("Sent", d);
    return true;
}

namespace {
struct Upload {
    const std::string* bytes;
    std::size_t at = 0;
};
// libcurl calls this until it returns 0. With 10 bytes left and room for 4 it hands out 4, 4, 2
// and then 0. at never passes the size, so the subtraction cannot wrap.
std::size_t readUpload(char* out, std::size_t size, std::size_t count, void* data)
{
    auto* u = static_cast<Upload*>(data);
    const std::size_t n = std::min(size * count, u->bytes->size() - u->at);
    std::memcpy(out, u->bytes->data() + u->at, n);
    u->at += n;
    return n;
}
} // namespace

bool smtpSend(const std::string& url, const std::string& from, const std::vector<std::string>& to,
              const std::string& message, std::string* error)
{
    if (url.empty()) {
        if (error)
            *error = "No mail server is set.";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_slist* recipients = nullptr;
    for (const std::string& r : to)
        recipients = curl_slist_append(recipients, ("<" + r + ">").c_str());
    // libcurl keeps pointers to this object and to the recipient list, so both must live until
    // curl_easy_perform returns; the list is freed after that.
    Upload upload{&message};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Limits the whole transfer to 60 seconds; the calling thread is blocked meanwhile.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK && error)
        *error = curl_easy_strerror(rc);
    return rc == CURLE_OK;
}

} // namespace mailhost
