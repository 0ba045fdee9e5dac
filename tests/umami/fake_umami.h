#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_server.h"

namespace meshdeck::testing {

// A stand-in for a self-hosted analytics server (the API under "/api", bearer tokens) or,
// made with `cloud()`, for Umami Cloud (under "/v1", only the API key in
// "x-umami-api-key"; a bearer token is refused). Each endpoint answers with a status and
// a body (statistics and metrics may vary per call) and every request is recorded as sent.
struct FakeUmami {
    struct Answer {
        int status = 200;
        std::string body;
    };
    struct Seen {
        std::string method, target, authorization, accept, contentType, body, apiKey;
    };
    struct Cloud {
        std::string key;
    };

    Answer login{
        200,
        R"({"token":"signed-in-token","user":{"id":"41e2b680-648e-4b09-bcd7-3e2b10c06264","username":"admin","role":"admin","createdAt":"2023-04-13T11:03:38.436Z","isAdmin":true}})"};
    Answer website{
        200,
        R"({"id":"02d89813-7a72-41e1-87f0-8d668f85008b","name":"Field Notes","domain":"notes.example.com","shareId":null,"resetAt":null,"userId":"41e2b680-648e-4b09-bcd7-3e2b10c06264","teamId":null,"createdAt":"2023-04-13T11:03:38.436Z","updatedAt":"2024-02-01T08:00:00.000Z","deletedAt":null})"};
    // Called with the call's index among statistics calls (0 "today", 1 "24h", 2 "7d").
    std::function<Answer(int)> stats = [](int i) {
        static const char* bodies[] = {
            R"({"pageviews":{"value":42,"prev":38},"visitors":{"value":17,"prev":15},"visits":{"value":20,"prev":19},"bounces":{"value":9,"prev":8},"totaltime":{"value":1800,"prev":1500}})",
            R"({"pageviews":{"value":120,"prev":98},"visitors":{"value":51,"prev":40},"visits":{"value":60,"prev":55},"bounces":{"value":30,"prev":28},"totaltime":{"value":5400,"prev":5000}})",
            R"({"pageviews":420,"visitors":180,"visits":210,"bounces":95,"totaltime":20100,"comparison":{"pageviews":388,"visitors":170,"visits":200,"bounces":90,"totaltime":19000}})",
        };
        return Answer{200, bodies[i % 3]};
    };
    Answer active{200, R"({"visitors":3})"};
    // The first page of the websites the caller can see, as 2.x servers and Cloud list them.
    Answer websites{
        200,
        R"({"data":[{"id":"02d89813-7a72-41e1-87f0-8d668f85008b","name":"Field Notes","domain":"notes.example.com","shareId":null,"teamId":null},{"id":"7c1e5a40-1f0b-4c55-9a43-2b7d0e6c9f21","name":"Field Guide","domain":"guide.example.com","shareId":null,"teamId":null}],"count":2,"page":1,"pageSize":100})"};
    // By the "type" parameter.
    std::map<std::string, Answer> metrics{
        {"path",
         {200,
          R"([{"x":"/","y":46},{"x":"/posts/tailnet","y":21},{"x":null,"y":4},{"x":"/about","y":3}])"}},
        {"url", {200, R"([{"x":"/","y":46}])"}},
        {"referrer",
         {200, R"([{"x":"news.ycombinator.com","y":12},{"x":"","y":7},{"x":"google.com","y":5}])"}},
    };

    // The daily series as self-hosted 2.x answers them when asked for a zone; Umami Cloud
    // (see the Cloud constructor) answers as 3.x servers without a zone, in UTC.
    Answer pageviews{
        200,
        R"({"pageviews":[{"x":"2024-03-01 00:00:00","y":311},{"x":"2024-03-02 00:00:00","y":402},{"x":"2024-03-04 00:00:00","y":388},{"x":"2024-03-07 00:00:00","y":42}],"sessions":[{"x":"2024-03-01 00:00:00","y":80},{"x":"2024-03-02 00:00:00","y":97},{"x":"2024-03-04 00:00:00","y":91},{"x":"2024-03-07 00:00:00","y":17}]})"};

