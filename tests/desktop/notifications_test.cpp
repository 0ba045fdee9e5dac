/*
 * Sends notifications through a Notifier over the session bus to a fake server, which writes a
 * line with '|' between the fields for each one it gets. The tests read those lines back, so they
 * check what went over the bus and not what the Notifier holds. The other direction is tested by
 * having the server report a click, which must reach the callback with the channel it belongs to.
 * Calls and answers are asynchronous, so the event loop has to run between a step and its check.
 * The server must be up before the first notification, except where its absence is the point.
 */
#include "desktop/notifications.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ui/qt/bus.h"

namespace meshdeck::desktop {
namespace {

using testing::processEventsUntil;
using testing::recordedLines;

const QString kServer = QStringLiteral("org.freedesktop.Notifications");

TEST(Notifier, NotifiesReplacesAndOpensThroughTheDefaultAction) {
    QTemporaryDir dir;
    const QString record = dir.filePath("notify.log");
    testing::FakeService server(QStringLiteral(MESHDECK_FAKE_NOTIFICATIONS), {record}, kServer);
    ASSERT_TRUE(server.started());

    // No channel here is -1, so a later 1 can only have come from the callback.
    int opened = -1;
    Notifier n("Meshdeck", "dev.quillon.meshdeck", [&](int channel) { opened = channel; });
    ASSERT_TRUE(n.listening());
    // A condition that is never true makes this a plain wait with the event loop running, so
    // answers on the bus are still handled.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));  // capabilities
    // The server's id comes back after the call is recorded: let the answer arrive.
    auto settle = [] { processEventsUntil([] { return false; }, std::chrono::milliseconds(500)); };
    n.show(1, "Cloudflare: × Error", "Cloudflare API: 403 Forbidden", true);
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 1; }));
    settle();
    // Another channel has an id of its own. Channel 1 was shown first and has id 1, and this one
    // must neither replace it nor take over its id.
    n.show(0, "Tailscale: ✓ Connected", "3 online · 5 peers", false);
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 2; }));
    settle();
    n.show(1, "Cloudflare: ✓ OK", "3 domains active", false);  // replaces its own only
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 3; }));
    QStringList lines = recordedLines(record);
    // The fields are the program's name, the id replaced (0: none), the program's id, title, body,
    // urgency and actions. An urgent notification has urgency 2, any other 1.
    EXPECT_EQ(lines[0],
              "Meshdeck|0|dev.quillon.meshdeck|Cloudflare: × Error|Cloudflare API: "
              "403 Forbidden|2|default,Open");
    EXPECT_EQ(lines[1],
              "Meshdeck|0|dev.quillon.meshdeck|Tailscale: ✓ Connected|3 online · 5 "
              "peers|1|default,Open");
    EXPECT_EQ(lines[2].section('|', 1, 1), "1");  // the server's id of channel 1's first

    QDBusMessage invoke = QDBusMessage::createMethodCall(kServer, "/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "Invoke");
    // The argument is the server's id, not the channel. Id 1 was given to channel 1's
    // notification, so the callback has to be told 1.
    invoke << 1u;
    QDBusConnection::sessionBus().asyncCall(invoke);
    EXPECT_TRUE(processEventsUntil([&] { return opened == 1; }));
}

TEST(Notifier, ABodyIsBoundedAndCarriesNoMarkupOfItsOwn) {
    QTemporaryDir dir;
    const QString record = dir.filePath("notify.log");
    testing::FakeService server(QStringLiteral(MESHDECK_FAKE_NOTIFICATIONS), {record}, kServer);
    ASSERT_TRUE(server.started());
    Notifier n("Meshdeck", "dev.quillon.meshdeck", [](int) {});
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));  // capabilities
    // Markup characters in a service's text have to arrive as text, or a server that renders
    // markup would show a link or load the image. Only &, < and > are escaped; the quotes stay as
    // they are.
    n.show(2, "Umami: × Error", R"(stats: <a href="x">&</a> <img src="file:///etc/passwd">)", true);
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 1; }));
    EXPECT_EQ(recordedLines(record)[0].section('|', 4, 4),
              R"(stats: &lt;a href="x"&gt;&amp;&lt;/a&gt; &lt;img src="file:///etc/passwd"&gt;)");

    // About three million characters, each three bytes in UTF-8: the cut has to be made before the
    // text goes on the bus.
    n.show(2, "Umami: × Error", "stats: " + QString(3 * 1024 * 1024, QChar(0x9519)), true);
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 2; }));
    const QString body = recordedLines(record)[1].section('|', 4, 4);
    // The 200 count the closing ellipsis, so at most 199 characters of the text itself are left.
    EXPECT_EQ(body.size(), 200);
    EXPECT_TRUE(body.endsWith(QStringLiteral("…")));

    // A name from outside with a right-to-left override reads as it is spelt, not backwards.
    n.show(0, QString::fromUtf8("\u202egro.elpmaxe is offline"),
           QString::fromUtf8("Tailscale: \u2066x\u2069 \u202emoc"), false);
    // Title and body are compared in one go. The direction controls are gone from both, while the
    // ordinary blank between them stays.
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 3; }));
    EXPECT_EQ(recordedLines(record)[2].section('|', 3, 4),
              QString::fromUtf8("gro.elpmaxe is offline|Tailscale: x moc"));
}

// With no server the call's error reply is dropped: nothing is kept of it, so a server that
// comes later gets a new notification, not a replacement of one it never showed.
TEST(Notifier, WithoutAServerNothingHappens) {
    // The name has to be free. A server left from another test or belonging to the desktop would
    // accept the call, and there would be no error reply to drop.
    ASSERT_FALSE(testing::onBus(kServer));
    Notifier n("Meshdeck", "dev.quillon.meshdeck", [](int) {});
    n.show(0, "Tailscale: × Error", "x", true);  // an error reply, dropped
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));

    QTemporaryDir dir;
    const QString record = dir.filePath("notify.log");
    testing::FakeService server(QStringLiteral(MESHDECK_FAKE_NOTIFICATIONS), {record}, kServer);
    ASSERT_TRUE(server.started());
    // The same channel as the failed one, and the same Notifier, made before the server came: an
    // id kept from the failure would show up in the second field.
    n.show(0, "Tailscale: ✓ Connected", "3 online · 5 peers", false);
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 1; }));
    const QString sent = recordedLines(record)[0];
    EXPECT_EQ(sent.section('|', 1, 1), "0");  // replaces nothing
    EXPECT_EQ(sent.section('|', 3, 4), "Tailscale: ✓ Connected|3 online · 5 peers");
    EXPECT_EQ(sent.section('|', 5, 5), "1");  // not urgent
}

}  // namespace
}  // namespace meshdeck::desktop
