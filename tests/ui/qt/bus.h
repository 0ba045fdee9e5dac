#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "ui/qt/wait.h"

namespace meshdeck::testing {

inline bool onBus(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

// A fake desktop service as a process of its own on the test's private bus: started until
// it owns `name`, ended (and its name gone) with the object.
class FakeService {
  public:
    FakeService(const QString& program, const QStringList& args, QString name)
        : name_(std::move(name)) {
        process_.start(program, args);
        started_ = process_.waitForStarted() && processEventsUntil([&] { return onBus(name_); });
    }
    ~FakeService() {
        process_.kill();
        process_.waitForFinished();
        processEventsUntil([&] { return !onBus(name_); });
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;
    bool started() const { return started_; }

  private:
    QString name_;
    QProcess process_;
    bool started_ = false;
};

// The lines a fake wrote to its record file so far.
inline QStringList recordedLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace meshdeck::testing
