#pragma once
// A real proxy program (tinyproxy, microsocks) started by a test on a free loopback port, with
// its configuration and its output in a folder of its own. A test that cannot start it fails:
// the programs are named in scripts/install-deps.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net_test_util.h"

namespace quillet::testing {

class ProxyProcess {
public:
    // Writes nothing itself: configure() may put files into folder() before start().
    explicit ProxyProcess(std::string name) : name_(std::move(name)) {
        static std::atomic<int> serial{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillet-" + name_ + "-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++serial));
        std::filesystem::create_directories(folder_);
        port_ = ClosedPort();
    }
    ~ProxyProcess() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    int port() const { return port_; }
    std::filesystem::path outputFile() const { return folder_ / "output.txt"; }

    // Runs the program (found on PATH) with its output in outputFile(); true once its port
    // takes connections.
    bool start(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        argv.push_back(name_.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string outputPath = outputFile().string();
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int failed =
            posix_spawnp(&pid_, name_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            ADD_FAILURE() << name_ << " could not be started (is it installed?): " << failed;
            pid_ = -1;
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << name_ << " ended at start:\n" << output();
                return false;
            }
            if (accepts()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << name_ << " never took connections on port " << port_ << ":\n" << output();
        return false;
    }

    void stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    // The whole of a file the program wrote (its output by default).
    std::string read(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string output() const { return read(outputFile()); }

private:
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    std::string name_;
    std::filesystem::path folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// tinyproxy with Basic credentials; it names itself in the Via line it adds and logs every
// connection and request line to folder()/tinyproxy.log.
inline constexpr const char* kViaName = "quillet-test-proxy";

inline bool StartTinyproxy(ProxyProcess& proxy, const std::string& user,
                           const std::string& password) {
    const auto config = proxy.folder() / "tinyproxy.conf";
    std::ofstream(config) << "Port " << proxy.port() << "\n"
                          << "Listen 127.0.0.1\n"
                          << "Timeout 30\n"
                          << "MaxClients 50\n"
                          << "LogFile \"" << (proxy.folder() / "tinyproxy.log").string() << "\"\n"
                          << "LogLevel Connect\n"
                          << "ViaProxyName \"" << kViaName << "\"\n"
                          << "BasicAuth " << user << " " << password << "\n";
    return proxy.start({"-d", "-c", config.string()});
}

inline std::string TinyproxyLog(const ProxyProcess& proxy) {
    return proxy.read(proxy.folder() / "tinyproxy.log");
}

// microsocks with user/password; it prints "client[n] <ip>: connected to <host>:<port>" for
// every connection it makes on a client's behalf, with the host as the client named it.
inline bool StartMicrosocks(ProxyProcess& proxy, const std::string& user,
                            const std::string& password) {
    return proxy.start(
        {"-i", "127.0.0.1", "-p", std::to_string(proxy.port()), "-u", user, "-P", password});
}

}  // namespace quillet::testing
