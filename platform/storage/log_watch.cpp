// The main loop's watch over the logs of the open database files: a timer
// on the application's thread, so the rounds never run inside a logical
// thread, and run only between events (never inside SQLite).
#include "platform/storage/detail/log_watch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "platform/storage/detail/sqlite_driver.h"

namespace tv::storage {

namespace {

// A removed log is found within about this long; a stat of each open
// file's log is all a round costs while nothing is wrong.
constexpr int kRoundMs = 1000;

void (*noticeHook)(const Status&) = nullptr;

QPointer<QTimer>& watchTimer() {
    static QPointer<QTimer> t;
    return t;
}

bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void setDatabaseNotice(void (*notice)(const Status&)) { noticeHook = notice; }

namespace detail {

void noteWatchedHandle(bool opened, bool lastOnThisThread) {
    if (!onApplicationThread()) return;
    QPointer<QTimer>& t = watchTimer();
    if (opened) {
        if (!t) {
            // The application's child: gone with it, never used after it.
            t = new QTimer(QCoreApplication::instance());
            t->setInterval(kRoundMs);
            QObject::connect(t, &QTimer::timeout, t, [] { watchLogsOnce(); });
        }
        if (!t->isActive()) t->start();
    } else if (lastOnThisThread && t) {
        t->stop();
    }
}

bool logWatchRunning() {
    const QPointer<QTimer>& t = watchTimer();
    return t && t->isActive();
}

void watchLogsOnce() { SqliteDriver::saveRemovedLogs(); }

void tellOfDatabase(const Status& st) {
    if (noticeHook != nullptr) noticeHook(st);
}

}  // namespace detail
}  // namespace tv::storage
