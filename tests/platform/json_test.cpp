/*
 * Exercises the JSON decoder on small records defined here: which input fills a field, which is
 * refused and with what text. json::decode parses a document and passes its root to the
 * decodeValue overload of the target type, which names the members and the fields they fill;
 * nested objects, rows and keyed members go through the same overloads. An empty result from
 * decode means success, so good input is asserted false and bad input true.
 */
#include "platform/json.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

struct Inner {
    std::string Name;
};
struct Rec {
    std::string HostName;
    bool Online = false;
    std::int64_t Count = 0;
    double Ratio = 0;
    Time Seen;
    std::vector<std::string> Tags;
    std::optional<Inner> Sub;
    json::Raw Extra;
};

// Found through the type of its argument, so it has to stay in the namespace of Inner. It returns
// true on success and otherwise leaves the reason in err.
bool decodeValue(json::Value v, Inner& r, std::string& err) {
    return json::decodeObject(v, err, {json::field("Name", r.Name)});
}
// Member names are matched without regard to case and their values go straight into r; members not
// listed here are skipped.
bool decodeValue(json::Value v, Rec& r, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("HostName", r.HostName), json::field("Online", r.Online),
         json::field("Count", r.Count), json::field("Ratio", r.Ratio), json::field("Seen", r.Seen),
         json::field("Tags", r.Tags), json::field("Sub", r.Sub), json::field("Extra", r.Extra)});
}

