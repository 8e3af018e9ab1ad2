// core/util/tests/runtool.h — runs another program of the machine (base64,
// unzip, python3) from an argument vector and hands back its exit code and
// what it wrote to standard output.
#pragma once

#include "tests/support/testing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qantest {

struct ToolRun {
    int exitCode = -1;   // -1: not started or not ended normally
    std::string out;
};

inline ToolRun runTool(std::vector<std::string> arguments, const std::string& input = {})
{
    const auto folder = freshFolder("tool");
    const std::string outPath = (folder / "stdout").string();
    const std::string inPath = (folder / "stdin").string();
    std::ofstream(inPath, std::ios::binary) << input;
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    std::ifstream in(outPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.out = text.str();
    return run;
}

} // namespace qantest
