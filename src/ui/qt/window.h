#pragma once

#include <QRasterWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "ui/frame.h"
#include "ui/host.h"
#include "ui/qt/accessible.h"
#include "ui/qt/painter.h"
#include "ui/qt/text.h"

class QInputMethodEvent;
class QInputMethodQueryEvent;

namespace meshdeck::ui::qt {

struct WindowOptions {
    std::string title;
    int width = 0, height = 0;
    int minWidth = 0, minHeight = 0;
    // Position, size and maximised or full-screen state are kept under this key.
    std::string stateKey;
    Frame::View view;
    // Called for a keyboard command; the content is built again afterwards.
    std::function<void(Command)> command;
};

// The system clipboard (on Wayland through the compositor's data device).
class QtClipboard final : public Clipboard {
  public:
    QtClipboard();
    std::string text() override;
    void setText(const std::string& text) override;
};

// The one top-level window: rebuilds its element tree when told the content changed,
// and repaints only when something changed.
class Window final : public QRasterWindow, public WindowHost {
  public:
    explicit Window(WindowOptions opts);

    void post(std::function<void()> task) override;
    void contentChanged() override;
    void wakeAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    void expireAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    // Hears of each copy of a row's text or a menu's copy item.
    void onCopied(std::function<void(const std::string&)> f) { frame_.onCopied = std::move(f); }
    void setTheme(const Theme& theme);
    const Theme& theme() const { return theme_; }
    // The element tree of the last build, as laid out (tests read it).
    const Frame& frame() const { return frame_; }
    // Remembers position, size and state under the window-state key.
    void saveState();
    // Restores what saveState kept and shows the window.
    void restoreAndShow();
    // Presses an element as a click would (assistive technology's press action).
    void pressElement(Id id);
    // The element tree as assistive technology sees it; made when first asked for.
    WindowAccessibility& accessibility();
    // Where the application's accessible finds this window's tree.
    QAccessibleInterface* accessibleRoot() const override;
    // Runs `task` once, on the UI thread, right after the first frame has been painted.
    void afterFirstFrame(std::function<void()> task) { afterFirstFrame_ = std::move(task); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

  private:
    void apply(Change change);
    // Builds the element tree for the window's size now.
    void buildNow();
    // Tells the input method when the focused text field, or its kind, changed since it was
    // last told; else, with `caretMayHaveMoved`, where the caret is.
    void syncInputMethod(bool caretMayHaveMoved);
    void showCursor();
    void inputMethodEvent(QInputMethodEvent* e);
    void inputMethodQuery(QInputMethodQueryEvent* q);
    // Tells a listening reader what the last build or input changed.
    void tellReaders();

    WindowOptions opts_;
    QtTextMeasure measure_;
    ShapedLines shaped_;
    Frame frame_;
    Theme theme_ = Theme::light();
    bool dirty_ = true;
    QRect normalGeometry_;
    std::function<void()> afterFirstFrame_;
    // A single-shot timer made when first armed; arming it again replaces its task, and a
    // negative delay stops it.
    struct OneShot {
        QTimer* timer = nullptr;
        std::function<void()> task;
        void arm(QObject* owner, std::chrono::milliseconds delay, std::function<void()> next);
    };
    OneShot wake_, expire_;  // wakeAfter's and expireAfter's
    QtClipboard clipboard_;
    Id imeField_ = 0;  // the text field the input method was last told of
    bool imeSecret_ = false;  // and whether it was a secret one
    std::unique_ptr<WindowAccessibility> accessibility_;
};

// Whether a key event types its text into a focused field: printable throughout, and not a
// shortcut.
bool typesText(const QKeyEvent& e);

// The file the window state is kept in: $XDG_STATE_HOME/meshdeck/window-state.ini, or
// ~/.local/state/meshdeck/window-state.ini.
QString windowStatePath();

}  // namespace meshdeck::ui::qt