TEST(Json, LenientDecodingRules) {
    Rec r;
    auto err = json::decode(R"( {"hostname":"a","ONLINE":true,"count":7,"ratio":1,
        "seen":"2024-01-02T03:04:05+01:00","tags":["x","y"],"sub":{"name":"n"},
        "extra":{"k":[1,2]},"unlisted":{"deep":[1,2,3]},"HostName":"b"} )",
                            r);
    ASSERT_FALSE(err) << err->text;
    EXPECT_EQ(r.HostName, "b");  // the later member wins
    EXPECT_TRUE(r.Online);
    EXPECT_EQ(r.Count, 7);
    EXPECT_EQ(r.Ratio, 1.0);
    EXPECT_EQ(r.Seen.offset, 3600);
    EXPECT_EQ(r.Tags, (std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(r.Sub);
    EXPECT_EQ(r.Sub->Name, "n");
    ASSERT_TRUE(r.Extra.present());
    EXPECT_EQ(*r.Extra.bytes, R"({"k":[1,2]})");

    Rec nulls;
    // The record is new, so this shows that null is accepted and leaves the empty value, not that
    // it clears an older one.
    ASSERT_FALSE(json::decode(R"({"HostName":null,"Tags":null,"Sub":null,"Seen":null})", nulls));
    EXPECT_EQ(nulls.HostName, "");
    EXPECT_TRUE(nulls.Tags.empty());
    EXPECT_FALSE(nulls.Sub);
    EXPECT_TRUE(nulls.Seen.isZero());
    EXPECT_FALSE(nulls.Extra.present());
}

TEST(Json, FailuresGiveReadableTexts) {
    // 9223372036854775808 is one more than the largest signed 64-bit integer, and 1e3 is refused
    // though its value is whole, because the written form counts. A second document, stray text or
    // a byte that is not UTF-8 makes the whole input invalid.
    struct Case {
        const char* doc;
        const char* want;  // part of the error text
    } cases[] = {
        {R"({"HostName":5})", "HostName: expected string, found number"},
        {R"({"Count":1.5})", "Count: number 1.5 is not an integer"},
        {R"({"Count":9223372036854775808})", "out of range"},
        {R"({"Count":1e3})", "not an integer"},
        {R"({"Seen":12})", "Seen: expected date-time string"},
        {R"({"Seen":"yesterday"})", "RFC 3339"},
        {R"({"Tags":"x"})", "Tags: expected array"},
        {R"({"Sub":[]})", "Sub: expected object"},
        {R"({"Online":"true"})", "expected boolean"},
        {R"([])", "expected object"},
        {R"({} {})", "invalid JSON"},
        {R"({"HostName":"a"} x)", "invalid JSON"},
        {"", "invalid JSON"},
        {"{\"HostName\":\"\xff\"}", "invalid JSON"},
    };
    for (const auto& c : cases) {
        Rec r;
        auto err = json::decode(c.doc, r);
        ASSERT_TRUE(err) << c.doc;
        EXPECT_NE(err->text.find(c.want), std::string::npos) << c.doc << " -> " << err->text;
    }
}

TEST(Json, UnreadableValuesFailOnlyTheDecodeThatReadsThem) {
    // These are well-formed by the JSON grammar but cannot be represented by the decoder: 1e400,
    // for one, is beyond a double's limit of about 1.8e308, and half a surrogate pair is no
    // character.
    struct Case {
        const char* value;
        const char* want;  // the error when a listed member holds it
    } cases[] = {
        {"1e400", "number 1e400 is out of range"},
        {"-2e308", "number -2e308 is out of range"},
        {"123456789012345678901234567890", "out of range"},
        {R"("\ud800")", "unpaired surrogate"},
        {R"("a\udc00b")", "unpaired surrogate"},
        {R"("\ud800\u0041")", "unpaired surrogate"},
    };
    for (const auto& c : cases) {
        std::string value = c.value;
        // Unlisted, at the top and nested, also as a key: the document still decodes.
        Rec r;
        // For 1e400 this builds {"HostName":"a","other":1e400,"deep":{"x":[1e400]},"k":1}; a
        // string value also takes the place of the key k.
        std::string doc = R"({"HostName":"a","other":)" + value + R"(,"deep":{"x":[)" + value +
                          "]}," + (value[0] == '"' ? value + ":1" : R"("k":1)") + "}";
        auto err = json::decode(doc, r);
        ASSERT_FALSE(err) << doc << " -> " << err->text;
        EXPECT_EQ(r.HostName, "a");
        // Listed: an error naming the member, whatever the field's type.
        for (const char* member : {"HostName", "Count", "Ratio", "Tags"}) {
            std::string listed = std::string(R"({")") + member + R"(":)" +
                                 (std::string(member) == "Tags" ? "[" + value + "]" : value) + "}";
            Rec l;
            auto lerr = json::decode(listed, l);
            ASSERT_TRUE(lerr) << listed;
            // The value's own fault is reported ahead of a clash of types: 1e400 in HostName reads
            // as out of range, not as expected string.
            EXPECT_NE(lerr->text.find(c.want), std::string::npos) << listed << " -> " << lerr->text;
        }
    }
    // Paired surrogates and in-range extremes read as ever; malformed text is still refused.
    Rec ok;
    ASSERT_FALSE(json::decode(
        R"({"HostName":"\ud83d\ude00","Ratio":1e308,"Count":-9223372036854775808})", ok));
    EXPECT_EQ(ok.HostName, "\xf0\x9f\x98\x80");
    EXPECT_EQ(ok.Count, INT64_MIN);
    Rec bad;
    // Leniency towards unlisted values does not reach the structure: one text lacks its closing
    // brace, the other a comma.
    EXPECT_TRUE(json::decode(R"({"other":1e400,"HostName":"a")", bad));
    EXPECT_TRUE(json::decode(R"({"other":"\ud800" "HostName":"a"})", bad));
}

// Rows read one by one: a row that fails is left out and counted, the rows around it stay;
// only a value that is no array fails the whole.
TEST(Json, RowsAreDecodedOneByOne) {
    json::Rows<Rec> rows;
    // Eight elements: four are kept, the leap second and the null among them, and four skipped,
    // for a number as text, a bare string, a date without time and 1e400.
    auto err = json::decode(
        R"([{"HostName":"a"},{"HostName":1},{"Seen":"2024-01-02T03:04:60Z"},"x",null,)"
        R"({"Seen":"2024-01-02"},{"Count":1e400},{"HostName":"b"}])",
        rows);
    ASSERT_FALSE(err) << err->text;
    ASSERT_EQ(rows.rows.size(), 4u);
    EXPECT_EQ(rows.skipped, 4u);
    EXPECT_EQ(rows.rows[0].HostName, "a");
    EXPECT_EQ(formatRFC3339(rows.rows[1].Seen), "2024-01-02T03:04:59Z");  // a leap second
    EXPECT_EQ(rows.rows[2].HostName, "");                                  // null: an empty row
    EXPECT_EQ(rows.rows[3].HostName, "b");
    EXPECT_TRUE(json::decode(R"({"HostName":"a"})", rows).has_value());
    EXPECT_FALSE(json::decode("null", rows));
}

TEST(Json, RepeatedMembersLastOneWins) {
    Rec r;
    ASSERT_FALSE(json::decode(R"({"Sub":{"Name":"first"},"Sub":{},"Tags":["a"],"tags":["b"]})", r));
    ASSERT_TRUE(r.Sub);
    EXPECT_EQ(r.Sub->Name, "");  // nothing of the first object stays
    EXPECT_EQ(r.Tags, (std::vector<std::string>{"b"}));

    json::Members<Inner> peers;
    ASSERT_FALSE(
        json::decode(R"({"k":{"Name":"old"},"j":{"Name":"j"},"k":{"Name":"new"}})", peers));
    // A repeated key keeps its first position but takes the later value, so k stays ahead of j.
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].first, "k");
    EXPECT_EQ(peers[0].second.Name, "new");
    EXPECT_EQ(peers[1].second.Name, "j");
}

