/*
 * Runs a local HTTP server that plays the Cloudflare API and its status page for tests, and builds
 * the JSON bodies it serves. The constructor registers the routes and starts the server. Each
 * handler first records the request, then sends whatever its answer member holds at that moment,
 * so a test can change answers between fetches. Afterwards the test reads back the paths,
 * credentials and connection count to check what was asked. The free functions at the end build
 * zone listings to put into those answers.
 */
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/fake_server.h"

namespace meshdeck::testing {

// A stand-in for the Cloudflare API (under /client/v4) and the status page, answering
// each path with a configurable status and body and recording every request.
struct FakeCloudflare {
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

    Answer user{
        200,
        R"({"success":true,"errors":[],"messages":[],"result":{"id":"7c5dae5552338874e5053f2534d2767a","email":"ops@example.com","username":"ops","first_name":null,"last_name":null,"telephone":null,"country":null,"zipcode":null,"two_factor_authentication_enabled":true,"two_factor_authentication_locked":false,"has_pro_zones":false,"has_business_zones":false,"has_enterprise_zones":false,"organizations":[],"suspended":false,"betas":[]}})"};
    Answer accounts{
        200,
        R"({"success":true,"errors":[],"messages":[],"result":[{"id":"01a7362d577a6c3019a474fd6f485823","name":"Ops Account","type":"standard","settings":{"enforce_twofactor":false,"api_access_enabled":null,"access_approval_expiry":null,"use_account_custom_ns_by_default":false,"default_nameservers":"cloudflare.standard","abuse_contact_email":null},"legacy_flags":{"enterprise_zone_quota":{"maximum":0,"current":0,"available":0}},"created_on":"2021-03-02T17:20:01.123456Z"}],"result_info":{"page":1,"per_page":50,"total_pages":1,"count":1,"total_count":1}})"};
    // Empty by default: fill in at least one page before anything requests the zones, since the
    // handler falls back on the last entry.
    std::vector<Answer> zonePages;  // page n is zonePages[n-1]
    Answer verify{
        200,
        R"({"result":{"id":"ed17574386854bf78a67040be0a770b0","status":"active"},"success":true,"errors":[],"messages":[{"code":10000,"message":"This API Token is valid and active","type":null}]})"};
    Answer workers{
        200,
        R"({"success":true,"errors":[],"messages":[],"result":[{"id":"edge-router","etag":"a1b2","handlers":["fetch"],"modified_on":"2024-09-01T10:00:00Z","created_on":"2023-01-01T10:00:00Z","usage_model":"standard","compatibility_date":"2024-08-01"},{"id":"img-resize","handlers":["fetch"]}]})"};
    // This and the certificates default to a successful empty list, so a test that sets neither
    // reads no expiries from them.
    Answer registrar{200, R"({"success":true,"errors":[],"messages":[],"result":[]})"};
    Answer certificates{200, R"({"success":true,"errors":[],"messages":[],"result":[]})"};
    Answer status{
        200,
        R"({"page":{"id":"yh6f0r4529hb","name":"Cloudflare","url":"https://www.cloudflarestatus.com","time_zone":"Etc/UTC","updated_at":"2024-11-02T09:00:00.000Z"},"status":{"indicator":"minor","description":"Minor Service Outage"}})"};

    // Guards seen only. Handlers read the answers without it, so change those between fetches, not
    // during one.
    std::mutex mu;
    std::vector<Seen> seen;
    // Declared last so that it is destroyed first, while the members its handlers use through this
    // still exist.
    FakeServer server;

    FakeCloudflare() {
        // Captures a pointer to the member rather than its value, so the answer is looked up at
        // each request and a later change to it takes effect without new routes.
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
        // The pattern takes any account id, and matching ignores the query, so ?per_page=50 still
        // lands here.
        r.Get(R"(/client/v4/accounts/[^/]+/workers/scripts)", answer(&FakeCloudflare::workers));
        r.Get(R"(/client/v4/accounts/[^/]+/registrar/domains)", answer(&FakeCloudflare::registrar));
        r.Get(R"(/client/v4/zones/[^/]+/ssl/certificate_packs)", answer(&FakeCloudflare::certificates));
        r.Get("/api/v2/status.json", answer(&FakeCloudflare::status));
        r.Get("/client/v4/zones", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // A request without a page parameter counts as page 1.
            std::size_t page = req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
            // Past the end, the last page repeats: with one entry, page=7 tests 6 < 1 and gets
            // that entry. One answer can thus stand for a 200-page account, with the same zone ids
            // on each page.
            send(res, page - 1 < zonePages.size() ? zonePages[page - 1] : zonePages.back());
        });
        // Comes after the routes, so no request can arrive before its handler is registered.
        server.start();
    }

