#include "ui/qt/window.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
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

QtClipboard::QtClipboard() = default;

std::string QtClipboard::text() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

void QtClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

Window::Window(WindowOptions opts) : opts_(std::move(opts)), frame_(measure_) {
    frame_.setClipboard(&clipboard_);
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

void Window::OneShot::arm(QObject* owner, std::chrono::milliseconds delay,
                          std::function<void()> next) {
    if (!timer) {
        timer = new QTimer(owner);
        timer->setSingleShot(true);
        // The task may arm the timer again, which replaces it: run a copy of its own.
        QObject::connect(timer, &QTimer::timeout, owner, [this] {
            if (auto run = std::exchange(task, nullptr)) run();
        });
    }
    task = std::move(next);
    if (delay.count() < 0)
        timer->stop();
    else
        timer->start(delay);
}

void Window::wakeAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    wake_.arm(this, delay, std::move(task));
}

void Window::expireAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    expire_.arm(this, delay, std::move(task));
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
    const QString path = windowStatePath();
    // The state folder is the program's own, private; so is the file, whatever mode the
    // settings writer gives a new one.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QSettings st(path, QSettings::IniFormat);
        st.beginGroup(QString::fromStdString(opts_.stateKey));
        QRect normal = normalGeometry_.isValid() ? normalGeometry_ : geometry();
        st.setValue("geometry", normal);
        st.setValue("maximized", windowStates().testFlag(Qt::WindowMaximized));
        st.setValue("fullScreen", windowStates().testFlag(Qt::WindowFullScreen));
        st.endGroup();
        st.sync();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void Window::buildNow() {
    frame_.build(opts_.view, theme_, static_cast<float>(width()), static_cast<float>(height()));
    dirty_ = false;
    showCursor();
    // A build may move the focus (a shortcut's field, a form opened): the input method
    // hears of it before the next key, which would otherwise skip it or go to the old field.
    syncInputMethod(true);
}

void Window::paintEvent(QPaintEvent*) {
    if (dirty_) buildNow();
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), height()),
               QColor(theme_.background.r, theme_.background.g, theme_.background.b));
    QtPainter painter(p, shaped_);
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
    showCursor();
    syncInputMethod(change != Change::None);
}

void Window::syncInputMethod(bool caretMayHaveMoved) {
    // The input method follows the focus into and out of text fields, and the caret.
    const Node* editing = frame_.editing();
    const Id field = editing ? editing->id : 0;
    const bool secret = editing && editing->field->secret;
    QInputMethod* im = QGuiApplication::inputMethod();
    if (field != imeField_ || secret != imeSecret_) {
        // A composition left behind is dropped, here and in the input method, which would
        // otherwise commit it into whatever has the focus now.
        if (imeField_) {
            frame_.dropComposition(imeField_);
            im->reset();
        }
        imeField_ = field;
        imeSecret_ = secret;
        im->update(Qt::ImEnabled | Qt::ImQueryAll);
    } else if (field && caretMayHaveMoved) {
        im->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImSurroundingText |
                   Qt::ImAnchorPosition);
    }
}

void Window::showCursor() {
    switch (frame_.cursor()) {
        case Cursor::PointingHand:
            return setCursor(Qt::PointingHandCursor);
        case Cursor::IBeam:
            return setCursor(Qt::IBeamCursor);
        case Cursor::Arrow:
            return setCursor(Qt::ArrowCursor);
    }
}

void Window::mouseMoveEvent(QMouseEvent* e) {
    apply(frame_.pointerMove(static_cast<float>(e->position().x()),
                             static_cast<float>(e->position().y())));
}

void Window::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    // The pointer is about to move the caret: a composition in progress is committed
    // where it stands first, as other toolkits do, so that it and its candidate window
    // do not part ways.
    if (const Node* field = frame_.editing(); field && !field->field->preedit.empty())
        QGuiApplication::inputMethod()->commit();
    apply(frame_.pointerPress(static_cast<float>(e->position().x()),
                              static_cast<float>(e->position().y()),
                              e->button() == Qt::RightButton ? Button::Right : Button::Left,
                              Mods{.shift = (e->modifiers() & Qt::ShiftModifier) != 0}));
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

