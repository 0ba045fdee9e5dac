/*
 * Drives a shown Window through Qt's accessibility interface and checks the tree, events and
 * actions a screen reader would get. Each test describes its content in a view lambda, pumps the
 * event loop until the first frame has nodes, then asks the window's root interface for its
 * children. Events travel the other way: the fixture's handler stores them in a shared list, which
 * the first two tests search by type and name. Where a test changes content, it sets a captured
 * variable and calls contentChanged().
 */
#include "ui/qt/accessible.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "ui/qt/wait.h"
#include "ui/qt/window.h"

namespace meshdeck::ui::qt {
namespace {

using testing::processEventsUntil;

// What Qt would hand the AT-SPI bridge: each event's type and the name of its element.
std::vector<std::pair<QAccessible::Event, QString>> told;
// The name is copied out while the event is being delivered, because the interface may be invalid
// by the time a test looks. An event whose interface is null or already invalid is kept under the
// placeholder, so it can't match an element's real name.
void record(QAccessibleEvent* e) {
    QAccessibleInterface* iface = e->accessibleInterface();
    told.emplace_back(e->type(), iface && iface->isValid() ? iface->text(QAccessible::Name)
                                                           : QStringLiteral("(gone)"));
}

// Matches anywhere in the list, whatever the order or number of events, and nothing clears the
// list within a test. A check therefore proves something only if the same type and name could not
// have been recorded earlier in that test.
bool toldOf(QAccessible::Event type, const QString& name) {
    for (const auto& [t, n] : told)
        if (t == type && n == name) return true;
    return false;
}

class Accessible : public ::testing::Test {
  protected:
    // The list outlives each test, so it is emptied before the handler goes in. Accessibility
    // turns active only once the event loop has run, hence the wait; if it times out, the fatal
    // assertion keeps the test body from running.
    void SetUp() override {
        installAccessibility("Meshdeck");
        told.clear();
        QAccessible::installUpdateHandler(record);
        ASSERT_TRUE(processEventsUntil([] { return QAccessible::isActive(); }))
            << "the bridge did not find the accessibility bus";
    }
    // While the handler is installed Qt calls it instead of passing events to the platform; null
    // puts the normal route back.
    void TearDown() override { QAccessible::installUpdateHandler(nullptr); }
};

TEST_F(Accessible, TheWindowReadsAndPressesAsItsElementsDo) {
    std::string state = "✓ Connected";
    bool refreshShown = true;
    int pressed = 0;
    Window w({.title = "Ops", .width = 440, .height = 560, .view = [&](Ctx& c) {
                  c.column({.fill = true, .gap = 8}, [&] {
                      c.text("Overview");
                      c.key("ts");
                      // Wrapping the column in clicked() turns its two texts into one button,
                      // whose name joins them with a comma. The press is counted inside the view,
                      // so it shows up only when the view runs again.
                      if (c.clicked(c.column({}, [&] {
                              c.text("Tailscale");
                              c.text(state);
                          })))
                          ++pressed;
                      if (refreshShown) c.button("Refresh");
                  });
              }});
    w.show();
    // The view has not run until the window's first frame is built, so the tree is read only after
    // this.
    ASSERT_TRUE(processEventsUntil([&] { return !w.frame().nodes().empty(); }));

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_EQ(root->text(QAccessible::Name), "Ops");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qApp)->text(QAccessible::Name), "Meshdeck");
    // Heading, card and button: the outer column adds no level of its own. Fatal, because the
    // children at 1 and 2 are dereferenced below.
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->role(), QAccessible::StaticText);
    QAccessibleInterface* card = root->child(1);
    EXPECT_EQ(card->role(), QAccessible::Button);
    EXPECT_EQ(card->text(QAccessible::Name), "Tailscale, ✓ Connected");
    EXPECT_EQ(card->parent(), root);
    QAccessibleInterface* refresh = root->child(2);
    EXPECT_EQ(refresh->text(QAccessible::Name), "Refresh");
    // Taken while the button still exists: after its removal the pointer must not be touched, but
    // the id can still be looked up.
    const QAccessible::Id refreshId = QAccessible::uniqueId(refresh);

    // The press action is a click.
    ASSERT_NE(card->actionInterface(), nullptr);
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(processEventsUntil([&] { return pressed == 1; }));

    // A new text: the same accessible, a new name, and the reader is told.
    state = "× Error";
    // The window can't see that a captured variable changed; this call is what gets the view run
    // with the new text.
    w.contentChanged();
    ASSERT_TRUE(
        processEventsUntil([&] { return toldOf(QAccessible::NameChanged, "Tailscale, × Error"); }));
    // Compares pointers: a reader holding the card from before the change must still be holding
    // the right object.
    EXPECT_EQ(root->child(1), card);
    EXPECT_EQ(card->text(QAccessible::Name), "Tailscale, × Error");

    // Tab moves the focus, and the reader hears where to.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QGuiApplication::sendEvent(&w, &tab);
    // No wait here: the focus event has to be recorded before sendEvent returns. The heading can't
    // be pressed, so the first Tab lands on the card.
    EXPECT_TRUE(toldOf(QAccessible::Focus, "Tailscale, × Error"));
    EXPECT_TRUE(card->state().focused);

    // An element that goes away is told of and invalidated, never left dangling.
    refreshShown = false;
    w.contentChanged();
    // Matching by name also proves the order: the event must come while the interface is still
    // valid, or it would be recorded as gone.
    ASSERT_TRUE(
        processEventsUntil([&] { return toldOf(QAccessible::ObjectDestroyed, "Refresh"); }));
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_EQ(QAccessible::accessibleInterface(refreshId), nullptr);
}

