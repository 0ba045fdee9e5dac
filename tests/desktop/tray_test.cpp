/*
 * Puts a TrayItem on the session bus with a fake watcher that records the item's properties as one
 * line each time it is told of them, and checks the badge drawing on pixels alone. The item gets
 * its icon and tooltip while no watcher exists, and must deliver them by itself once one appears.
 * Later changes and activations go through the same watcher, with the event loop running in
 * between.
 */
#include "desktop/tray.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "desktop/badge.h"
#include "ui/qt/bus.h"

namespace meshdeck::desktop {
namespace {

using testing::processEventsUntil;
using testing::recordedLines;

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// One flat opaque grey, so a pixel of any other colour was drawn by the badge.
QImage plainIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(0x33, 0x33, 0x33));
    return image;
}

TEST(TrayItem, RegistersWhenAWatcherComesAndKeepsItUpToDate) {
    int activated = 0;
    TrayItem item("dev.quillon.meshdeck", "Meshdeck", [&] { ++activated; });
    const QImage failed = withBadge(plainIcon(64), ui::Color::hex(0x1E293B),
                                    ui::Color::hex(0xFFFFFF), BadgeMark::Cross);
    item.setIcon({withBadge(plainIcon(32), ui::Color::hex(0x1E293B), ui::Color::hex(0xFFFFFF),
                            BadgeMark::Cross),
                  failed});
    // A summary from outside with a right-to-left override is told as it is spelt.
    item.setToolTip("Tailscale: ✓ Connected — 3 online · 5 peers\nCloudflare: × Error — \u202ex");
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(item.registered());  // no watcher: nothing

    QTemporaryDir dir;
    const QString record = dir.filePath("tray.log");
    testing::FakeService watcher(QStringLiteral(MESHDECK_FAKE_SNI_WATCHER), {record}, kWatcher);
    ASSERT_TRUE(watcher.started());
    // Nothing is called on the item after the watcher starts: its arrival alone has to bring the
    // registration.
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 1; }));
    EXPECT_TRUE(item.registered());
    // The fourth field is the status. The tooltip's line break is recorded as a backslash and an
    // n, which keeps a record on one line. The last two fields are the icon's sizes and a colour
    // with alpha first, here the badge's fill and not the icon's grey.
    EXPECT_EQ(recordedLines(record)[0].toStdString(),
              "dev.quillon.meshdeck|Meshdeck|ApplicationStatus|Active|Meshdeck|"
              "Tailscale: ✓ Connected — 3 online · 5 peers\\nCloudflare: × Error — x|"
              "32x32,64x64|#FF1E293B");

    item.setNeedsAttention(true);
    ASSERT_TRUE(processEventsUntil([&] { return recordedLines(record).size() == 2; }));
    EXPECT_EQ(recordedLines(record)[1].section('|', 3, 3).toStdString(), "NeedsAttention");

    auto activate = [] {
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kWatcher, "/StatusNotifierWatcher", kWatcher, "ActivateItem"));
    };
    activate();
    EXPECT_TRUE(processEventsUntil([&] { return activated == 1; }));
    // Longer than the 100 ms between activations, so the first one no longer holds back the flood.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(150));
    for (int i = 0; i < 200; ++i) activate();  // a flood from some client on the bus
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_GE(activated, 2);
    // One activation came before the flood. In the 300 ms after it, one per 100 ms gives at most
    // four more, at about 0, 100, 200 and 300 ms, hence 5.
    EXPECT_LE(activated, 5);  // one per 100 ms at the most, not one per call
}

TEST(Badge, MarksTheLowerRightCornerOnly) {
    const QImage base = plainIcon(64);
    const QImage marked =
        withBadge(base, ui::Color::hex(0xB45309), ui::Color::hex(0xFFFFFF), BadgeMark::Exclamation);
    EXPECT_EQ(marked.size(), base.size());
    // Colours are compared exactly, so the sampled points have to lie clear of blended edges. Both
    // badge points are in the lower right quarter of the 64 pixel square; moving or resizing the
    // badge means choosing them again.
    EXPECT_EQ(marked.pixelColor(8, 8), QColor(0x33, 0x33, 0x33));    // the icon itself
    EXPECT_EQ(marked.pixelColor(54, 41), QColor(0xB4, 0x53, 0x09));  // the badge's fill
    EXPECT_EQ(marked.pixelColor(48, 44), QColor(Qt::white));         // the mark's stroke
}

}  // namespace
}  // namespace meshdeck::desktop
