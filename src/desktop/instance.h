#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace meshdeck::desktop {

// Whether this launch is the one running window of the user's session. The first takes
// the application's id as a name on the session bus and answers
// org.freedesktop.Application.Activate at the id's object path ("/dev/quillon/meshdeck");
// without a bus it listens on a socket in the user's runtime folder instead. Whenever a
// later launch asks, `onActivate` runs (at most once in 100 ms). A later launch asks the
// first to show itself and answers false. With neither a bus nor a runtime folder there
// is no one to ask: every launch is first.
bool claimSingleInstance(const QString& appId, std::function<void()> onActivate, QObject* owner);

}  // namespace meshdeck::desktop