TEST_F(Accessible, AChartIsOneElementThatTakesTheFocusOfItsDays) {
    Window w({.title = "Ops", .width = 440, .height = 560, .view = [&](Ctx& c) {
                  c.bars({.bars = {{"12-10", 3, 1, false, ""}, {"12-11", 5, 2, true, ""}},
                          .name = "Page views by day: 12-10 3, 12-11 5",
                          .description = "Visitors by day: 12-10 1, 12-11 2"});
              }});
    w.show();
    ASSERT_TRUE(processEventsUntil([&] { return !w.frame().nodes().empty(); }));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&w);
    ASSERT_EQ(root->childCount(), 1);
    QAccessibleInterface* chart = root->child(0);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Description), "Visitors by day: 12-10 1, 12-11 2");
    // The two days are not children, so a reader gets their figures from the chart's name and
    // description.
    EXPECT_EQ(chart->childCount(), 0);
    EXPECT_FALSE(chart->state().focused);

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QGuiApplication::sendEvent(&w, &tab);  // the first day
    // The keyboard focus is on one day, but the event carries the whole chart's name, since the
    // day has no accessible of its own.
    EXPECT_TRUE(toldOf(QAccessible::Focus, "Page views by day: 12-10 3, 12-11 5"));
    EXPECT_TRUE(chart->state().focused);
}

TEST_F(Accessible, AFieldIsAnEditableTextAndAMenuHasItemsThatPress) {
    std::string text = "web";
    std::string chosen;
    Window w(
        {.title = "Ops", .width = 440, .height = 560, .view = [&](Ctx& c) {
             c.column({.fill = true, .gap = 8}, [&] {
                 c.textField(text, "Filter");
                 c.column({}, [&] {
                     c.contextMenu([&] {
                         return std::vector<MenuItem>{{"Watch", "", [&] { chosen = "Watch"; }}};
                     });
                     c.text("build-box");
                 });
             });
         }});
    w.show();
    ASSERT_TRUE(processEventsUntil([&] { return !w.frame().nodes().empty(); }));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&w);
    QAccessibleInterface* field = root->child(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), "Filter");
    EXPECT_EQ(field->text(QAccessible::Value), "web");
    EXPECT_TRUE(field->state().editable);
    ASSERT_NE(field->textInterface(), nullptr);
    // The end offset is exclusive, so 0 to 3 covers all three letters.
    EXPECT_EQ(field->textInterface()->text(0, 3), "web");

    // Right-click the row: a popup menu after everything else, its item pressable.
    const Node* row = nullptr;
    // Finds the text inside the column that owns the menu. The pointer goes into the current
    // frame's nodes, so its rectangle is read before the click can cause another build.
    for (const Node& n : w.frame().nodes())
        if (n.text == "build-box") row = &n;
    ASSERT_NE(row, nullptr);
    // Two units in from the corner, so the point is inside the text and thereby inside the column
    // around it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(row->rect.x + 2, row->rect.y + 2),
                      QPointF(), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&w, &press);
    // Field and row text make two children; the open menu is the third, at index 2.
    ASSERT_TRUE(processEventsUntil([&] { return root->childCount() == 3; }));
    QAccessibleInterface* menu = root->child(2);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    ASSERT_EQ(menu->childCount(), 1);
    QAccessibleInterface* item = menu->child(0);
    EXPECT_EQ(item->role(), QAccessible::MenuItem);
    EXPECT_EQ(item->text(QAccessible::Name), "Watch");
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressing the item must both run its action and close the menu, which brings the count back
    // to two.
    EXPECT_TRUE(processEventsUntil([&] { return chosen == "Watch" && root->childCount() == 2; }));
}

}  // namespace
}  // namespace meshdeck::ui::qt
