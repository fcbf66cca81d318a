#include "keyring_secrets.h"

#include <QEventLoop>
#include <QMetaObject>
#include <qt6keychain/keychain.h>

namespace lanhe {
namespace {

const QString SERVICE = QStringLiteral("lanhe-monitor");
const QString KEY = QStringLiteral("session");

// Runs `job` to its end on the calling thread's own event loop.
void run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setKey(KEY);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

struct Answer {
    bool answered = false;
    std::optional<Text> text;
};

}  // namespace

KeyringSecrets::KeyringSecrets() : worker_(new QObject) {
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

KeyringSecrets::~KeyringSecrets() {
    thread_.quit();
    thread_.wait();
}

Outcome<std::optional<Text>> KeyringSecrets::read() {
    Answer answer;
    QMetaObject::invokeMethod(
        worker_,
        [&answer] {
            QKeychain::ReadPasswordJob job(SERVICE);
            run(job);
            if (job.error() == QKeychain::NoError) {
                const QByteArray data = job.binaryData();
                answer = {true, Text(data.constData(), static_cast<std::size_t>(data.size()))};
            } else {
                answer.answered = job.error() == QKeychain::EntryNotFound;
            }
        },
        Qt::BlockingQueuedConnection);
    if (!answer.answered) return Outcome<std::optional<Text>>::failure("no secret store answers");
    return Outcome<std::optional<Text>>::success(std::move(answer.text));
}

bool KeyringSecrets::write(const Text& text) {
    bool written = false;
    QMetaObject::invokeMethod(
        worker_,
        [&written, &text] {
            QKeychain::WritePasswordJob job(SERVICE);
            job.setBinaryData(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
            run(job);
            written = job.error() == QKeychain::NoError;
        },
        Qt::BlockingQueuedConnection);
    return written;
}

void KeyringSecrets::remove() {
    QMetaObject::invokeMethod(
        worker_,
        [] {
            QKeychain::DeletePasswordJob job(SERVICE);
            run(job);
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace lanhe
