/*
 * Runs a Python SMTP script on loopback as a child process and reads back what it received, all
 * through a temporary folder owned by one instance. The constructor writes the certificate and key
 * into that folder, spawns the script with its stdin on a pipe and its stdout and stderr in
 * output.txt, and waits for the port line. messages() reads the numbered envelope and body files
 * the script leaves in the mail subfolder. stop() closes the pipe and then signals and reaps the
 * child; the destructor calls it before deleting the folder.
 */
#pragma once
// A real SMTP server on loopback (tests/alert/smtp_server.py over Debian's python3-aiosmtpd),
// presenting the fake marketplace's certificate, with each message it takes kept in a folder of
// its own. A test that cannot start it fails: the package is named in scripts/install-deps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so the script runs with the test's own environment.
extern char** environ;

namespace quillet::test {

// One message as messages() rebuilds it: the envelope fields come from N.json and the bytes from
// N.eml.
struct ReceivedMail {
    std::string bytes;  // as received, dot-stuffing undone
    std::string mailFrom;
    std::vector<std::string> rcptTos;
    std::string login;  // the user that logged in; empty for none
    // Read from the envelope's "encrypted" key; at() throws if the key is missing and get<bool>()
    // throws if the value is not a boolean.
    bool encrypted = false;
};

class SmtpServer {
public:
    enum class Mode { StartTls, Plain, Smtps };

    SmtpServer(Mode mode, const std::string& certificatePem, const std::string& keyPem,
               const std::string& user, const std::string& password) {
        // Together with the pid this keeps folders apart, both across test processes and across
        // servers in one process: process 4321's second server gets quillet-smtp-4321-2.
        static std::atomic<int> serial{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillet-smtp-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // The mail subfolder must exist before the script is handed it as --folder.
        std::filesystem::create_directories(folder_ / "mail");
        write("cert.pem", certificatePem);
        write("key.pem", keyPem);
        // start() reports failures with gtest ASSERT and FAIL, which return only from start(), so
        // the constructor still finishes and port() stays 0.
        start(mode, user, password);
    }
    ~SmtpServer() {
        // The child is stopped first so it is no longer writing into the folder while it is
        // removed.
        stop();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A copy would signal the same child and remove the same folder a second time.
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return port_; }

    // The messages taken so far, in order.
    std::vector<ReceivedMail> messages() const {
        std::vector<ReceivedMail> mails;
        // Files are numbered from 1, and the first number without a .json file ends the list, so a
        // gap hides every later message.
        for (int n = 1;; ++n) {
            const auto base = folder_ / "mail" / std::to_string(n);
            if (!std::filesystem::exists(base.string() + ".json")) {
                break;
            }
            // parse() throws on text that is not JSON, so one bad envelope makes messages() throw
            // rather than skip it.
            const auto envelope = nlohmann::json::parse(read(base.string() + ".json"));
            ReceivedMail mail;
            mail.bytes = read(base.string() + ".eml");
            mail.mailFrom = envelope.at("mail_from").get<std::string>();
            mail.rcptTos = envelope.at("rcpt_tos").get<std::vector<std::string>>();
            // A null or other non-string login becomes the empty string.
            mail.login =
                envelope.at("login").is_string() ? envelope.at("login").get<std::string>() : "";
            mail.encrypted = envelope.at("encrypted").get<bool>();
            mails.push_back(std::move(mail));
        }
        return mails;
    }

    void stop() {
        if (input_ >= 0) {
            ::close(input_);  // the server ends when its input closes
            // Marking the pipe closed keeps a second stop(), such as the destructor's after an
            // explicit call, from closing the descriptor again.
            input_ = -1;
        }
        // pid_ is -1 when nothing was spawned, when the child was already reaped here, or when it
        // ended at start.
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        // The loop polls every 10 ms for up to 5 seconds before falling back to SIGKILL.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Later calls return at the pid check.
        pid_ = -1;
    }

    // Holds both stdout and stderr of the child; start() finds the port here and failure messages
    // quote it.
    std::string output() const { return read(folder_ / "output.txt"); }

private:
    void write(const char* name, const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the script reads it.
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // A missing file yields an empty string.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void start(Mode mode, const std::string& user, const std::string& password) {
        const char* source = std::getenv("QUILLET_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "QUILLET_SOURCE_DIR names the source folder in ctest";
        const std::string script = std::string(source) + "/tests/alert/smtp_server.py";
        std::vector<std::string> arguments = {
            "/usr/bin/python3",
            script,
            "--folder",
            (folder_ / "mail").string(),
            "--cert",
            (folder_ / "cert.pem").string(),
            "--key",
            (folder_ / "key.pem").string(),
            "--user",
            user,
            "--password",
            password,
            "--mode",
            mode == Mode::Plain   ? "plain"
            : mode == Mode::Smtps ? "smtps"
                                  : "starttls",
        };
        std::vector<char*> argv;
        // argv points into these strings, so arguments must outlive posix_spawn.
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        // posix_spawn needs a null-terminated argument list.
        argv.push_back(nullptr);
        int pipeEnds[2];
        // O_CLOEXEC keeps both ends out of every child; only the dup2 onto fd 0 below reaches this
        // one, so no other process holds the write end open.
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        input_ = pipeEnds[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe's read end becomes the child's stdin.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        const std::string outputPath = (folder_ / "output.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // This runs after fd 1 has been opened, so stderr lands in the same output file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawn does not search PATH, so argv[0] is a full path.
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[0]);
        ASSERT_EQ(failed, 0) << "/usr/bin/python3 could not be started";
        // Polls every 20 ms for up to 20 seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            const std::string text = output();
            // A newline must follow, so a half-written line is never parsed: in "listening on
            // 2525\n", at + 13 skips the 13 characters of "listening on " and stoi stops at the
            // newline, giving 2525.
            if (const std::size_t at = text.find("listening on ");
                at != std::string::npos && text.find('\n', at) != std::string::npos) {
                port_ = std::stoi(text.substr(at + 13));
                return;
            }
            int status = 0;
            // The child ended before printing a port; once it is reaped, pid_ is cleared so stop()
            // sends no signal.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                FAIL() << "the SMTP server ended at start (is python3-aiosmtpd installed?):\n"
                       << output();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // pid_ is still set here, so the destructor's stop() ends the silent child.
        FAIL() << "the SMTP server never said its port:\n" << output();
    }

    std::filesystem::path folder_;
    int port_ = 0;
    // -1 means there is no child to signal or reap.
    pid_t pid_ = -1;
    // -1 means the pipe was never opened or is already closed.
    int input_ = -1;
};

}  // namespace quillet::test
