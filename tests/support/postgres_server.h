#pragma once
// A PostgreSQL 15 server of the test's own: a fresh cluster made by Debian's initdb in a
// temporary folder, run by pg_ctl under the postgres account (initdb refuses root) on a port of
// its own, with TLS by a certificate of the TestCa, and every sign-in trusted over TLS only.
// Stopped and removed with the object.
#include <string>

namespace lanhe::test {

struct PostgresOptions {
    bool durable = false;  // fsync as a real server does (the benchmarks); off for the tests
};

class PostgresServer {
public:
    // Whether Debian's postgresql-15 is installed; the tests skip, saying so, when it is not.
    static bool installed();

    explicit PostgresServer(PostgresOptions options = {});
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Stops the server (in-flight transactions rolled back, as at a crash) and starts it
    // again on the same port and files.
    void stop();
    void start();

    int port() const { return port_; }
    // A till's connection string: TLS verified against the test CA for "localhost", `more`
    // added at the end (so that it wins).
    std::string connection(const std::string& more = "") const;
    // Runs `sql` as the superuser; the first column of every row, one a line.
    std::string query(const std::string& sql) const;
    const std::string& log_file() const { return log_file_; }

private:
    void run_as_server(const std::string& command) const;
    void write_settings(const PostgresOptions& options) const;

    std::string folder_;
    std::string data_;
    std::string log_file_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace lanhe::test
