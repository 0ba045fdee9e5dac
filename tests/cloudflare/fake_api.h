/*
 * Runs a local HTTP server that answers as the Cloudflare API and its status page would, and
 * builds the JSON bodies for it. The constructor sets up the routes and starts the server; each
 * handler first records the request and then sends whatever answer the test has stored for that
 * path. Tests change those answers, call the client with api() or statusBase(), and read back what
 * was asked. The functions after the fake write envelopes, zones and pages, and CFTunnelEstate
 * fills a fake with one consistent set of accounts, zones, tunnels and DNS records.
 */
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/fake_server.h"

namespace meshdeck::testing {

// A stand-in for the Cloudflare API (under /client/v4) and the status page, answering
// each path with a configurable status and body and recording every request.
struct FakeCloudflare {
    // An aggregate, so a test can write {200, body} and leave the header out, or assign just the
    // body and keep the status.
    struct Answer {
        int status = 200;
        std::string body;
        std::string retryAfter;  // the header, when set
    };
    struct Seen {
        std::string path;  // the raw target, query included
        std::string authorization;
        int port = 0;  // the client's: one per connection
    };

    // The single answers start as successful documents, so a test replaces only the one it is
    // about.
    Answer user{
        200,
        R"({"success":true,"errors":[],"messages":[],"result":{"id":"7c5dae5552338874e5053f2534d2767a","email":"ops@example.com","username":"ops","first_name":null,"last_name":null,"telephone":null,"country":null,"zipcode":null,"two_factor_authentication_enabled":true,"two_factor_authentication_locked":false,"has_pro_zones":false,"has_business_zones":false,"has_enterprise_zones":false,"organizations":[],"suspended":false,"betas":[]}})"};
    Answer accounts{
        200,
        R"({"success":true,"errors":[],"messages":[],"result":[{"id":"01a7362d577a6c3019a474fd6f485823","name":"Ops Account","type":"standard","settings":{"enforce_twofactor":false,"api_access_enabled":null,"access_approval_expiry":null,"use_account_custom_ns_by_default":false,"default_nameservers":"cloudflare.standard","abuse_contact_email":null},"legacy_flags":{"enterprise_zone_quota":{"maximum":0,"current":0,"available":0}},"created_on":"2021-03-02T17:20:01.123456Z"}],"result_info":{"page":1,"per_page":50,"total_pages":1,"count":1,"total_count":1}})"};
    // Must hold at least one answer before zones are asked for, since the route falls back to the
    // last element. It has no default, unlike the other answers.
    std::vector<Answer> zonePages;  // page n is zonePages[n-1]
    Answer verify{
        200,
        R"({"result":{"id":"ed17574386854bf78a67040be0a770b0","status":"active"},"success":true,"errors":[],"messages":[{"code":10000,"message":"This API Token is valid and active","type":null}]})"};
    Answer workers{
        200,
        R"({"success":true,"errors":[],"messages":[],"result":[{"id":"edge-router","etag":"a1b2","handlers":["fetch"],"modified_on":"2024-09-01T10:00:00Z","created_on":"2023-01-01T10:00:00Z","usage_model":"standard","compatibility_date":"2024-08-01"},{"id":"img-resize","handlers":["fetch"]}]})"};
    // The registrar and certificate answers do not depend on the account or zone in the path:
    // every id gets the same one.
    Answer registrar{200, R"({"success":true,"errors":[],"messages":[],"result":[]})"};
    Answer certificates{200, R"({"success":true,"errors":[],"messages":[],"result":[]})"};
    Answer status{
        200,
        R"({"page":{"id":"yh6f0r4529hb","name":"Cloudflare","url":"https://www.cloudflarestatus.com","time_zone":"Etc/UTC","updated_at":"2024-11-02T09:00:00.000Z"},"status":{"indicator":"minor","description":"Minor Service Outage"}})"};

    // Tunnels, by account id (the listing's pages; the last repeats), and by tunnel id
    // their connections and configurations; DNS records by zone id (the tunnel records'
    // query) and by hostname (a `name=` lookup). What is not given answers as the API does
    // for an account or zone without any: an empty list.
    std::map<std::string, std::vector<Answer>> tunnels;
    std::map<std::string, Answer> connectors, configurations, tunnelRecords, namedRecords;

    // Guards the list of requests, which the handlers append to while the server runs. The answers
    // are outside this lock, so change them only while no request is under way.
    std::mutex mu;
    std::vector<Seen> seen;
    // Declared last and therefore destroyed first, while the answers, the list and the mutex its
    // handlers use still exist.
    FakeServer server;

    // The handlers hold this object's address, so it has to stay where it was built; the mutex
    // already rules out copying and moving it.
    FakeCloudflare() {
        // Takes a pointer to the member, not the answer itself, so the handler reads the member at
        // each request and a body changed after construction takes effect on the next one.
        auto answer = [this](Answer FakeCloudflare::*which) {
            return [this, which](const httplib::Request& req, httplib::Response& res) {
                record(req);
                send(res, this->*which);
            };
        };
        auto& r = server.routes();
        r.Get("/client/v4/user", answer(&FakeCloudflare::user));
        r.Get("/client/v4/accounts", answer(&FakeCloudflare::accounts));
        r.Get("/client/v4/user/tokens/verify", answer(&FakeCloudflare::verify));
        r.Get(R"(/client/v4/accounts/[^/]+/workers/scripts)", answer(&FakeCloudflare::workers));
        r.Get(R"(/client/v4/accounts/[^/]+/registrar/domains)", answer(&FakeCloudflare::registrar));
        r.Get(R"(/client/v4/zones/[^/]+/ssl/certificate_packs)", answer(&FakeCloudflare::certificates));
        r.Get("/api/v2/status.json", answer(&FakeCloudflare::status));
        // The captured part of the path is the account id, the key into the tunnels. The pattern
        // has to match the whole path, so a tunnel's connections and configurations go to their
        // own routes below.
        r.Get(R"(/client/v4/accounts/([^/]+)/cfd_tunnel)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  record(req);
                  auto pages = tunnels.find(req.matches[1]);
                  // An account not in the map, or one given an empty list of pages, gets an empty
                  // listing, so the subtraction below never meets a size of zero.
                  if (pages == tunnels.end() || pages->second.empty()) return send(res, empty());
                  std::size_t page =
                      req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
                  // Pages count from 1. With two pages stored, a request for page 5 takes min(5,
                  // 2) - 1 = 1, the second one; a request for page 0 would fall outside the range.
                  send(res, pages->second[std::min(page, pages->second.size()) - 1]);
              });
        // Serves a map keyed by the id captured from the path. The answer for an unknown id is
        // copied into the handler, while the map is read afresh at each request.
        auto byID = [this](std::map<std::string, Answer> FakeCloudflare::*which, Answer none) {
            return [this, which, none](const httplib::Request& req, httplib::Response& res) {
                record(req);
                auto& answers = this->*which;
                auto a = answers.find(req.matches[1]);
                send(res, a == answers.end() ? none : a->second);
            };
        };
        r.Get(R"(/client/v4/accounts/[^/]+/cfd_tunnel/([^/]+)/connections)",
              byID(&FakeCloudflare::connectors, empty()));
        // A tunnel never configured from the dashboard has no configuration.
        r.Get(R"(/client/v4/accounts/[^/]+/cfd_tunnel/([^/]+)/configurations)",
              byID(&FakeCloudflare::configurations,
                   {200, R"({"success":true,"errors":[],"messages":[],"result":{"config":null,"source":"cloudflare","version":0}})"}));
        // One path serves two kinds of question. With a name parameter the hostname is the key and
        // the zone in the path plays no part; without one the zone id is the key. The other query
        // parameters are recorded but do not filter anything.
        r.Get(R"(/client/v4/zones/([^/]+)/dns_records)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  record(req);
                  const bool named = req.has_param("name");
                  auto& answers = named ? namedRecords : tunnelRecords;
                  auto a = answers.find(named ? req.get_param_value("name") : req.matches[1].str());
                  send(res, a == answers.end() ? empty() : a->second);
              });
        r.Get("/client/v4/zones", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::size_t page = req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
            // Page n is element n - 1, and any page past the end gets the last element again. One
            // stored page can so stand for a listing of hundreds, as long as its total_pages says
            // so.
            send(res, page - 1 < zonePages.size() ? zonePages[page - 1] : zonePages.back());
        });
        // Started only after every route is in place, so no request can arrive at a half-built
        // server.
        server.start();
    }

    // The total of one page tells a client that pages through the listing that there is nothing
    // more to fetch.
    static Answer empty() {
        return {200, R"({"success":true,"errors":[],"messages":[],"result":[],"result_info":{"page":1,"per_page":50,"total_pages":1,"count":0,"total_count":0}})"};
    }
    static void send(httplib::Response& res, const Answer& a) {
        res.status = a.status;
        // No header is sent for an empty value, so a test can tell an absent Retry-After from one
        // that is present.
        if (!a.retryAfter.empty()) res.set_header("Retry-After", a.retryAfter);
        res.set_content(a.body, "application/json");
    }
    // The request target as sent: the query's order is part of what is checked.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mu);
        // The port belongs to the client's end of the connection, so requests sent over one
        // kept-alive connection carry the same number.
        seen.push_back({req.target, req.get_header_value("Authorization"), req.remote_port});
    }
    // The connections the requests came on.
    std::size_t connections() {
        std::lock_guard lock(mu);
        std::set<int> ports;
        // The set drops repeated ports: three requests over one connection count as 1, three over
        // separate connections with their own ports as 3.
        for (const auto& s : seen) ports.insert(s.port);
        return ports.size();
    }
    std::vector<std::string> paths() {
        // Copies the paths under the lock, so the caller can compare them at leisure while the
        // server goes on recording.
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (const auto& s : seen) out.push_back(s.path);
        return out;
    }
    // Without a slash at the end, because the client's paths begin with one, as "/user" does.
    std::string api() const { return server.url("/client/v4"); }
    std::string statusBase() const { return server.url(); }
};

