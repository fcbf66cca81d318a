/*
 * Reads, writes and deletes one entry of the desktop's secret store. Each call queues a lambda to
 * worker_'s thread and blocks until it ends; there run() starts a QtKeychain job and turns a local
 * event loop until the job finishes or the limit passes. The lambdas use the caller's locals by
 * reference, which holds because the caller waits. A call made on that thread itself would
 * deadlock.
 */
#include "keyring_secrets.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

#include "gbk_text.h"

namespace lanhe {
namespace {

const QString SERVICE = QStringLiteral("lanhe-monitor");
const QString KEY = QStringLiteral("session");

// Runs `job` on the calling thread's own event loop; whether it ended within `limit`. A store
// that waits for the user (a keyring to unlock or to create) is given up on: the file serves.
// A job given up on is left to end by itself and delete itself then.
template <class Job>
std::unique_ptr<Job, void (*)(Job*)> run(std::unique_ptr<Job> job, std::chrono::milliseconds limit,
                                         bool& ended) {
    // Otherwise the job would delete itself after finishing, before the caller has read its error
    // and data.
    job->setAutoDelete(false);
    job->setKey(KEY);
    QEventLoop loop;
    ended = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&loop, &ended] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    if (!ended) {
        // A late finish must not reach `loop` and `ended`, which are gone once this returns. The
        // pointer returned then has a deleter that does nothing and must not be used, as the job
        // deletes itself.
        job->disconnect(&loop);
        job->setAutoDelete(true);
        return {job.release(), [](Job*) {}};
    }
    return {job.release(), [](Job* done) { delete done; }};
}

// Answered without text means the store holds no entry; not answered means no usable store.
struct Answer {
    bool answered = false;
    std::optional<Text> text;
};

}  // namespace

KeyringSecrets::KeyringSecrets(std::chrono::milliseconds limit)
    : limit_(limit), worker_(new QObject) {
    worker_->moveToThread(&thread_);
    // The worker lives on thread_, so it is deleted there as the thread ends; the destructor's
    // wait() covers that.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

KeyringSecrets::~KeyringSecrets() {
    thread_.quit();
    thread_.wait();
}

KeptText KeyringSecrets::read() {
    Answer answer;
    QMetaObject::invokeMethod(
        worker_,
        [this, &answer] {
            bool ended = false;
            const auto job =
                run(std::make_unique<QKeychain::ReadPasswordJob>(SERVICE), limit_, ended);
            if (!ended) return;
            if (job->error() == QKeychain::NoError) {
                const QByteArray data = job->binaryData();
                answer = {true, Text(data.constData(), static_cast<std::size_t>(data.size()))};
            } else {
                answer.answered = job->error() == QKeychain::EntryNotFound;
            }
        },
        Qt::BlockingQueuedConnection);
    if (!answer.answered)
        return KeptText::failure(SessionError::store_silent, "no secret store answers");
    return KeptText::success(std::move(answer.text));
}

Done<SessionError> KeyringSecrets::write(const Text& text) {
    bool written = false;
    // Stands when the job runs out of time; a job that ended with an error replaces it.
    QString why = QStringLiteral("it did not answer in time");
    QMetaObject::invokeMethod(
        worker_,
        [this, &written, &why, &text] {
            auto job = std::make_unique<QKeychain::WritePasswordJob>(SERVICE);
            job->setBinaryData(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
            bool ended = false;
            const auto done = run(std::move(job), limit_, ended);
            written = ended && done->error() == QKeychain::NoError;
            if (ended && !written) why = done->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (!written)
        return Done<SessionError>::failure(SessionError::store_silent, text_from_qstring(why));
    return Done<SessionError>::done();
}

void KeyringSecrets::remove() {
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            bool ended = false;
            // The outcome is dropped: a missing entry or a silent store is not reported.
            run(std::make_unique<QKeychain::DeletePasswordJob>(SERVICE), limit_, ended);
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace lanhe
