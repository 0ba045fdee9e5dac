/*
 * Sends resize, key, clipboard and input-method events to a shown Window and checks what they do
 * to its layout, commands and text. The view lambdas capture local variables, so a test sees an
 * event's effect once the view has run again. That is why the tests wait for a first layout at the
 * requested width, and why their helpers let the event loop run after each event. The key-text
 * test needs no window and calls typesText directly.
 */
#include "ui/qt/window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "ui/qt/wait.h"

namespace meshdeck::ui::qt {
namespace {

using testing::processEventsUntil;

// Gives 0 before the first build, so waiting for a real width also waits for the first frame.
float rootWidth(const Window& w) {
    const auto& nodes = w.frame().nodes();
    return nodes.empty() ? 0 : nodes.front().rect.w;
}

TEST(Window, AResizeAloneLaysTheContentOutAgain) {
    int builds = 0;
    Window w({.title = "Ops",
              .width = 440,
              .height = 560,
              .minWidth = 360,
              .minHeight = 400,
              .view = [&](Ctx& c) {
                  ++builds;
                  c.column({.fill = true}, [&] { c.text("card"); });
              }});
    w.show();
    ASSERT_TRUE(processEventsUntil([&] { return rootWidth(w) == 440; }));
    // Nothing but the resize: no poll, no expose, no input.
    int before = builds;
    // Exactly the minimum size, so the limits leave the request as it is.
    w.resize(360, 400);
    EXPECT_TRUE(processEventsUntil([&] { return rootWidth(w) == 360; }));
    // The view itself must have run again, not just the layout. The number of runs is left open,
    // as one resize may cause several.
    EXPECT_GT(builds, before);
}

TEST(Window, AHeldKeyRefreshesOrPressesOnlyOnce) {
    std::vector<Command> commands;
    int presses = 0;
    Window w({.title = "Ops",
              .width = 440,
              .height = 560,
              .view =
                  [&](Ctx& c) {
                      c.column({.fill = true}, [&] {
                          if (c.button("Refresh")) ++presses;
                      });
                  },
              .command = [&](Command cmd) { commands.push_back(cmd); }});
    w.show();
    ASSERT_TRUE(processEventsUntil([&] { return rootWidth(w) == 440; }));
    // The predicate never holds, so this spends the full 50 ms and its result is ignored. That
    // gives a press time to reach the button in a new build before the next key is sent.
    auto key = [&](int k, Qt::KeyboardModifiers mods, bool repeat) {
        QKeyEvent e(QEvent::KeyPress, k, mods, QString(), repeat);
        QGuiApplication::sendEvent(&w, &e);
        processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    };
    key(Qt::Key_F5, Qt::NoModifier, false);
    for (int i = 0; i < 5; ++i) key(Qt::Key_F5, Qt::NoModifier, true);
    // A repeat with no first press before it must not refresh either: seven key events so far, one
    // command.
    key(Qt::Key_R, Qt::ControlModifier, true);
    EXPECT_EQ(commands, std::vector<Command>{Command::Refresh});

    key(Qt::Key_Tab, Qt::NoModifier, false);  // focus on the button
    key(Qt::Key_Return, Qt::NoModifier, false);
    for (int i = 0; i < 5; ++i) key(Qt::Key_Return, Qt::NoModifier, true);
    // Six Return events, of which only the first is not a repeat.
    EXPECT_EQ(presses, 1);
}

TEST(Window, AKeyTypesItsTextWhenEveryCodePointIsPrintable) {
    // Shift still types, while Control and Alt make a shortcut. The rocket arrives as two
    // surrogates, neither printable alone, so a check unit by unit would reject it. Empty text has
    // no unprintable code point, yet must count as not typing.
    struct Case {
        QString text;
        Qt::KeyboardModifiers mods;
        bool types;
    } cases[] = {
        {"a", Qt::NoModifier, true},
        {"A", Qt::ShiftModifier, true},
        {QString::fromUtf8("\u4e2d"), Qt::NoModifier, true},
        {QString::fromUtf8("\U0001F680"), Qt::NoModifier, true},  // two UTF-16 units
        {QString::fromUtf8("a\U0001F680b"), Qt::NoModifier, true},
        {"", Qt::NoModifier, false},
        {"\x01", Qt::NoModifier, false},
        {"a", Qt::ControlModifier, false},
        {"a", Qt::AltModifier, false},
    };
    for (const Case& c : cases) {
        // The key code is unknown on purpose, leaving only the text and the modifiers to decide.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, c.mods, c.text);
        EXPECT_EQ(typesText(e), c.types) << c.text.toStdString();
    }
}

TEST(Window, TypingPastingAndComposingInATextField) {
    std::string text;
    bool focusIt = true;
    Window w({.title = "Ops", .width = 440, .height = 560, .view = [&](Ctx& c) {
                  c.column({.fill = true}, [&] {
                      Ref self;
                      c.textField(text, "Filter", {}, &self);
                      // Focus is requested in the first build only; the exchange clears the flag
                      // as it reads it. The field has to come first, because it fills in the
                      // reference that focus() takes.
                      if (std::exchange(focusIt, false)) c.focus(self);
                  });
              }});
    w.show();
    ASSERT_TRUE(processEventsUntil([&] { return rootWidth(w) == 440; }));
    // Takes any event, so keys and input-method events share the same path and the same 30 ms of
    // event loop.
    auto send = [&](QEvent& e) {
        QGuiApplication::sendEvent(&w, &e);
        processEventsUntil([] { return false; }, std::chrono::milliseconds(30));
    };
    for (QChar ch : QString("web/")) {  // "/" is typed, not Find, inside a field
        // Letters all carry the code of A with their own text, so "web" appears only if the field
        // inserts the text and not the key. The slash keeps its real code, as that is what could
        // trigger Find.
        QKeyEvent e(QEvent::KeyPress, ch == '/' ? Qt::Key_Slash : Qt::Key_A, Qt::NoModifier,
                    QString(ch));
        send(e);
    }
    QGuiApplication::clipboard()->setText("01");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    send(paste);
    EXPECT_EQ(text, "web/01");
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    send(backspace);  // deletes: not Back inside a field
    EXPECT_EQ(text, "web/0");

    // The input method asks where the caret is and whether a field takes text.
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImSurroundingText);
    // The window writes its answers into the query event itself, so they can be read as soon as
    // this returns.
    QGuiApplication::sendEvent(&w, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
    EXPECT_TRUE(query.value(Qt::ImCursorRectangle).toRectF().isValid());
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), "web/0");
    // A composition shows without changing the text; its commit is inserted.
    QInputMethodEvent compose("zhong", {{QInputMethodEvent::Cursor, 5, 1, {}}});
    send(compose);
    EXPECT_EQ(text, "web/0");
    // What is shown is the text with the composition inserted at the caret, here the end.
    EXPECT_EQ(w.frame().editing()->field->shown(), "web/0zhong");
    QInputMethodEvent commit;
    // The event has no composition text, so the commit also ends the one in progress: shown and
    // stored text agree again.
    commit.setCommitString("中");
    send(commit);
    EXPECT_EQ(text, "web/0中");
    EXPECT_EQ(w.frame().editing()->field->shown(), "web/0中");
}

}  // namespace
}  // namespace meshdeck::ui::qt