    // When set, the website answer by the call's index instead of `website`.
    std::function<Answer(int)> websiteByCall;
    // When set, a website's statistics by its id and the call's index instead of `stats`.
    std::function<Answer(const std::string&, int)> statsBySite;
    // When set, the websites listing by its "page" parameter instead of `websites`.
    std::function<Answer(int)> websitesByPage;
    // Called as each request arrives (a test's clock reads its time).
    std::function<void(const httplib::Request&)> onRequest;

    std::mutex mu;
    std::vector<Seen> seen;
    int statsCalls = 0;
    int websiteCalls = 0;
    std::string cloudKey;  // set for Umami Cloud
    FakeServer server;

    FakeUmami() : FakeUmami("/api") {}
    explicit FakeUmami(Cloud cloud) : FakeUmami("/v1") {
        cloudKey = cloud.key;
        pageviews.body =
            R"({"pageviews":[{"x":"2024-03-01T00:00:00Z","y":"311"},{"x":"2024-03-06T00:00:00Z","y":"512"}],"sessions":[{"x":"2024-03-01T00:00:00Z","y":"80"},{"x":"2024-03-06T00:00:00Z","y":"102"}]})";
    }

    explicit FakeUmami(const std::string& root) {
        auto& r = server.routes();
        r.Post(root + "/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
            send(res, record(req, [&] { return login; }));
        });
        // Umami Cloud's gate: the key it issued, in its own header, and nothing else.
        server.routes().set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                if (cloudKey.empty()) return httplib::Server::HandlerResponse::Unhandled;
                if (req.get_header_value("x-umami-api-key") == cloudKey &&
                    !req.has_header("Authorization"))
                    return httplib::Server::HandlerResponse::Unhandled;
                send(res, record(req, [] { return Answer{401, R"({"error":"Unauthorized"})"}; }));
                return httplib::Server::HandlerResponse::Handled;
            });
        r.Get(root + "/websites", [this](const httplib::Request& req, httplib::Response& res) {
            send(res, record(req, [&] {
                     const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
                     return websitesByPage ? websitesByPage(page) : websites;
                 }));
        });
        r.Get(root + R"(/websites/(.+)/stats)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  send(res, record(req, [&] {
                           const int call = statsCalls++;
                           return statsBySite ? statsBySite(req.matches[1], call) : stats(call);
                       }));
              });
        r.Get(root + R"(/websites/(.+)/active)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  send(res, record(req, [&] { return active; }));
              });
        r.Get(root + R"(/websites/(.+)/pageviews)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  send(res, record(req, [&] { return pageviews; }));
              });
        r.Get(root + R"(/websites/(.+)/metrics)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  send(res, record(req, [&] { return metrics[req.get_param_value("type")]; }));
              });
        r.Get(root + R"(/websites/(.+))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  send(res, record(req, [&] {
                           int call = websiteCalls++;
                           return websiteByCall ? websiteByCall(call) : website;
                       }));
              });
        server.start();
    }

    template <class F>
    Answer record(const httplib::Request& req, F answer) {
        std::lock_guard lock(mu);
        if (onRequest) onRequest(req);
        seen.push_back({req.method, req.target, req.get_header_value("Authorization"),
                        req.get_header_value("Accept"), req.get_header_value("Content-Type"),
                        req.body, req.get_header_value("x-umami-api-key")});
        return answer();
    }
    static void send(httplib::Response& res, const Answer& a) {
        res.status = a.status;
        res.set_content(a.body, "application/json");
    }
    // "METHOD target" of every request, in order; the query left out when `withQuery` is false.
    std::vector<std::string> requests(bool withQuery = false) {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (const auto& s : seen) {
            std::string t = withQuery ? s.target : s.target.substr(0, s.target.find('?'));
            out.push_back(s.method + " " + t);
        }
        return out;
    }
    std::string url() const { return server.url(); }
};

}  // namespace meshdeck::testing
