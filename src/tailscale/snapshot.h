#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace meshdeck {

// One other node of the tailnet, as shown.
struct peerInfo {
    std::string ID;
    // The daemon's number for the node, by which its stream patches it.
    std::int64_t NodeID = 0;
    std::string PublicKey;  // "nodekey:…", by which a watched peer is remembered
    std::string Hostname;   // display name, never empty once filled
    std::string DNSName;    // without a trailing dot
    bool Online = false;
    bool Active = false;
    std::string IPv4;
    std::string IPv6;
    std::string OS;
    std::string Relay;
    Time LastSeen;  // zero when the daemon reports none
    bool ExitNodeOpt = false;
    bool ExitNode = false;
    std::int64_t RxBytes = 0;
    std::int64_t TxBytes = 0;
    Time KeyExpiry;           // zero when the node's key does not expire
    bool KeyExpired = false;  // the daemon's own word that it has
    bool KeyExpiryLeftOut = false;  // the daemon's date was outside 1970–9999: not read
    std::string Country;      // where the node is, when the control server says (an exit
    std::string City;         // node's location); empty otherwise
    // Where the node can be reached from outside ("203.0.113.7:41641"), and the one in use
    // now; by these a tunnel connector's public address is told to a peer.
    std::vector<std::string> Addrs;
    std::string CurAddr;
    bool operator==(const peerInfo&) const = default;
};

// A reading's peers, in display order. A reading shares with the last one the peers it
// took unchanged instead of copying them (a poll of a large tailnet copies and frees few).
// Read like a vector; a peer changed through it (tests, tools) first becomes its own copy,
// so the change reaches no other reading.
class peerList {
    using slot = std::shared_ptr<const peerInfo>;

    // The peer of `s`, made its own first. Each was made as a plain peerInfo, so changing
    // it is sound once no other list shares it.
    static peerInfo& own(slot& s) {
        if (s.use_count() != 1) s = std::make_shared<peerInfo>(*s);
        return const_cast<peerInfo&>(*s);
    }

    template <bool Changing>
    class basicIterator {
        using place = std::conditional_t<Changing, slot*, const slot*>;
        place at_ = nullptr;

    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = peerInfo;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Changing, peerInfo&, const peerInfo&>;
        using pointer = std::conditional_t<Changing, peerInfo*, const peerInfo*>;

        basicIterator() = default;
        explicit basicIterator(place at) : at_(at) {}
        operator basicIterator<false>() const
            requires Changing
        {
            return basicIterator<false>(at_);
        }

        reference operator*() const {
            if constexpr (Changing)
                return own(*at_);
            else
                return **at_;
        }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        basicIterator& operator++() { return ++at_, *this; }
        basicIterator& operator--() { return --at_, *this; }
        basicIterator operator++(int) { return basicIterator(at_++); }
        basicIterator operator--(int) { return basicIterator(at_--); }
        basicIterator& operator+=(difference_type n) { return at_ += n, *this; }
        basicIterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend basicIterator operator+(basicIterator i, difference_type n) { return i += n; }
        friend basicIterator operator+(difference_type n, basicIterator i) { return i += n; }
        friend basicIterator operator-(basicIterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(basicIterator a, basicIterator b) { return a.at_ - b.at_; }
        friend bool operator==(basicIterator a, basicIterator b) { return a.at_ == b.at_; }
        friend auto operator<=>(basicIterator a, basicIterator b) { return a.at_ <=> b.at_; }
        place slotAt() const { return at_; }
    };

    std::vector<slot> peers_;

public:
    using value_type = peerInfo;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = peerInfo&;
    using const_reference = const peerInfo&;
    using iterator = basicIterator<true>;
    using const_iterator = basicIterator<false>;