// An envelope around a result, as the API writes it.
inline std::string cfEnvelope(const std::string& result, int totalPages = 1, bool success = true) {
    // The result goes in as it stands and must already be JSON: a plain string needs its own
    // quotes. Only total_pages and success vary; count and total_count stay 1 however many items
    // the result has, and errors stays empty even when success is false.
    return R"({"result":)" + result + R"(,"result_info":{"page":1,"per_page":50,"total_pages":)" +
           std::to_string(totalPages) + R"(,"count":1,"total_count":1},"success":)" +
           (success ? "true" : "false") + R"(,"errors":[],"messages":[]})";
}

// One zone object with the members the real API sends.
inline std::string cfZoneJSON(const std::string& id, const std::string& name) {
    // The id and name are inserted without escaping, so they must not hold quotes or backslashes.
    // Every zone made here is active, not paused and on the free plan.
    return R"({"id":")" + id + R"(","name":")" + name +
           R"(","status":"active","paused":false,"type":"full","development_mode":0,"name_servers":["ada.ns.cloudflare.com","bob.ns.cloudflare.com"],"original_name_servers":null,"original_registrar":null,"original_dnshost":null,"modified_on":"2024-10-30T09:12:44.581321Z","created_on":"2021-03-02T17:22:05.198522Z","activated_on":"2021-03-02T17:40:11.043218Z","meta":{"step":2,"custom_certificate_quota":0,"page_rule_quota":3,"phishing_detected":false},"owner":{"id":null,"type":"user","email":null},"account":{"id":"01a7362d577a6c3019a474fd6f485823","name":"Ops Account"},"permissions":["#dns_records:edit","#zone:read"],"plan":{"id":"0feeeeeeeeeeeeeeeeeeeeeeeeeeeeee","name":"Free Website","price":0,"currency":"USD","frequency":"","is_subscribed":false,"can_subscribe":false,"legacy_id":"free","legacy_discount":false,"externally_managed":false}})";
}