TEST(Json, DeeplyNestedInputDoesNotOverflowTheStack) {
    // Even a field kept raw is held to the depth limit, which lies somewhere between the 1001
    // levels of the accepted text below and the 100001 here.
    std::string doc =
        R"({"HostName":"a","Extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    Rec r;
    auto err = json::decode(doc, r);
    ASSERT_TRUE(err);
    EXPECT_NE(err->text.find("too deep"), std::string::npos) << err->text;
    EXPECT_TRUE(json::decode(std::string(100000, '{'), r));

    std::string fine = R"({"Extra":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
    EXPECT_FALSE(json::decode(fine, r));
    EXPECT_TRUE(r.Extra.present());
    EXPECT_FALSE(json::decode(R"({"HostName":"[[[[{{{{\"","Extra":[]})", r));
}

TEST(Json, ASharedParserServesEachDocumentWhileANestedOneGetsItsOwn) {
    // Not passed on anywhere: while it lives, the decode calls here use it. The second, shorter
    // document shows that nothing of the first is left over.
    json::sharedParser pages;
    for (const char* host : {"first-page-host", "second"}) {  // longer, then shorter
        Rec r;
        ASSERT_FALSE(json::decode(std::string(R"({"HostName":")") + host + R"("})", r));
        EXPECT_EQ(r.HostName, host);
    }
    // A document decoded while the first is still being read must not overwrite it.
    struct Seen {
        std::string inner, outer;
    } seen;
    auto err =
        json::withDocument(R"({"HostName":"outer","Tags":["a","b","c"]})",
                           [](json::Value root, void* p) {
                               auto* s = static_cast<Seen*>(p);
                               // Decoding here, before root is read, is the point: had it reused
                               // the outer document's memory, root would no longer hold "outer" or
                               // a third tag.
                               Rec nested;
                               (void)json::decode(R"({"HostName":"nested","Tags":["x"]})", nested);
                               s->inner = nested.HostName;
                               Rec outer;
                               std::string why;
                               if (decodeValue(root, outer, why))
                                   s->outer = outer.HostName + outer.Tags.at(2);
                           },
                           &seen);
    EXPECT_FALSE(err);
    EXPECT_EQ(seen.inner, "nested");
    EXPECT_EQ(seen.outer, "outerc");
}

TEST(Json, EncodesTextMapsWithSortedKeys) {
    // Names are sorted, so password comes first, and the quote inside the value is escaped.
    EXPECT_EQ(json::encodeSorted({{"username", "ops"}, {"password", "p\"w"}}),
              R"({"password":"p\"w","username":"ops"})");
}

}  // namespace
}  // namespace meshdeck
