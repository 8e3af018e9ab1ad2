// integration/office/mailhost/mailstore.h — the stand-in mail host's store: a
// folder of Maildir folders whose files are the items (RFC 5322 messages,
// vCard contacts, vCalendar appointments), as the mail model the response
// object calls; sending goes out over SMTP.
#pragma once

#include "integration/office/mailhost/mailformats.h"
#include "integration/office/outlook/mailmodel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {

class Store;

class StoreAttachment final : public mail::Attachment {
public:
    StoreAttachment(ItemFile& file) : file_(file) {}
    std::string displayName() override { return file_.name; }
    std::string fileName() override { return file_.name; }
    void saveAsFile(const std::string& path) override;

private:
    ItemFile& file_;
};

class StoreItem final : public mail::Item, public mail::Attachments {
public:
    StoreItem(Store& store, std::string path, ItemData data);
    ItemData& data() noexcept { return data_; }
    const std::string& path() const noexcept { return path_; }
    bool deleted() const noexcept { return deleted_; }
    bool modified() const noexcept { return modified_; }
    void edit(const std::string& name, const std::string& value);   // as the user types

    // mail::Item
    int itemClass() override { return data_.itemClass; }
    std::string property(const std::string& name) override;
    mail::Attachments& attachments() override { return *this; }
    void saveAs(const std::string& path, int type) override;
    void close(int mode) override;
    void remove() override;
    void advise(mail::ItemEvents* sink) override { sink_ = sink; }
    // mail::Attachments
    int count() override { return static_cast<int>(data_.files.size()); }
    mail::Attachment& item(int index) override;
    mail::Attachment& add(const std::string& source) override;

    // The user's close and send; whether they went through. askChanges
    // answers the host's own question about unsaved changes (IDYES, IDNO,
    // IDCANCEL).
    bool userClose(const std::function<int()>& askChanges = {});
    bool userSend(std::string* error);
    void save();   // into its file
    void finishClose(int mode, const std::function<int()>& askChanges);
    // Told when the item closes, so that its window goes.
    std::function<void()> closed;
    // Told when its attachments change.
    std::function<void()> changed;

private:
    Store& store_;
    std::string path_;
    ItemData data_;
    std::vector<std::unique_ptr<StoreAttachment>> views_;
    mail::ItemEvents* sink_ = nullptr;
    bool deleted_ = false;
    bool modified_ = false;
    bool closing_ = false;
    int requested_ = -1;   // a close the item's own close event asked for
};

class Store {
public:
    struct Folder {
        std::string name;
        std::string path;
        std::vector<std::shared_ptr<StoreItem>> items;   // deleted ones stay until the store goes
    };
    explicit Store(std::string root);
    const std::string& root() const noexcept { return root_; }
    std::vector<Folder>& folders() noexcept { return folders_; }
    Folder* folder(const std::string& name);
    std::shared_ptr<StoreItem> create(const std::string& folderName, ItemData data);
    // The SMTP server items are sent through ("smtp://127.0.0.1:2525").
    void setSmtp(std::string url) { smtp_ = std::move(url); }
    bool send(StoreItem& item, std::string* error);
    // Where a written item goes: its kind decides the file's extension.
    std::string newFileName(const Folder& folder, int itemClass);

private:
    void load();
    std::string root_;
    std::string smtp_;
    std::vector<Folder> folders_;
    unsigned counter_ = 0;
};

// Sends a whole message over SMTP with libcurl; false with the reason.
bool smtpSend(const std::string& url, const std::string& from, const std::vector<std::string>& to,
              const std::string& message, std::string* error);

} // namespace mailhost
