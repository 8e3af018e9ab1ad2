// tests/support/scriptserver.h — an HTTP server stand-in for tests: a Python
// script started for the test program that binds 127.0.0.1 on a free port,
// prints the port on its first line and ends when its input closes; and
// plain requests to it. A test that includes this links libcurl.
#pragma once

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qantest {

class ScriptServer {
public:
    explicit ScriptServer(const char* script)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string python = "python3", path = script;
        char* argv[] = {python.data(), path.data(), nullptr};
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        FILE* reader = fdopen(out[0], "r");
        if (reader && std::fscanf(reader, "%d", &port_) != 1)
            port_ = 0;
        if (reader)
            std::fclose(reader);
    }
    ~ScriptServer()
    {
        if (input_ >= 0)
            close(input_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A request to the path: PUT with the body when one is given, else GET.
    // The answer's body.
    std::string request(const std::string& path, const std::string* body,
                        const std::vector<std::string>& headers = {}) const
    {
        std::string received;
        CURL* curl = curl_easy_init();
        const std::string url = base() + path;
        curl_slist* list = nullptr;
        for (const std::string& h : headers)
            list = curl_slist_append(list, h.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        if (body) {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        if (list)
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        curl_easy_perform(curl);
        curl_slist_free_all(list);
        curl_easy_cleanup(curl);
        return received;
    }

private:
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* user)
    {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
};

} // namespace qantest