inline std::string cfZonePage(int page, int perPage, int totalPages) {
    std::string zones = "[";
    for (int i = 0; i < perPage; ++i) {
        if (i) zones += ",";
        // Numbers run on across pages of equal size: page 2 of 50 starts at zone50. The size of
        // this very page is used, so a shorter last page repeats numbers: page 3 with 7 zones
        // starts at (3 - 1) * 7 = 14, which a first page of 50 already has.
        std::string n = std::to_string((page - 1) * perPage + i);
        zones += cfZoneJSON("zone" + n, "site-" + n + ".example.com");
    }
    return cfEnvelope(zones + "]", totalPages);
}

// The refusal a token without the permission gets.
inline const FakeCloudflare::Answer kCFForbidden{
    403,
    R"({"success":false,"errors":[{"code":10000,"message":"Authentication error"}],"messages":[],"result":null})"};

// Field Co's tunnels, as the API's documented bodies have them: "office" healthy and
// remotely managed, with one connector of two connections, one of them pending reconnect;
// "nas" degraded and locally managed; "backup" down, remotely managed without a
// configuration yet; "old" inactive; "gone" deleted. A second account, "Lab", refuses the
// token. Zones example.org (its tunnel records: shop's, and one whose content only looks
// like a tunnel's) and example.net.
struct CFTunnelEstate {
    // The literal bodies below repeat several of these ids in their text, among them the
    // account_tag and the DNS record's content, so an id changed here has to be changed there too.
    static constexpr const char* kFieldCo = "699d98642c564d2e855e9661899b7252";
    static constexpr const char* kLab = "0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e";
    static constexpr const char* kOffice = "f70ff985-a4ef-4643-bbbc-4a0ed4fc8415";
    static constexpr const char* kNas = "5d2f0ab6-1c3e-4f7a-9b8d-2e6c4a1f0b93";
    static constexpr const char* kBackup = "a9e13c7d-52b4-4e0f-8c6a-3d1f7b2e9c40";
    static constexpr const char* kOld = "0c8b5e2a-7f3d-41a6-b9e2-6d4c8a1f3e75";