    peerList() = default;
    peerList(std::initializer_list<peerInfo> peers) : peerList(peers.begin(), peers.end()) {}
    template <std::input_iterator It>
    peerList(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    explicit peerList(std::vector<peerInfo> peers) {
        peers_.reserve(peers.size());
        for (auto& p : peers) push_back(std::move(p));
    }

    std::size_t size() const { return peers_.size(); }
    bool empty() const { return peers_.empty(); }
    void reserve(std::size_t n) { peers_.reserve(n); }
    void clear() { peers_.clear(); }

    const peerInfo& operator[](std::size_t i) const { return *peers_[i]; }
    peerInfo& operator[](std::size_t i) { return own(peers_[i]); }
    const peerInfo& at(std::size_t i) const { return *peers_.at(i); }
    const peerInfo& front() const { return *peers_.front(); }
    const peerInfo& back() const { return *peers_.back(); }
    peerInfo& front() { return own(peers_.front()); }
    peerInfo& back() { return own(peers_.back()); }

    const_iterator begin() const { return const_iterator(peers_.data()); }
    const_iterator end() const { return const_iterator(peers_.data() + peers_.size()); }
    iterator begin() { return iterator(peers_.data()); }
    iterator end() { return iterator(peers_.data() + peers_.size()); }

    // The peer at `i` as shared, for a reading that takes it unchanged.
    const std::shared_ptr<const peerInfo>& shared(std::size_t i) const { return peers_[i]; }
    // Takes the peer at `i` out, leaving its place empty (a list being made anew).
    std::shared_ptr<const peerInfo> take(std::size_t i) { return std::move(peers_[i]); }
    void push_back(std::shared_ptr<const peerInfo> p) { peers_.push_back(std::move(p)); }
    void push_back(const peerInfo& p) { peers_.push_back(std::make_shared<peerInfo>(p)); }
    void push_back(peerInfo&& p) { peers_.push_back(std::make_shared<peerInfo>(std::move(p))); }
    void pop_back() { peers_.pop_back(); }
    // Puts `p` in place of the peer at `i`, which other readings may go on sharing.
    void replace(std::size_t i, peerInfo&& p) {
        peers_[i] = std::make_shared<peerInfo>(std::move(p));
    }
    void resize(std::size_t n) {
        if (n < peers_.size()) peers_.resize(n);
        while (peers_.size() < n) push_back(peerInfo{});
    }
    void assign(std::size_t n, const peerInfo& p) {
        clear();
        for (std::size_t i = 0; i < n; ++i) push_back(p);
    }
    iterator erase(const_iterator at) {
        const auto i = at.slotAt() - peers_.data();
        peers_.erase(peers_.begin() + i);
        return iterator(peers_.data() + i);
    }

    // Peer by peer, by value.
    bool operator==(const peerList& o) const {
        return std::equal(peers_.begin(), peers_.end(), o.peers_.begin(), o.peers_.end(),
                          [](const slot& a, const slot& b) { return a == b || *a == *b; });
    }
};

// A peer's key and text in the status document, digested: equal digests, the same key and
// the same text (keyed with a seed of the process's own, so no document can make two
// different texts meet).
struct peerDigest {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    auto operator<=>(const peerDigest&) const = default;
};
// A reading's peers' digests, each with its place among the reading's peers, in the order
// of the document they were read from. Found by digest through open addressing over the
// digests (hashes themselves), made once a reading: a probe or two a peer of the next
// document, none for a peer in the same place of the document as last time.
class peerDigestPlaces {
  public:
    struct entry {
        peerDigest digest;
        std::uint32_t place = 0;  // among the reading's peers
        bool operator==(const entry&) const = default;
    };

    peerDigestPlaces() = default;
    explicit peerDigestPlaces(std::vector<entry> inDocumentOrder);

    // The place of the peer with digest `d`, looked for first at `hint` in the document's
    // order; -1: none.
    std::int64_t placeOf(const peerDigest& d, std::size_t hint) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool operator==(const peerDigestPlaces& o) const { return entries_ == o.entries_; }

  private:
    std::vector<entry> entries_;
    std::vector<std::uint32_t> slots_;  // 1 + a place in entries_; 0: empty. Over half free
};

// One address this node serves (Serve), and whether Funnel makes it public.
struct servedAddress {
    std::string Address;  // "https://desk.tail9c3e.ts.net" (with ":port" when not 443)
    std::string Host;     // "desk.tail9c3e.ts.net", lowered
    std::string Path;     // "/" unless the handler serves a path of its own
    std::string Target;   // what it is served from: "http://127.0.0.1:3000", a path, a text
    bool Funnel = false;
    bool operator==(const servedAddress&) const = default;
};

// How a reading was made: the daemon's socket (its stream or its status), or the tool.
enum class tailscaleSource { tool, socket, stream };

// One reading of the Tailscale daemon (through its socket or the command-line tool).
struct statusSnapshot {
    Time FetchedAt;
    // The daemon's own word ("Running", "Stopped", "NeedsLogin", ...), or "NoBinary" when
    // the tool is missing, or "FetchError" when running it or reading its output failed.
    std::string BackendState;
    std::string Hostname;
    std::string DNSName;
    std::string IPv4;
    std::string IPv6;
    std::string Tailnet;
    std::string MagicDNS;
    std::string OS;
    bool Online = false;
    Time KeyExpiry;  // this node's key; zero when it does not expire
    std::vector<std::string> Health;
    std::string AuthURL;
    std::string Version;
    peerList Peers;
    std::string ExitNodeName;  // the peer this node uses as its exit node; empty: none
    // Key expiry dates outside 1970–9999 left out, said once: "…: this node's key, 2 peers".
    std::string DatesNote;
    // The peers' digests: the next reading takes a peer whose text has not changed from this
    // one instead of decoding it again. Empty when the fast path did not decode the reading.
    peerDigestPlaces PeerDigests;
    std::string Err;
    bool MissingCLI = false;
    tailscaleSource Source = tailscaleSource::tool;
    // Said in the screen's muted line beside the source: why the socket is not read (its
    // peer is not the daemon, the daemon denies this user), or a stream line dropped.
    std::string SourceNote;
    // What this node serves; empty: nothing (or not read: the tool's readings).
    std::vector<servedAddress> Serving;
    // Whether the daemon's serve configuration was read (by this reading, or the last one
    // read is kept): else an empty Serving says nothing of what is served.
    bool ServingRead = false;
    // Whether LAN access stays allowed through an exit node, as the stream's Prefs say;
    // none from the tool or a status read alone.
    std::optional<bool> AllowLAN;
};

}  // namespace meshdeck
