// services/engines/mail/tests/smtpsink.h — the tests' SMTP server: the
// aiosmtpd sink of tests/data/smtp_sink.py run with the Debian interpreter,
// and the messages it received, read back from its folder.
#pragma once

#include "platform/base64.h"
#include "tests/support/childprocess.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace smtptest {

struct Received {
    std::string from;
    std::vector<std::string> recipients;
    std::string raw;

    // The decoded bytes of the attachment part of that file name; empty when
    // there is none.
    std::string attachment(const std::string& fileName) const
    {
        const auto at = raw.find("filename=\"" + fileName + "\"");
        if (at == std::string::npos)
            return {};
        const auto start = raw.find("\r\n\r\n", at);
        const auto end = raw.find("\r\n--", start);
        if (start == std::string::npos || end == std::string::npos)
            return {};
        return decodeBase64(raw.substr(start + 4, end - start - 4));
    }
    // The value of a header of the message's head.
    std::string header(const std::string& name) const
    {
        const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
        std::istringstream lines(head);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0
                && line[name.size()] == ':')
                return line.substr(name.size() + 2);
        }
        return {};
    }

    // As a mail reader takes a part: line ends and padding are read through.
    static std::string decodeBase64(const std::string& text)
    {
        std::string out;
        plat::base64Decode(text, &out, plat::Base64Text::kSkipStrangers);
        return out;
    }
};

class Sink {
public:
    // Starts the server; refused addresses are answered 550.
    Sink(const std::filesystem::path& folder, const std::vector<std::string>& refused = {}) : folder_(folder)
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::vector<std::string> args{"/usr/bin/python3", QAN_SMTP_SINK, folder_.string()};
        args.insert(args.end(), refused.begin(), refused.end());
        child_ = std::make_unique<qantest::Child>(args, qantest::environmentWith({}));
        port_ = child_->waitFor("listening on ([0-9]+)", 30);
    }
    ~Sink() { stop(); }

    bool running() const { return !port_.empty(); }
    const std::string& port() const { return port_; }
    std::string url() const { return "smtp://127.0.0.1:" + port_; }
    std::string output() { return child_ ? child_->output() : std::string(); }
    void stop()
    {
        if (child_)
            child_->end(SIGTERM);
        child_.reset();
    }

    // The messages received so far, in order of arrival.
    std::vector<Received> messages() const
    {
        std::vector<Received> out;
        for (int n = 1;; ++n) {
            const auto eml = folder_ / (std::to_string(n) + ".eml");
            if (!std::filesystem::exists(eml))
                break;
            Received r;
            std::ifstream raw(eml, std::ios::binary);
            r.raw.assign(std::istreambuf_iterator<char>(raw), {});
            std::ifstream rcpt(folder_ / (std::to_string(n) + ".rcpt"));
            std::getline(rcpt, r.from);
            for (std::string line; std::getline(rcpt, line);)
                if (!line.empty())
                    r.recipients.push_back(line);
            out.push_back(std::move(r));
        }
        return out;
    }
    // Waits until at least count messages arrived.
    bool waitForMessages(std::size_t count, std::chrono::milliseconds limit) const
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (messages().size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<qantest::Child> child_;
    std::string port_;
};

} // namespace smtptest
