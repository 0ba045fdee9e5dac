#include "ui/qt/window.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <optional>
#include <utility>

#include "ui/qt/application.h"
#include "ui/qt/painter.h"

namespace meshdeck::ui::qt {

QString windowStatePath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    return base + "/meshdeck/window-state.ini";
}

Window::Window(WindowOptions opts) : opts_(std::move(opts)), frame_(measure_) {
    installAccessibility({});
    setTitle(QString::fromStdString(opts_.title));
    setMinimumSize(QSize(opts_.minWidth, opts_.minHeight));
    resize(opts_.width, opts_.height);
    // Another screen may have another pixel ratio and fonts: lay out again.
    connect(this, &QWindow::screenChanged, this, [this] { contentChanged(); });
}

void Window::post(std::function<void()> task) {
    postToUi(std::move(task));
}

void Window::pressElement(Id id) {
    frame_.click(id);
    contentChanged();
}

WindowAccessibility& Window::accessibility() {
    if (!accessibility_) accessibility_ = std::make_unique<WindowAccessibility>(*this);
    return *accessibility_;
}

QAccessibleInterface* Window::accessibleRoot() const {
    return QAccessible::queryAccessibleInterface(const_cast<Window*>(this));
}

void Window::tellReaders() {
    // With no reader on the accessibility bus this is one test of a flag.
    if (QAccessible::isActive()) accessibility().sync();
}

void Window::contentChanged() {
    dirty_ = true;
    update();
}

void Window::wakeAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    if (!wake_) {
        wake_ = new QTimer(this);
        wake_->setSingleShot(true);
        // The task may ask for the next wake-up, which replaces it: run a copy of its own.
        connect(wake_, &QTimer::timeout, this, [this] {
            if (auto task = std::exchange(wakeTask_, nullptr)) task();
        });
    }
    wakeTask_ = std::move(task);
    if (delay.count() < 0)
        wake_->stop();
    else
        wake_->start(delay);
}

void Window::setTheme(const Theme& theme) {
    if (theme.dark == theme_.dark) return;
    theme_ = theme;
    contentChanged();
}

void Window::restoreAndShow() {
    QSettings st(windowStatePath(), QSettings::IniFormat);
    st.beginGroup(QString::fromStdString(opts_.stateKey));
    QRect g = st.value("geometry").toRect();
    bool maximized = st.value("maximized", false).toBool();
    bool fullScreen = st.value("fullScreen", false).toBool();
    st.endGroup();
    if (g.isValid()) {
        resize(std::max(g.width(), opts_.minWidth), std::max(g.height(), opts_.minHeight));
        setPosition(g.topLeft());  // honoured where the platform lets clients place windows
    }
    if (fullScreen)
        showFullScreen();
    else if (maximized)
        showMaximized();
    else
        show();
}

void Window::saveState() {
    QSettings st(windowStatePath(), QSettings::IniFormat);
    st.beginGroup(QString::fromStdString(opts_.stateKey));
    QRect normal = normalGeometry_.isValid() ? normalGeometry_ : geometry();
    st.setValue("geometry", normal);
    st.setValue("maximized", windowStates().testFlag(Qt::WindowMaximized));
    st.setValue("fullScreen", windowStates().testFlag(Qt::WindowFullScreen));
    st.endGroup();
    st.sync();
}

void Window::paintEvent(QPaintEvent*) {
    if (dirty_) {
        frame_.build(opts_.view, theme_, static_cast<float>(width()), static_cast<float>(height()));
        dirty_ = false;
        setCursor(frame_.cursor() == Cursor::PointingHand ? Qt::PointingHandCursor
                                                          : Qt::ArrowCursor);
    }
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), height()),
               QColor(theme_.background.r, theme_.background.g, theme_.background.b));
    QtPainter painter(p);
    frame_.paint(painter);
    tellReaders();
    if (afterFirstFrame_) {
        // Queued: the frame reaches the screen before the task's work competes with it.
        QTimer::singleShot(0, this, std::exchange(afterFirstFrame_, nullptr));
    }
}

