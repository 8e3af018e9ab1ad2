// integration/office/tests/officeprocess.h — an office of the test's own:
// its own profile folder, a free loopback port, its whole process group
// ended with the test; headless unless given a display to show on.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qantest {

class OfficeProcess {
public:
    // The office program, or empty when this machine has none.
    static std::string program();

    // Starts the office and waits until it accepts on its port (at most
    // the given seconds). False with the reason in error().
    // preload: what the office gets as LD_PRELOAD (empty: none).
    bool start(const std::string& profileFolder, const std::string& preload = {}, int seconds = 90);
    // The starts from now on show the office's windows on this X display
    // (empty: headless again).
    void showOn(const std::string& display) { display_ = display; }
    // The starts from now on go through the office's launcher, as a person
    // starts the office (the soffice command): it starts the office's
    // program and starts it again itself when that asks to be (81), so
    // that no start ends for the test to count.
    void throughLauncher() { launcher_ = true; }
    // The starts from now on give the office this variable (an empty value:
    // none of that name). Unless told otherwise, the office's QAN_BIN names
    // the suite's folder of this build, where the extension finds the suite.
    void setEnvironment(const std::string& name, const std::string& value) { environment_[name] = value; }
    // How often the last start's office ended asking to be started again
    // (exit code 81, after its profile or its extensions changed).
    int restartsAsked() const { return restarts_; }
    // Ends the office's process group and waits for it; after the office
    // was asked to end, it gets the time to end its own children first.
    void stop(bool askedToEnd = false);
    ~OfficeProcess() { stop(); }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // How the office's process ended ("the office (soffice.bin) ended: killed
    // by signal 9 (Killed)"), looked at without reaping it, so that stop()
    // still waits for it and ends its group; empty while it runs or before
    // it started. A machine short of memory kills the office first, as the
    // largest process: a walk's waits for its windows then end at once.
    // Once it ended, the end of what the office wrote follows.
    std::string endedHow() const;
    // The file that holds what the last start's office wrote.
    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }

private:
    // One start: 0 once the office accepts, else its exit status or -1.
    int spawn(std::vector<char*>& argv, std::vector<char*>& envp);
    int seconds_ = 90;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
    std::string output_;
    std::string display_;
    bool launcher_ = false;
    std::map<std::string, std::string> environment_;
    int restarts_ = 0;
};

// Loopback ports taken nowhere right now.
int freeLoopbackPort();
// Whether something accepts connections on the loopback port.
bool acceptsOnLoopback(int port);

// What a shell command printed; with status, its wait status there too.
std::string run(const std::string& command, int* status = nullptr);
// "key=value" lines as a map.
std::map<std::string, std::string> keyValues(const std::string& text);

} // namespace qantest
