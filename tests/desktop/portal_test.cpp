/*
 * Checks that ColorSchemeWatcher reports dark or light from the desktop's settings portal, both at
 * the start and on later changes. A fake portal on the session bus gives the answers, and the
 * tests run the event loop until the callback has been called or time is up.
 */
#include "desktop/portal.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

#include <optional>

#include "ui/qt/bus.h"

namespace meshdeck::desktop {
namespace {

using testing::processEventsUntil;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

bool portalOnBus() {
    return testing::onBus(kPortal);
}

// The fake settings portal, answering `scheme` at first.
class FakePortal : public testing::FakeService {
  public:
    explicit FakePortal(int scheme)
        : FakeService(QStringLiteral(MESHDECK_FAKE_PORTAL), {QString::number(scheme)}, kPortal) {}
    void set(int scheme) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kPortal, "/org/freedesktop/portal/desktop", "dev.quillon.meshdeck.FakePortal", "Set");
        call << static_cast<uint>(scheme);
        // No reply is awaited; the change is seen through the watcher's callback.
        QDBusConnection::sessionBus().asyncCall(call);
    }
};

TEST(ColorSchemeWatcher, FollowsThePortalLive) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    FakePortal portal(1);
    ASSERT_TRUE(portal.started());
    // Empty until the first call, so "not told yet" differs from "light".
    std::optional<bool> dark;
    ColorSchemeWatcher watcher([&](bool d) { dark = d; });
    ASSERT_TRUE(watcher.listening());
    EXPECT_TRUE(processEventsUntil([&] { return dark == true; })) << "Read answered dark";
    // Only 1 means dark. The wanted answer flips at each step, so a value left from the step
    // before cannot pass.
    for (int scheme : {0, 1, 2}) {
        portal.set(scheme);
        bool want = scheme == 1;
        EXPECT_TRUE(processEventsUntil([&] { return dark == want; })) << "switched to " << scheme;
    }
}

TEST(ColorSchemeWatcher, WithoutAPortalStaysLightAndSilent) {
    ASSERT_FALSE(portalOnBus());
    int calls = 0;
    ColorSchemeWatcher watcher([&](bool) { ++calls; });
    // Listening needs only the bus, not a portal on it.
    EXPECT_TRUE(watcher.listening());
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 0);
}

TEST(ColorSchemeWatcher, UnwrapsOneOrTwoVariantLevels) {
    QVariant once = QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
    QVariant twice = QVariant::fromValue(QDBusVariant(once));
    EXPECT_TRUE(schemeIsDark(once));
    EXPECT_TRUE(schemeIsDark(twice));
    EXPECT_FALSE(schemeIsDark(QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)))));
    // An invalid value counts as light.
    EXPECT_FALSE(schemeIsDark(QVariant()));
}

}  // namespace
}  // namespace meshdeck::desktop
