/*
 * Feeds the tray item, the window's icon and desktop notifications from the cards' callbacks, and
 * leads clicks back to a screen. connectDesktop builds the tray and the notifier first, then fills
 * one cardWatch::desktop with lambdas that copy those pointers, and hands it to state.cards() as
 * its last step. A notification goes out under a channel number made of a base and an index; a
 * click brings that number back, and the handler turns it into the screen, peer or tunnel to show
 * through bringUp. The lambdas hold state and window by reference, so both must outlive them.
 */
#include "shell/screens.h"
#include "shell/desktop.h"

#include <algorithm>

#include <QIcon>
#include <QPixmap>

#include "desktop/icon.h"
#include "desktop/notifications.h"
#include "desktop/tray.h"
#include "config/identity.h"

namespace meshdeck {

namespace {

// One QIcon holds a pixmap per size, so that Qt can pick a fitting one wherever it draws the icon.
void setWindowIcon(ui::qt::Window& window, const QList<QImage>& sizes) {
    QIcon icon;
    for (const QImage& image : sizes) icon.addPixmap(QPixmap::fromImage(image));
    window.setIcon(icon);
}

// The place of `key` among one kind's notification channels, added when new: a key's next
// notice replaces its last.
int channelOf(std::vector<std::string>& channels, const std::string& key) {
    auto at = std::find(channels.begin(), channels.end(), key);
    // Inserting may invalidate `at`, so the iterator it returns is taken instead. Nothing is ever
    // removed, so an index stays with its key: given {a, b}, c is appended and answers 2, while a
    // still answers 0.
    if (at == channels.end()) at = channels.insert(at, key);
    return static_cast<int>(at - channels.begin());
}

}  // namespace

void bringUp(app& state, ui::qt::Window& window, std::optional<Screen> screen) {
    // Without a screen the window comes back showing what it last showed; with one, the window is
    // told of the change after the switch, before it is shown.
    if (screen) {
        state.open(*screen);
        window.contentChanged();
    }
    window.show();
    window.raise();
    window.requestActivate();
}

void connectDesktop(app& state, ui::qt::Window& window) {
    const QList<QImage> plain = desktop::appIcon(QString::fromUtf8(kAppId), toneNeutral);
    setWindowIcon(window, plain);
    auto* tray = new desktop::TrayItem(
        QString::fromUtf8(kAppId), QString::fromUtf8(kDisplayName),
        [&state, &window] { bringUp(state, window, std::nullopt); }, &window);
    // The tooltip: the cards' digest, then the watched peers offline when one is, then
    // until when notifications are muted while they are.
    struct Tip {
        std::string digest, watched, muted;
    };
    // Shared because the callbacks outlive this function: each one replaces its own part, and
    // showTip rebuilds the whole text from all three.
    auto tip = std::make_shared<Tip>();
    auto showTip = [tray, tip] {
        std::string text = tip->digest;
        // The line break goes in only after earlier text, so an empty digest with a watched line
        // gives that line alone, with no blank line above it.
        for (const std::string* line : {&tip->watched, &tip->muted})
            if (!line->empty()) text += (text.empty() ? "" : "\n") + *line;
        tray->setToolTip(QString::fromStdString(text));
    };
    cardWatch::desktop tell;
    // `last` lives in the closure between calls and starts neutral, matching the plain icon set
    // here, so the icons are rebuilt only when the worst tone differs from the one last drawn. The
    // digest and the call for attention are refreshed on every call.
    tell.showCards = [&window, tray, tip, showTip,
                       last = healthTone(toneNeutral)](const cardStatuses& cards) mutable {
        const healthTone worst = worstTone(cards);
        if (worst != last) {
            const QList<QImage> icon = desktop::appIcon(QString::fromUtf8(kAppId), worst);
            setWindowIcon(window, icon);
            // The tray gets at most the first two sizes, the window all of them.
            tray->setIcon(icon.mid(0, 2));
            last = worst;
        }
        std::vector<std::string_view> names;
        for (const serviceModule* m : serviceModules()) names.push_back(m->name);
        tip->digest = cardsDigest(cards, names);
        showTip();
        tray->setNeedsAttention(worst == toneBad);
    };
    tell.showWatched = [tip, showTip](int offline) {
        tip->watched = watchedLine(offline);
        showTip();
    };
    tell.showMuted = [tip, showTip](const std::string& line) {
        tip->muted = line;
        showTip();
    };
    window.onCopied([&state](const std::string& text) { state.copied(text); });
    tray->setIcon(plain.mid(0, 2));

    // Channels: one per service (its index), then one per watched peer that has told
    // something, from kFirstPeerChannel on, so that a peer's next notice replaces its last.
    // Expiring items have theirs from kFirstExpiryChannel on, the same way.
    // A host that became public through Funnel has its own from kFirstFunnelChannel on, a
    // public hostname whose way in broke from kFirstWayChannel on. A Cloudflare tunnel has its
    // own from kFirstTunnelChannel on, by its id: its recovery replaces its going down.
    constexpr int kFirstPeerChannel = 16, kFirstExpiryChannel = 1 << 20,
                  kFirstFunnelChannel = 1 << 21, kFirstWayChannel = 1 << 22,
                  kFirstTunnelChannel = 1 << 23;
    // These lists are shared between the click handler and the callbacks that fill them, since a
    // click has to turn an index back into a tunnel id, a peer's name or a service. Funnel and way
    // clicks open a fixed screen, so their lists stay private to their callbacks.
    auto tunnelChannels = std::make_shared<std::vector<std::string>>();
    auto peerChannels = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    auto expiryChannels = std::make_shared<std::vector<std::pair<std::string, Service>>>();
    desktop::Notifier* notifier = nullptr;
    // Only the exact value 0 turns notifications off; unset or empty leaves them on. The pointer
    // must be settled before the callbacks below are made, because they copy it; null is how they
    // know to show nothing.
    if (qEnvironmentVariable("MESHDECK_NOTIFY") != QLatin1String("0"))
        notifier = new desktop::Notifier(
            QString::fromUtf8(kDisplayName), QString::fromUtf8(kAppId),
            [&state, &window, peerChannels, expiryChannels, tunnelChannels](int channel) {
                // The ranges are tested from the highest base down, because a tunnel's number also
                // passes each lower test. For example, 8388609 is 1 above kFirstTunnelChannel, so
                // it picks the second tunnel id, and 18 falls through to the peers and picks index
                // 2.
                if (channel >= kFirstTunnelChannel) {
                    const auto k = static_cast<std::size_t>(channel - kFirstTunnelChannel);
                    if (k >= tunnelChannels->size()) return;
                    state.showTunnel((*tunnelChannels)[k]);
                    return bringUp(state, window, Screen::cloudflare);
                }
                if (channel >= kFirstWayChannel) return bringUp(state, window, Screen::map);
                if (channel >= kFirstFunnelChannel)
                    return bringUp(state, window, Screen::tailscale);
                if (channel >= kFirstExpiryChannel) {
                    const auto k = static_cast<std::size_t>(channel - kFirstExpiryChannel);
                    if (k < expiryChannels->size())
                        bringUp(state, window, screenOf((*expiryChannels)[k].second));
                    return;
                }
                if (channel >= kFirstPeerChannel) {
                    const auto k = static_cast<std::size_t>(channel - kFirstPeerChannel);
                    if (k >= peerChannels->size()) return;
                    state.showPeer((*peerChannels)[k].second);
                    return bringUp(state, window, Screen::tailscale);
                }
                const auto listed = serviceModules();
                // Below the peers' base the number is the service's index itself. A negative one
                // becomes huge in the cast and fails this test too.
                if (static_cast<std::size_t>(channel) < listed.size())
                    bringUp(state, window, screenOf(listed[static_cast<std::size_t>(channel)]->id));
            },
            &window);
    tell.notifyPeer = [notifier, peerChannels](const peerEvent& e) {
        if (!notifier) return;
        auto& channels = *peerChannels;
        // The search ends at the size when the key is new, which is the index the appended entry
        // then gets.
        std::size_t k = 0;
        while (k < channels.size() && channels[k].first != e.key) ++k;
        if (k == channels.size()) channels.emplace_back(e.key, e.name);
        // The name is refreshed on each event, as a click opens the peer by its name while the
        // channel goes by its key: a renamed peer keeps its channel and opens under its latest
        // name.
        channels[k].second = e.name;
        notifier->show(kFirstPeerChannel + static_cast<int>(k), QString::fromStdString(e.summary),
                       QString::fromStdString(e.body), false);
    };
    tell.notifyExpiry = [notifier, expiryChannels](const expiryItem& item, const notice& n) {
        if (!notifier) return;
        // A renewed item's notices replace the old one's.
        const std::string key = expiryIdentity(item);
        auto& channels = *expiryChannels;
        // Entries are only appended, so the index on a notification already shown still finds its
        // service when clicked.
        std::size_t k = 0;
        while (k < channels.size() && channels[k].first != key) ++k;
        if (k == channels.size()) channels.emplace_back(key, item.service);
        notifier->show(kFirstExpiryChannel + static_cast<int>(k), QString::fromStdString(n.summary),
                       QString::fromStdString(n.body), n.critical);
    };
    tell.notifyFunnel = [notifier,
                         funnelChannels = std::vector<std::string>()](const notice& n) mutable {
        if (!notifier) return;
        // By its summary, which names the host.
        notifier->show(kFirstFunnelChannel + channelOf(funnelChannels, n.summary),
                       QString::fromStdString(n.summary), QString::fromStdString(n.body),
                       n.critical);
    };
    tell.notifyWay = [notifier, &window,
                      wayChannels = std::vector<std::string>()](const wayNotice& n) mutable {
        if (notifier) {
            // By the hostname's key: its recovery replaces its break.
            notifier->show(kFirstWayChannel + channelOf(wayChannels, n.key),
                           QString::fromStdString(n.told.summary),
                           QString::fromStdString(n.told.body), n.told.critical);
        }
        // Outside the notifier's test, so a critical notice still alerts with MESHDECK_NOTIFY=0. A
        // duration of 0 keeps the alert up until the window becomes active.
        if (n.told.critical && !window.isActive()) window.alert(0);
    };
    tell.notifyTunnel = [notifier, tunnelChannels, &window](const tunnelEvent& e) {
        if (!notifier) return;
        notifier->show(kFirstTunnelChannel + channelOf(*tunnelChannels, e.id),
                       QString::fromStdString(e.told.summary), QString::fromStdString(e.told.body),
                       e.told.critical);
        if (e.told.critical && !window.isActive()) window.alert(0);
    };
    // One notification channel per service, its index.
    tell.notify = [notifier, &window](Service service, const notice& n) {
        if (notifier)
            notifier->show(static_cast<int>(indexOf(service)), QString::fromStdString(n.summary),
                           QString::fromStdString(n.body), n.critical);
        if (n.critical && !window.isActive()) window.alert(0);
    };
    // Moved away here, so any further callback has to be set on `tell` above this line.
    state.cards().tell(std::move(tell));
}

}  // namespace meshdeck