    static void send(httplib::Response& res, const Answer& a) {
        res.status = a.status;
        // An empty value sends no header at all, which lets a test tell a 429 with a wait from one
        // without.
        if (!a.retryAfter.empty()) res.set_header("Retry-After", a.retryAfter);
        res.set_content(a.body, "application/json");
    }
    // The request target as sent: the query's order is part of what is checked.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mu);
        seen.push_back({req.target, req.get_header_value("Authorization"), req.remote_port});
    }
    // The connections the requests came on.
    std::size_t connections() {
        std::lock_guard lock(mu);
        std::set<int> ports;
        for (const auto& s : seen) ports.insert(s.port);
        return ports.size();
    }
    // Returns a copy in the order recorded, which the caller can compare without holding the lock.
    std::vector<std::string> paths() {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (const auto& s : seen) out.push_back(s.path);
        return out;
    }
    std::string api() const { return server.url("/client/v4"); }
    std::string statusBase() const { return server.url(); }
};

// An envelope around a result, as the API writes it.
inline std::string cfEnvelope(const std::string& result, int totalPages = 1, bool success = true) {
    return R"({"result":)" + result + R"(,"result_info":{"page":1,"per_page":50,"total_pages":)" +
           std::to_string(totalPages) + R"(,"count":1,"total_count":1},"success":)" +
           (success ? "true" : "false") + R"(,"errors":[],"messages":[]})";
}

// One zone object with the members the real API sends.
inline std::string cfZoneJSON(const std::string& id, const std::string& name) {
    return R"({"id":")" + id + R"(","name":")" + name +
           R"(","status":"active","paused":false,"type":"full","development_mode":0,"name_servers":["ada.ns.cloudflare.com","bob.ns.cloudflare.com"],"original_name_servers":null,"original_registrar":null,"original_dnshost":null,"modified_on":"2024-10-30T09:12:44.581321Z","created_on":"2021-03-02T17:22:05.198522Z","activated_on":"2021-03-02T17:40:11.043218Z","meta":{"step":2,"custom_certificate_quota":0,"page_rule_quota":3,"phishing_detected":false},"owner":{"id":null,"type":"user","email":null},"account":{"id":"01a7362d577a6c3019a474fd6f485823","name":"Ops Account"},"permissions":["#dns_records:edit","#zone:read"],"plan":{"id":"0feeeeeeeeeeeeeeeeeeeeeeeeeeeeee","name":"Free Website","price":0,"currency":"USD","frequency":"","is_subscribed":false,"can_subscribe":false,"legacy_id":"free","legacy_discount":false,"externally_managed":false}})";
}

// Pages count from 1, and numbering runs on across them: page 2 of 3 per page holds zone3 to
// zone5, so different pages never share an id. A perPage of 0 gives an empty list.
inline std::string cfZonePage(int page, int perPage, int totalPages) {
    std::string zones = "[";
    for (int i = 0; i < perPage; ++i) {
        if (i) zones += ",";
        std::string n = std::to_string((page - 1) * perPage + i);
        zones += cfZoneJSON("zone" + n, "site-" + n + ".example.com");
    }
    return cfEnvelope(zones + "]", totalPages);
}

}  // namespace meshdeck::testing