std::optional<Command> commandFor(const QKeyEvent& e, bool editing) {
    const auto mods = e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool ctrl = mods == Qt::ControlModifier, alt = mods == Qt::AltModifier;
    const bool plain = mods == Qt::NoModifier;
    switch (e.key()) {
        case Qt::Key_Escape:
            return plain ? std::optional(Command::Dismiss) : std::nullopt;
        case Qt::Key_Backspace:  // in a text field it deletes
            return plain && !editing ? std::optional(Command::Back) : std::nullopt;
        case Qt::Key_Left:
            return alt ? std::optional(Command::Back) : std::nullopt;
        case Qt::Key_F5:
            return plain ? std::optional(Command::Refresh) : std::nullopt;
        case Qt::Key_R:
            return ctrl ? std::optional(Command::Refresh) : std::nullopt;
        case Qt::Key_F:
            return ctrl ? std::optional(Command::Find) : std::nullopt;
        case Qt::Key_Comma:
            return ctrl ? std::optional(Command::Settings) : std::nullopt;
        case Qt::Key_Slash:  // in a text field it is typed
            return !editing && (plain || mods == Qt::ShiftModifier) ? std::optional(Command::Find)
                                                                    : std::nullopt;
        case Qt::Key_1:
            return ctrl ? std::optional(Command::Open1) : std::nullopt;
        case Qt::Key_2:
            return ctrl ? std::optional(Command::Open2) : std::nullopt;
        case Qt::Key_3:
            return ctrl ? std::optional(Command::Open3) : std::nullopt;
        case Qt::Key_4:
            return ctrl ? std::optional(Command::Open4) : std::nullopt;
        default:
            return std::nullopt;
    }
}