void Window::resizeEvent(QResizeEvent* e) {
    if (windowStates() == Qt::WindowNoState) normalGeometry_ = geometry();
    // Shrinking exposes nothing on X11, so nothing else would repaint. update() requests
    // are merged: a burst of resizes while an edge is dragged gives one layout a frame.
    contentChanged();
    QRasterWindow::resizeEvent(e);
}

void Window::moveEvent(QMoveEvent* e) {
    if (windowStates() == Qt::WindowNoState) normalGeometry_ = geometry();
    QRasterWindow::moveEvent(e);
}

void Window::apply(Change change) {
    if (change == Change::Rebuild) dirty_ = true;
    if (change != Change::None) update();
    if (change == Change::Repaint) tellReaders();  // the focus may have moved
    setCursor(frame_.cursor() == Cursor::PointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Window::mouseMoveEvent(QMouseEvent* e) {
    apply(frame_.pointerMove(static_cast<float>(e->position().x()),
                             static_cast<float>(e->position().y())));
}

void Window::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    apply(frame_.pointerPress(static_cast<float>(e->position().x()),
                              static_cast<float>(e->position().y())));
}

void Window::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    apply(frame_.pointerRelease(static_cast<float>(e->position().x()),
                                static_cast<float>(e->position().y())));
}

void Window::wheelEvent(QWheelEvent* e) {
    // Touchpads report pixels; mouse wheels report eighths of a degree (120 per notch).
    float dy = !e->pixelDelta().isNull() ? -static_cast<float>(e->pixelDelta().y())
                                         : -static_cast<float>(e->angleDelta().y()) / 120.f * 48.f;
    apply(frame_.wheel(static_cast<float>(e->position().x()), static_cast<float>(e->position().y()),
                       dy));
}

namespace {

std::optional<Command> commandFor(const QKeyEvent& e) {
    const auto mods = e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool ctrl = mods == Qt::ControlModifier, alt = mods == Qt::AltModifier;
    switch (e.key()) {
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
            return mods == Qt::NoModifier ? std::optional(Command::Back) : std::nullopt;
        case Qt::Key_Left:
            return alt ? std::optional(Command::Back) : std::nullopt;
        case Qt::Key_F5:
            return mods == Qt::NoModifier ? std::optional(Command::Refresh) : std::nullopt;
        case Qt::Key_R:
            return ctrl ? std::optional(Command::Refresh) : std::nullopt;
        case Qt::Key_1:
            return ctrl ? std::optional(Command::Open1) : std::nullopt;
        case Qt::Key_2:
            return ctrl ? std::optional(Command::Open2) : std::nullopt;
        case Qt::Key_3:
            return ctrl ? std::optional(Command::Open3) : std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

void Window::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (mods == Qt::ControlModifier && (e->key() == Qt::Key_Q || e->key() == Qt::Key_W)) {
        close();
        return;
    }
    auto cmd = commandFor(*e);
    // A held key repeats: it never starts a refresh or presses a button once per repeat.
    const bool activates = cmd == Command::Refresh || e->key() == Qt::Key_Return ||
                           e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (e->isAutoRepeat() && activates) return;
    if (cmd && opts_.command) {
        opts_.command(*cmd);
        contentChanged();
        return;
    }
    Key k;
    switch (e->key()) {
        case Qt::Key_Tab:
            k = Key::Tab;
            break;
        case Qt::Key_Backtab:
            k = Key::Backtab;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            k = Key::Enter;
            break;
        case Qt::Key_Space:
            k = Key::Space;
            break;
        case Qt::Key_Up:
            k = Key::Up;
            break;
        case Qt::Key_Down:
            k = Key::Down;
            break;
        case Qt::Key_PageUp:
            k = Key::PageUp;
            break;
        case Qt::Key_PageDown:
            k = Key::PageDown;
            break;
        case Qt::Key_Home:
            k = Key::Home;
            break;
        case Qt::Key_End:
            k = Key::End;
            break;
        default:
            QRasterWindow::keyPressEvent(e);
            return;
    }
    apply(frame_.key(k));
}

bool Window::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Leave:
            apply(frame_.pointerLeave());
            break;
        case QEvent::Close:
            saveState();
            break;
        case QEvent::WindowStateChange:
            contentChanged();
            break;
        default:
            break;
    }
    return QRasterWindow::event(e);
}

}  // namespace meshdeck::ui::qt
