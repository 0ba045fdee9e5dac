/*
 * Builds small views through a Frame with fake text measurement and checks the accessible tree
 * taken from them. describe() flattens a tree into one string, so that a whole view is compared at
 * once, and card() and ListFixture supply the same card and list to both tests. The first test
 * looks at single builds; the second builds the same Frame again after a badge change and a key
 * press and finds nodes by identity. Order matters there: the tree is taken again after the second
 * build, because indices belong to one tree while ids carry over.
 */
#include "ui/accessibility.h"

#include <gtest/gtest.h>

#include "support/fake_text.h"

namespace meshdeck::ui {
namespace {

using testing::FakeTextMeasure;

// The tree as a reader would walk it, one line per node, children indented.
std::string describe(const AccessibleTree& t) {
    std::string out;
    // The lambda takes itself as a parameter, since it cannot name itself while being defined. The
    // explicit void return type is needed for the recursive call to compile.
    auto walk = [&](auto& self, int i, int depth) -> void {
        const AccessibleNode& n = t.nodes[static_cast<std::size_t>(i)];
        // Indexed by the numeric value of the role, so the order here must match the order of the
        // Role enum. The views described below yield just these four roles.
        static const char* kRoles[] = {"button", "label", "list", "item"};
        out += std::string(depth * 2, ' ') + kRoles[static_cast<int>(n.role)] + ": " + n.name;
        if (n.role == Role::List) out += " (" + std::to_string(n.rowCount) + " rows)";
        if (n.role == Role::ListItem) out += " #" + std::to_string(n.row);
        out += "\n";
        for (int c : n.children) self(self, c, depth + 1);
    };
    for (int i : t.top) walk(walk, i, 0);
    return out;
}

// A card as the overview draws one: a pressable box whose texts make its name.
void card(Ctx& c, const char* title, const char* badge, const char* summary) {
    // The title keys the column that follows. It stays the same when the badge changes, which lets
    // the second test look the card up by its old id.
    c.key(title);
    // The result is dropped on purpose: nothing else here marks the column as pressable, yet the
    // expected tree reports it as a button.
    c.clicked(c.column({.padding = 8}, [&] {
        c.row({.gap = 6}, [&] {
            c.box({.width = 10, .height = 10});  // the tone's dot: nothing to read
            c.text(title, {.bold = true});
            c.badge(badge, Color::hex(0x1D4ED8), Color::hex(0xFFFFFF));
        });
        c.text(summary);
        // An empty text must add nothing to the name: the expected names end at the summary, with
        // no trailing comma.
        c.text("");
    }));
}

struct ListFixture {
    ListState state;
    int rows = 0;
    void view(Ctx& c) {
        c.text("Peers");
        c.list(
            state, rows,
            [](Ctx& c, int i) {
                c.row({}, [&] {
                    c.text("host-" + std::to_string(i));
                    c.richText({{"100.64.0." + std::to_string(i)}, {" · linux"}});
                });
            },
            [&] {
                if (rows == 0) c.text("无节点");
            },
            {.height = 90});
        c.button("Refresh");
    }
};

TEST(Accessibility, MapsElementsToWhatAReaderHears) {
    FakeTextMeasure measure;
    ListFixture peers, none, many;
    peers.rows = 2;
    many.rows = 500;  // 18 px rows in 90 px: five in view
    struct Case {
        const char* name;
        Frame::View view;
        std::string want;
    } cases[] = {
        {"cards and buttons",
         [](Ctx& c) {
             c.text("Overview", {.fontSize = 22});
             card(c, "Tailscale", "✓ Connected", "3 online · 5 peers");
             c.button("‹ Overview");
         },
         "label: Overview\n"
         "button: Tailscale, ✓ Connected, 3 online · 5 peers\n"
         "button: ‹ Overview\n"},
        {"a list's rows", [&](Ctx& c) { peers.view(c); },
         "label: Peers\n"
         "list:  (2 rows)\n"
         "  item: host-0, 100.64.0.0 · linux #0\n"
         "  item: host-1, 100.64.0.1 · linux #1\n"
         "button: Refresh\n"},
        {"an empty list's message follows it", [&](Ctx& c) { none.view(c); },
         "label: Peers\n"
         "list:  (0 rows)\n"
         "label: 无节点\n"
         "button: Refresh\n"},
        {"only the rows in view", [&](Ctx& c) { many.view(c); },
         "label: Peers\n"
         "list:  (500 rows)\n"
         "  item: host-0, 100.64.0.0 · linux #0\n"
         "  item: host-1, 100.64.0.1 · linux #1\n"
         "  item: host-2, 100.64.0.2 · linux #2\n"
         "  item: host-3, 100.64.0.3 · linux #3\n"
         "  item: host-4, 100.64.0.4 · linux #4\n"
         "button: Refresh\n"},
    };
    for (auto& c : cases) {
        // A new Frame for each case keeps focus and identities from leaking into the next.
        Frame frame(measure);
        frame.build(c.view, Theme::light(), 400, 300);
        EXPECT_EQ(describe(accessibleTree(frame)), c.want) << c.name;
    }
}

TEST(Accessibility, ScrollingBringsRowsInAndIdentitiesOutliveBuilds) {
    FakeTextMeasure measure;
    Frame frame(measure);
    ListFixture many;
    many.rows = 500;
    many.state.setRowKey([](int i) { return RowKey{"peer" + std::to_string(i)}; });
    std::string badge = "✓ Connected";
    auto view = [&](Ctx& c) {
        card(c, "Tailscale", badge.c_str(), "3 online");
        many.view(c);
    };
    frame.build(view, Theme::light(), 400, 300);
    AccessibleTree before = accessibleTree(frame);
    const Id cardId = before.nodes[before.top[0]].id;
    // The top level holds the card at 0, the "Peers" label at 1, the list at 2 and the button at
    // 3.
    const int list = before.top[2];
    const Id row3 = before.nodes[before.nodes[list].children[3]].id;

    badge = "× Error";
    // Nothing has been focused, so the key scrolls the list. Rows 0 to 4 were in view; after one
    // step row 5 comes in, while row 3 stays and can be compared.
    frame.key(Key::Down);  // one row further
    frame.build(view, Theme::light(), 400, 300);
    AccessibleTree after = accessibleTree(frame);
    // A negative index means the id is gone, so this has to stop the test before the lookup below
    // indexes with it.
    ASSERT_GE(after.indexOf(cardId), 0);
    EXPECT_EQ(after.nodes[after.indexOf(cardId)].name, "Tailscale, × Error, 3 online");
    const AccessibleNode& l = after.nodes[after.top[2]];
    ASSERT_FALSE(l.children.empty());
    EXPECT_GT(after.nodes[l.children.back()].row, 4);  // a further row came into the tree
    ASSERT_GE(after.indexOf(row3), 0);                 // the same row, the same identity
    EXPECT_EQ(after.nodes[after.indexOf(row3)].name, "host-3, 100.64.0.3 · linux");
}

}  // namespace
}  // namespace meshdeck::ui
