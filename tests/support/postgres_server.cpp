/*
 * Builds a PostgreSQL cluster in a temporary folder and drives it through shell commands. The
 * constructor writes the TLS files, hands the folder to the server account, runs initdb, then
 * writes the settings and starts the server. run_as_server turns a failing command into a
 * runtime_error, and the constructor's retry loop depends on that. running_ tells the destructor
 * whether there is still a server to stop before the folder goes.
 */
#include "support/postgres_server.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <openssl/pem.h>
#include <pqxx/pqxx>

#include "support/loopback_socket.h"
#include "support/temp_folder.h"
#include "support/test_ca.h"

namespace lanhe::test {
namespace {

namespace fs = std::filesystem;

const std::string SERVER_BIN = "/usr/lib/postgresql/15/bin/";

// The socket is closed again before the port is returned, so the number is not reserved for the
// caller.
int free_port() {
    int port = 0;
    const int socket = bound_loopback_socket(port);
    if (socket < 0) throw std::runtime_error("no free port for PostgreSQL");
    ::close(socket);
    return port;
}

// `write` gets the open BIO and returns nonzero on success, as the PEM_write_bio functions do.
template <class Write>
void write_pem(const std::string& path, Write write) {
    BIO* file = BIO_new_file(path.c_str(), "w");
    if (!file || !write(file)) throw std::runtime_error("cannot write " + path);
    BIO_free(file);
}

// The server runs as postgres when the tests run as root, and as the tests' own user otherwise.
void hand_to_server_account(const std::string& folder) {
    // Without root the files already belong to the account that will run the server.
    if (::geteuid() != 0) return;
    const passwd* account = ::getpwnam("postgres");
    if (!account) throw std::runtime_error("no postgres account to run PostgreSQL");
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (::chown(entry.path().c_str(), account->pw_uid, account->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + entry.path().string() + " to postgres");
    if (::chown(folder.c_str(), account->pw_uid, account->pw_gid) != 0)
        throw std::runtime_error("cannot hand " + folder + " to postgres");
}

}  // namespace

bool PostgresServer::installed() {
    return fs::exists(SERVER_BIN + "initdb") && fs::exists(SERVER_BIN + "pg_ctl");
}

// data_ and log_file_ are built from folder_, so folder_ has to stay declared before them in the
// class.
PostgresServer::PostgresServer(PostgresOptions options)
    : folder_(made_temp_folder("lanhe-postgres", "PostgreSQL")),
      data_(folder_ + "/data"),
      log_file_(folder_ + "/server.log"),
      port_(free_port()) {
    const TestCa& ca = TestCa::instance();
    write_pem(folder_ + "/server.crt",
              [&](BIO* file) { return PEM_write_bio_X509(file, ca.server_certificate()); });
    write_pem(folder_ + "/server.key", [&](BIO* file) {
        return PEM_write_bio_PrivateKey(file, ca.server_key(), nullptr, nullptr, 0, nullptr,
                                        nullptr);
    });
    // PostgreSQL refuses to start with a private key that other users can read.
    fs::permissions(folder_ + "/server.key", fs::perms::owner_read | fs::perms::owner_write);
    // Comes after the PEM files and before initdb: the server account must read those files and
    // create the data folder beside them.
    hand_to_server_account(folder_);
    run_as_server(SERVER_BIN + "initdb -D '" + data_ +
                  "' -A trust -U postgres --no-sync -E UTF8 --locale=C.UTF-8 > '" + folder_ +
                  "/initdb.log' 2>&1");
    // The free port may be taken by a test running beside this one before the server binds
    // it: another is tried (the last port line of the settings is the one that counts).
    for (int attempt = 1;; ++attempt) {
        write_settings(options);
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            // A start that fails for another reason is retried too; the third failure goes to the
            // caller.
            if (attempt == 3) throw;
            port_ = free_port();
        }
    }
}

PostgresServer::~PostgresServer() {
    if (running_) {
        try {
            // The data is about to be deleted, so an immediate stop without a clean shutdown is
            // enough. An exception must not leave a destructor, hence the empty catch.
            run_as_server(SERVER_BIN + "pg_ctl -D '" + data_ +
                          "' -m immediate -w stop > /dev/null");
        } catch (const std::exception&) {}
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void PostgresServer::write_settings(const PostgresOptions& options) const {
    // Appending keeps the defaults that initdb wrote. The socket goes into folder_, where the
    // server account can create it.
    std::ofstream(data_ + "/postgresql.conf", std::ios::app)
        << "listen_addresses = '127.0.0.1'\n"
        << "port = " << port_ << "\n"
        << "unix_socket_directories = '" << folder_ << "'\n"
        << "ssl = on\nssl_cert_file = '" << folder_ << "/server.crt'\n"
        << "ssl_key_file = '" << folder_ << "/server.key'\n"
        << "fsync = " << (options.durable ? "on" : "off") << "\n"
        << "max_connections = 50\nshared_buffers = 16MB\n";
    // TLS or nothing, as a head office's server would have it.
    std::ofstream(data_ + "/pg_hba.conf", std::ios::trunc)
        << "local all all trust\nhostssl all all 127.0.0.1/32 trust\n";
}

void PostgresServer::start() {
    // With -w pg_ctl returns once the server is ready, or fails after 60 seconds, so a query can
    // follow at once.
    run_as_server(SERVER_BIN + "pg_ctl -D '" + data_ + "' -l '" + log_file_ +
                  "' -w -t 60 start > /dev/null");
    running_ = true;
}

void PostgresServer::stop() {
    run_as_server(SERVER_BIN + "pg_ctl -D '" + data_ + "' -m fast -w stop > /dev/null");
    running_ = false;
}

// hostaddr fixes the address, so "localhost" is not looked up and serves only as the name
// verify-full compares with the certificate.
std::string PostgresServer::connection(const std::string& more) const {
    return "host=localhost hostaddr=127.0.0.1 port=" + std::to_string(port_) +
           " dbname=postgres user=postgres sslmode=verify-full sslrootcert=" +
           TestCa::instance().ca_file() + (more.empty() ? "" : " " + more);
}

std::string PostgresServer::query(const std::string& sql) const {
    pqxx::connection connection(this->connection());
    pqxx::work work(connection);
    std::string out;
    for (const auto& row : work.exec(sql)) {
        if (!out.empty()) out += '\n';
        out += row[0].is_null() ? "NULL" : row[0].as<std::string>();
    }
    // Without the commit, the changes made by `sql` would be rolled back when work is destroyed.
    work.commit();
    return out;
}

void PostgresServer::run_as_server(const std::string& command) const {
    // The command starts in / because the postgres account may have no access to the directory the
    // tests run in.
    const std::string full =
        "cd / && " + std::string(::geteuid() == 0 ? "runuser -u postgres -- " : "") + command;
    if (std::system(full.c_str()) != 0)
        throw std::runtime_error("failed: " + full + " (see " + log_file_ + ")");
}

}  // namespace lanhe::test