// The element layer's key for a Qt key, with Ctrl and Shift as they modify it.
std::optional<Key> keyFor(const QKeyEvent& e) {
    if (e.matches(QKeySequence::Copy)) return Key::Copy;
    if (e.matches(QKeySequence::Cut)) return Key::Cut;
    if (e.matches(QKeySequence::Paste)) return Key::Paste;
    if (e.matches(QKeySequence::SelectAll)) return Key::SelectAll;
    if ((e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) ==
            Qt::ControlModifier &&
        e.key() == Qt::Key_P)
        return Key::Action;
    const bool shift = e.modifiers() & Qt::ShiftModifier;
    switch (e.key()) {
        case Qt::Key_Tab:
            return Key::Tab;
        case Qt::Key_Backtab:
            return Key::Backtab;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return Key::Enter;
        case Qt::Key_Space:
            return Key::Space;
        case Qt::Key_Up:
            return Key::Up;
        case Qt::Key_Down:
            return Key::Down;
        case Qt::Key_Left:
            return Key::Left;
        case Qt::Key_Right:
            return Key::Right;
        case Qt::Key_PageUp:
            return Key::PageUp;
        case Qt::Key_PageDown:
            return Key::PageDown;
        case Qt::Key_Home:
            return Key::Home;
        case Qt::Key_End:
            return Key::End;
        case Qt::Key_Backspace:
            return Key::Backspace;
        case Qt::Key_Delete:
            return Key::Delete;
        case Qt::Key_Escape:
            return Key::Escape;
        case Qt::Key_Menu:
            return Key::Menu;
        case Qt::Key_F10:
            return shift ? std::optional(Key::Menu) : std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

bool typesText(const QKeyEvent& e) {
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // By code points: a character outside the Basic Multilingual Plane is two UTF-16 units,
    // of which neither alone is printable.
    const QList<uint> points = e.text().toUcs4();
    return !points.isEmpty() && std::all_of(points.begin(), points.end(), [](uint c) {
        return QChar::isPrint(static_cast<char32_t>(c));
    });
}

namespace {

}  // namespace

void Window::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (mods == Qt::ControlModifier && (e->key() == Qt::Key_Q || e->key() == Qt::Key_W)) {
        close();
        return;
    }
    const auto key = keyFor(*e);
    const Mods keyMods{.shift = (mods & Qt::ShiftModifier) != 0,
                       .ctrl = (mods & Qt::ControlModifier) != 0};
    if (frame_.menu()) {  // an open menu has the keyboard (its filter, what is typed)
        if (frame_.editing() && typesText(*e) && key != Key::Tab && key != Key::Backtab &&
            key != Key::Enter)
            apply(frame_.typed(e->text().toStdString()));
        else if (key)
            apply(frame_.key(*key, keyMods));
        return;
    }
    const bool editing = frame_.editing() != nullptr;
    auto cmd = commandFor(*e, editing);
    // A held key repeats: it never starts a refresh or presses a button once per repeat.
    const bool activates = cmd == Command::Refresh || key == Key::Enter || key == Key::Space;
    if (e->isAutoRepeat() && activates && !editing) return;
    if (cmd && opts_.command) {
        opts_.command(*cmd);
        // Built at once, not at the next paint: a command may move the focus into a
        // field, and the next key must find the input method told of it.
        buildNow();
        update();
        return;
    }
    if (editing && typesText(*e) && key != Key::Tab && key != Key::Backtab) {
        apply(frame_.typed(e->text().toStdString()));
        return;
    }
    if (!key) {
        QRasterWindow::keyPressEvent(e);
        return;
    }
    apply(frame_.key(*key, keyMods));
}

void Window::inputMethodEvent(QInputMethodEvent* e) {
    // Qt counts in UTF-16 units; the element layer in UTF-8 bytes.
    const QString pre = e->preeditString();
    int cursor = pre.size();
    for (const auto& a : e->attributes())
        if (a.type == QInputMethodEvent::Cursor) cursor = std::clamp(a.start, 0, int(pre.size()));
    apply(frame_.compose(pre.toStdString(), std::size_t(pre.left(cursor).toUtf8().size()),
                         e->commitString().toStdString()));
    e->accept();
}

void Window::inputMethodQuery(QInputMethodQueryEvent* q) {
    const Node* field = frame_.editing();
    const auto queries = q->queries();
    if (queries & Qt::ImEnabled) q->setValue(Qt::ImEnabled, field != nullptr);
    if (field) {
        const QString text = QString::fromStdString(field->field->text);
        const int caret =
            QString::fromUtf8(field->field->text.data(), qsizetype(field->field->caret)).size();
        const int anchor =
            QString::fromUtf8(field->field->text.data(), qsizetype(field->field->anchor)).size();
        if (auto r = frame_.caretRect(); r && (queries & Qt::ImCursorRectangle))
            q->setValue(Qt::ImCursorRectangle, QRectF(r->x, r->y, r->w, r->h));
        if ((queries & Qt::ImSurroundingText) && !field->field->secret)
            q->setValue(Qt::ImSurroundingText, text);
        if (queries & Qt::ImCursorPosition) q->setValue(Qt::ImCursorPosition, caret);
        if (queries & Qt::ImAnchorPosition) q->setValue(Qt::ImAnchorPosition, anchor);
        const int hints = field->field->secret
                              ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                                    Qt::ImhNoPredictiveText
                              : Qt::ImhNoPredictiveText;
        if (queries & Qt::ImHints) q->setValue(Qt::ImHints, hints);
    }
    q->accept();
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
        case QEvent::InputMethod:
            inputMethodEvent(static_cast<QInputMethodEvent*>(e));
            return true;
        case QEvent::InputMethodQuery:
            inputMethodQuery(static_cast<QInputMethodQueryEvent*>(e));
            return true;
        default:
            break;
    }
    return QRasterWindow::event(e);
}

}  // namespace meshdeck::ui::qt
