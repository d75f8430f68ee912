/*
 * Starts local FTP servers (vsftpd, plain or with explicit or implicit TLS, or a pyftpdlib Python
 * script) and an ftp-proxy as child processes for tests, each with its own temporary directory and
 * log. StartFtpServer and StartFtpProxy pick a port, build an argument list for a script under
 * tests/servers, launch it through ServerProcess and then poll the port until it answers. Failures
 * never yield a null pointer: the returned object carries an error string, so callers must check
 * it before use. Test certificates are made once per process and deleted at exit, and destructors
 * stop the process group and remove the directory.
 */
#include "peers/ftp_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ftptest {

namespace fs = std::filesystem;

// The child becomes its own process group leader and sends stdout and stderr to the truncated log.
// execv does no PATH search, so argv[0] must be a full path, and exit code 127 marks a failed
// exec. The parent also calls setpgid so that the group exists before any later Stop signals it,
// whichever process runs first.
bool ServerProcess::Start(const std::vector<std::string>& argv, const fs::path& log) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setpgid(0, 0);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    pid_ = pid;
    return true;
}

// SIGTERM goes to the whole group, then waitpid is polled up to 100 times at 20 ms, about 2 s,
// before SIGKILL and a blocking wait. Resetting pid_ to -1 makes a second call do nothing.
void ServerProcess::Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            ::kill(-pid_, SIGKILL);  // children of the group, if any are left
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// The address is zeroed, so the port is 0 and the kernel picks a free loopback port. It is read
// back, and the socket is closed so that the server can bind that port itself.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Retries every 50 ms until the deadline. A try succeeds only if the first three bytes received
// within 2 s of connecting are "220".
bool WaitForGreeting(int port, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            pollfd p{fd, POLLIN, 0};
            char buf[64] = {};
            bool ok = ::poll(&p, 1, 2000) > 0 && ::recv(fd, buf, 3, 0) == 3 &&
                      std::string(buf, 3) == "220";
            ::close(fd);
            if (ok) return true;
        } else {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Accepts any completed connection, with no greeting check.
bool WaitForPort(int port, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// mkdtemp fills in the XXXXXX part, and an empty path means failure. The permissions let users
// other than the owner read and enter the directory.
fs::path MakeTempDir(const std::string& tag) {
    std::string templ = (fs::temp_directory_path() / ("fernlay_" + tag + "_XXXXXX")).string();
    if (!::mkdtemp(templ.data())) return {};
    fs::permissions(templ, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    return templ;
}

namespace {

const fs::path kServers = fs::path(FERNLAY_SOURCE_DIR) / "tests" / "servers";

}  // namespace

const TestCertificates& Certificates() {
    // The function-local static makes this lambda run once per process. On failure the error is
    // set and dir is cleared, which other code tests.
    static const TestCertificates certs = [] {
        TestCertificates c;
        c.dir = MakeTempDir("certs");
        const std::string cmd = "/usr/bin/python3 '" + (kServers / "test_certs.py").string() +
                                "' '" + c.dir.string() + "' 2>&1";
        if (std::system(cmd.c_str()) != 0 || !fs::exists(c.dir / "ca.pem")) {
            c.error = "test certificates could not be made (python3-cryptography?)";
            c.dir.clear();
        }
        // atexit takes a plain function, so the path goes through a static instead of a capture.
        static fs::path made;
        made = c.dir;
        std::atexit([] {
            std::error_code ec;
            if (!made.empty()) fs::remove_all(made, ec);
        });
        return c;
    }();
    return certs;
}

// openssl prints a line like "SHA256 Fingerprint=AB:CD:..."; the text after '=' is returned with
// its line end stripped. It is empty if the command fails.
std::string TestCertificates::Fingerprint(const std::string& name) const {
    const std::string cmd =
        "openssl x509 -noout -fingerprint -sha256 -in '" + Pem(name).string() + "'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    const std::size_t eq = out.find('=');
    if (eq == std::string::npos) return {};
    out = out.substr(eq + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void TrustTestCa() {
    // This sets SSL_CERT_FILE only when the certificates exist, replacing any earlier value.
    if (!Certificates().dir.empty()) ::setenv("SSL_CERT_FILE", Certificates().Pem("ca").c_str(), 1);
}

FtpServer::~FtpServer() {
    process.Stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

std::unique_ptr<FtpServer> StartFtpServer(Kind kind, int port, const std::string& cert) {
    auto s = std::make_unique<FtpServer>();
    s->kind = kind;
    s->dir = MakeTempDir("ftpd");
    s->root = s->dir / "root";
    fs::create_directories(s->root);
    // A port of 0 means pick a free one.
    s->port = port ? port : FreePort();
    std::vector<std::string> argv;
    const bool tls = kind == Kind::VsftpdExplicitTls || kind == Kind::VsftpdImplicitTls;
    // The TLS kinds need the certificates, so the object is returned with their error and no
    // process.
    if (tls && Certificates().dir.empty()) {
        s->error = Certificates().error;
        return s;
    }
    if (kind == Kind::Vsftpd || tls) {
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/vsftpd")) {
            s->error = "vsftpd needs root and the vsftpd package";
            return s;
        }
        s->user = "fernlayftp";
        s->password = "fernlay-test-pw";
        argv = {"/bin/sh",
                (kServers / "ftp_vsftpd.sh").string(),
                s->dir.string(),
                s->root.string(),
                std::to_string(s->port),
                s->user,
                s->password};
        if (tls) {
            // The script takes the TLS mode and then the certificate and key paths after its
            // common arguments.
            argv.push_back(kind == Kind::VsftpdImplicitTls ? "implicit" : "explicit");
            argv.push_back(Certificates().Pem(cert).string());
            argv.push_back(Certificates().Key(cert).string());
        }
    } else {
        if (!fs::exists("/usr/bin/python3")) {
            s->error = "no /usr/bin/python3";
            return s;
        }
        s->user = "fernlay";
        s->password = "fernlay-pw";
        argv = {"/usr/bin/python3", (kServers / "ftp_pyftpdlib.py").string(),
                "--port",           std::to_string(s->port),
                "--root",           s->root.string(),
                "--user",           s->user,
                "--password",       s->password};
        if (kind == Kind::PyftpdlibDiscard) argv.push_back("--discard");
        if (kind == Kind::PyftpdlibUtf8) argv.push_back("--utf8");
    }
    // With implicit TLS the greeting comes only after a TLS handshake, so only the connection is
    // checked, not a plain "220".
    const bool implicit = kind == Kind::VsftpdImplicitTls;
    if (!s->process.Start(argv, s->dir / "server.log") ||
        !(implicit ? WaitForPort(s->port, 8000) : WaitForGreeting(s->port, 8000))) {
        s->error = "server did not answer on port " + std::to_string(s->port) + " (see " +
                   (s->dir / "server.log").string() + ")";
        // A failed start still returns the object, with its error set and any process stopped.
        s->process.Stop();
    }
    return s;
}

FtpProxy::~FtpProxy() {
    process.Stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

std::unique_ptr<FtpProxy> StartFtpProxy(int destination_port) {
    auto p = std::make_unique<FtpProxy>();
    p->dir = MakeTempDir("ftpproxy");
    p->port = FreePort();
    // The directory already exists here, and the destructor removes it when the proxy is missing.
    if (!fs::exists("/usr/sbin/ftp-proxy")) {
        p->error = "ftp-proxy is not installed";
        return p;
    }
    if (!p->process.Start({"/bin/sh", (kServers / "ftp_proxy.sh").string(), p->dir.string(),
                           std::to_string(p->port), std::to_string(destination_port)},
                          p->dir / "proxy.log") ||
        !WaitForGreeting(p->port, 8000)) {
        p->error = "ftp-proxy did not answer";
        p->process.Stop();
    }
    return p;
}

}  // namespace ftptest