    static std::string tunnel(const std::string& id, const std::string& name,
                              const std::string& status, const std::string& configSrc,
                              const std::string& deletedAt = "null") {
        // deletedAt is put in as raw JSON, so a date must bring its own quotes, while the other
        // arguments get theirs here. Two members are derived: conns_inactive_at has a date only
        // for the status "down", and remote_config is true only when configSrc is "cloudflare".
        return R"({"id":")" + id + R"(","account_tag":"699d98642c564d2e855e9661899b7252","connections":[],"conns_active_at":"2025-10-02T08:14:03Z","conns_inactive_at":)" +
               (status == "down" ? R"("2025-10-03T12:05:00Z")" : "null") +
               R"(,"created_at":"2025-01-25T18:22:34.317854Z","deleted_at":)" + deletedAt +
               R"(,"metadata":{},"name":")" + name + R"(","remote_config":)" +
               (configSrc == "cloudflare" ? "true" : "false") + R"(,"config_src":")" + configSrc +
               R"(","status":")" + status + R"(","tun_type":"cfd_tunnel"})";
    }

    // Replaces the accounts and the zone pages and sets entries in the maps. The other answers,
    // such as the workers and the status page, keep what they had.
    static void install(FakeCloudflare& fake) {
        fake.accounts = {200, cfEnvelope(R"([{"id":")" + std::string(kFieldCo) +
                                         R"(","name":"Field Co","type":"standard"},{"id":")" +
                                         kLab + R"(","name":"Lab","type":"standard"}])")};
        fake.zonePages = {{200, cfEnvelope("[" + cfZoneJSON("023e105f4ecef8ad9ca31a8372d0c353", "example.org") + "," +
                                           cfZoneJSON("353c0d2738a13ac9da8fece4f501e320", "example.net") + "]")}};
        // "gone" has the same status and source as "backup"; the deletion date is what marks it as
        // no longer there. A reader that went by status alone would report two tunnels down.
        fake.tunnels[kFieldCo] = {{200, cfEnvelope("[" + tunnel(kOffice, "office", "healthy", "cloudflare") + "," +
                                                   tunnel(kNas, "nas", "degraded", "local") + "," +
                                                   tunnel(kBackup, "backup", "down", "cloudflare") + "," +
                                                   tunnel(kOld, "old", "inactive", "cloudflare") + "," +
                                                   tunnel("3e9b2c4d-8a1f-4b6e-a7d2-5c0f9e8b1a36", "gone", "down", "cloudflare",
                                                          R"("2025-09-10T23:00:00Z")") +
                                                   "]")}};
        // Being the last page stored, the refusal answers every page asked for, so one account
        // fails while the other can still be read.
        fake.tunnels[kLab] = {kCFForbidden};
        // One connector holds both connections: fra08 is steady and ams01 waits to reconnect, so
        // the tunnel is listed as healthy while one of its two connections is not settled.
        fake.connectors[kOffice] = {200, cfEnvelope(R"([{"id":"1bedc50d-42b3-473c-b108-ff3d10c0d925","arch":"linux_amd64","config_version":7,"features":["ha-origin","serialized_headers"],"run_at":"2025-10-02T08:13:58Z","version":"2025.10.1","conns":[{"client_id":"1bedc50d-42b3-473c-b108-ff3d10c0d925","client_version":"2025.10.1","colo_name":"fra08","id":"1bedc50d-42b3-473c-b108-ff3d10c0d925","is_pending_reconnect":false,"opened_at":"2025-10-02T08:14:03.317854Z","origin_ip":"198.51.100.7","uuid":"1bedc50d-42b3-473c-b108-ff3d10c0d925"},{"client_id":"1bedc50d-42b3-473c-b108-ff3d10c0d925","client_version":"2025.10.1","colo_name":"ams01","id":"7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d","is_pending_reconnect":true,"opened_at":"2025-10-02T08:14:04.1Z","origin_ip":"198.51.100.7","uuid":"7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d"}]}])")};
        // No configuration is stored for "nas", so that route answers with its default, a null
        // config. Its ingress rules are not to be had from the API.
        fake.connectors[kNas] = {200, cfEnvelope(R"([{"id":"c4d3e2f1-a0b9-4c8d-8e7f-6a5b4c3d2e1f","arch":"linux_arm64","config_version":0,"features":[],"run_at":"2025-09-30T21:00:00Z","version":"2024.6.0","conns":[{"client_id":"c4d3e2f1-a0b9-4c8d-8e7f-6a5b4c3d2e1f","client_version":"2024.6.0","colo_name":"lhr01","id":"e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b","is_pending_reconnect":false,"opened_at":"2025-09-30T21:00:02Z","origin_ip":"203.0.113.44","uuid":"e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b"}]}])")};
        // States the empty list outright. "old" has no entry and gets an equally empty list from
        // the route's default.
        fake.connectors[kBackup] = {200, cfEnvelope("[]")};
        // The five rules differ in kind: plain HTTP, HTTPS with a path, SSH, a wildcard host on a
        // Unix socket, and a last one without a hostname that takes the rest. "Wiki" has a capital
        // here but its DNS answer is stored under "wiki.example.org", so a lookup finds it only
        // with the name in lower case.
        fake.configurations[kOffice] = {200, cfEnvelope(R"({"account_id":"699d98642c564d2e855e9661899b7252","config":{"ingress":[{"hostname":"shop.example.org","service":"http://localhost:8001","originRequest":{"noTLSVerify":false}},{"hostname":"Wiki.example.org","path":"^/docs","service":"https://10.0.0.5:8443"},{"hostname":"ssh.example.org","service":"ssh://localhost:22"},{"hostname":"*.example.net","service":"unix:/run/app.sock"},{"service":"http_status:404"}],"originRequest":{"connectTimeout":10},"warp-routing":{"enabled":false}},"created_at":"2025-10-01T10:00:00Z","source":"cloudflare","tunnel_id":"f70ff985-a4ef-4643-bbbc-4a0ed4fc8415","version":7})")};
        // The source is the dashboard's but config is null and the version 0, so a reader must
        // cope with a remotely managed tunnel that has no rules.
        fake.configurations[kBackup] = {200, cfEnvelope(R"({"account_id":"699d98642c564d2e855e9661899b7252","config":null,"created_at":"2025-10-01T10:00:00Z","source":"cloudflare","tunnel_id":"a9e13c7d-52b4-4e0f-8c6a-3d1f7b2e9c40","version":0})")};
        // Used twice below, so the listing by zone and the lookup by name give the same record.
        // The content is the id of "office" followed by .cfargotunnel.com, which is what ties the
        // hostname to the tunnel.
        const std::string shop = R"({"id":"372e67954025e0ba6aaa6d586b9e0b59","zone_id":"023e105f4ecef8ad9ca31a8372d0c353","zone_name":"example.org","name":"shop.example.org","type":"CNAME","content":"f70ff985-a4ef-4643-bbbc-4a0ed4fc8415.cfargotunnel.com","proxiable":true,"proxied":true,"ttl":1,"settings":{"flatten_cname":false},"meta":{},"comment":null,"tags":[],"created_on":"2025-10-01T10:00:00Z","modified_on":"2025-10-01T10:00:00Z"})";
        // The second record has the same ending, but what stands before it is no tunnel id, so
        // matching on the ending alone would accept it. The zone example.net has no entry and
        // answers with an empty list.
        fake.tunnelRecords["023e105f4ecef8ad9ca31a8372d0c353"] = {200, cfEnvelope("[" + shop + R"(,{"id":"5b1f0e9c8d7a6b5c4d3e2f1a0b9c8d7e","zone_id":"023e105f4ecef8ad9ca31a8372d0c353","name":"odd.example.org","type":"CNAME","content":"not-a-tunnel.cfargotunnel.com","proxied":false,"ttl":300}])")};
        fake.namedRecords["shop.example.org"] = {200, cfEnvelope("[" + shop + "]")};
        // The tunnel has a rule for this hostname, but its DNS record is an A record with an
        // address, so it does not point to the tunnel. ssh.example.org has a rule too and no
        // record at all.
        fake.namedRecords["wiki.example.org"] = {200, cfEnvelope(R"([{"id":"9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d","zone_id":"023e105f4ecef8ad9ca31a8372d0c353","name":"wiki.example.org","type":"A","content":"192.0.2.10","proxied":true,"ttl":1}])")};
    }
};

// One page of an account's tunnels "t<n>", remotely managed, every fourth one down.
inline std::string cfTunnelPage(int page, int perPage, int totalPages) {
    std::string list = "[";
    // Page 2 of 50 covers 50 to 99. The ids stay distinct across pages as long as every page is
    // built with the same size.
    for (int i = (page - 1) * perPage; i < page * perPage; ++i) {
        char id[40];
        // The fixed part has 24 characters and the padded number 12, so the id takes 36 and the
        // closing zero fits easily in 40. Tunnel 7 ends in 000000000007.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        // The list starts as "[", so a length above 1 means a tunnel is already there and a comma
        // is due. Numbers divisible by 4 are down: a first page of 50 has 13 of them, 0 to 48, and
        // the second has 12, 52 to 96.
        list += (list.size() > 1 ? "," : "") +
                CFTunnelEstate::tunnel(id, "t" + std::to_string(i), i % 4 ? "healthy" : "down",
                                       "cloudflare");
    }
    return cfEnvelope(list + "]", totalPages);
}

}  // namespace meshdeck::testing
