#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace meshdeck::desktop {

// One running window per user session. A launch first asks, before it opens a window,
// whether another already runs: one connect to a socket in the user's runtime folder (or,
// without a private one, in the program's private state folder), which shows the first
// and costs no bus connection on the way to the first frame.
// When one answers it has been asked to show itself, and this launch ends.
bool askRunningInstance(const QString& appId);

// After the first frame: serves later launches on that socket, and on the session bus
// takes the application's id as a name and answers org.freedesktop.Application.Activate
// at the id's object path ("/dev/quillon/meshdeck"). `onActivate` runs whenever one asks
// (at most once in 100 ms). False when another launch already holds the name (it was just
// asked over the bus to show itself): this one should end.
bool serveInstance(const QString& appId, std::function<void()> onActivate, QObject* owner);

}  // namespace meshdeck::desktop
