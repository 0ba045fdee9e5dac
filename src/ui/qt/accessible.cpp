/*
 * Presents a window's elements to screen readers through Qt's accessibility interfaces. The
 * installed factory gives Qt an interface for the application and for the window, and the window's
 * hands out its elements through WindowAccessibility::interfaceAt. An element's interface keeps
 * just an id and looks its node up on each call, so it lasts across builds for as long as the id
 * does. The tree is read again when the frame's generation has moved on, and sync compares the old
 * tree with the new one and sends Qt the differences, then a change of focus.
 */
#include "ui/qt/accessible.h"

#include <QAccessibleObject>
#include <QGuiApplication>

#include "ui/qt/window.h"

namespace meshdeck::ui::qt {

namespace {

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

// Takes a rectangle in window coordinates and drops the fractions: with the window at 100, 50, one
// at 10.6, 20 becomes 110, 70.
QRect onScreen(const Window& w, const Rect& r) {
    QPoint origin = w.mapToGlobal(QPoint(0, 0));
    return QRect(origin.x() + int(r.x), origin.y() + int(r.y), int(r.w), int(r.h));
}

// The navigation the window and its elements share, over their children's tree positions.
struct Children {
    WindowAccessibility& model;
    // Refers into the model's tree, which a new build replaces, so a Children is made for a single
    // call and not kept.
    const std::vector<int>& kids;

    // An index outside the list gives null. A valid one may create and register the child's
    // interface.
    QAccessibleInterface* at(int index) const {
        return index >= 0 && index < int(kids.size()) ? model.interfaceAt(kids[index]) : nullptr;
    }
    // By element id: no interface is handed out to find one.
    int indexOf(const QAccessibleInterface* child) const;
    // The first child in tree order that holds the point wins, and an interface is made for that
    // one alone.
    QAccessibleInterface* atPoint(int x, int y) const {
        for (int c : kids)
            if (onScreen(model.window(), model.tree().nodes[c].rect).contains(x, y))
                return model.interfaceAt(c);
        return nullptr;
    }
};

// One element: a label, a push button (pressable), a list (a one-column table, so that a
// reader learns how many rows there are), a list item, a text field (an editable text whose
// value a reader reads through the text interface), a menu or one of its items.
class ElementInterface : public QAccessibleInterface,
                         public QAccessibleActionInterface,
                         public QAccessibleTableInterface,
                         public QAccessibleTextInterface {
  public:
    // Keeps the id and not the tree index, because indexes shift from build to build.
    ElementInterface(WindowAccessibility& model, Id id) : model_(model), id_(id) {}

    bool isValid() const override { return model_.indexOf(id_) >= 0; }
    // No QObject stands behind an element, so Qt finds it by the handle that interfaceAt registers
    // it under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return &model_.window(); }

    Id id() const { return id_; }

    QAccessibleInterface* childAt(int x, int y) const override {
        return Children{model_, node().children}.atPoint(x, y);
    }
    // An element without a parent in the tree belongs to the window.
    QAccessibleInterface* parent() const override {
        int p = node().parent;
        return p >= 0 ? model_.interfaceAt(p) : model_.windowInterface();
    }
    QAccessibleInterface* child(int index) const override {
        return Children{model_, node().children}.at(index);
    }
    int childCount() const override { return int(node().children.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return Children{model_, node().children}.indexOf(child);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return qstr(node().name);
        if (t == QAccessible::Description) return qstr(node().description);
        // Other roles have no value to read and fall through to an empty string.
        if (t == QAccessible::Value && node().role == Role::EditableText) return value();
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return onScreen(model_.window(), node().rect); }
    QAccessible::Role role() const override {
        switch (node().role) {
            case Role::PushButton:
                return node().popup ? QAccessible::ButtonMenu : QAccessible::Button;
            case Role::List:
                return QAccessible::List;
            case Role::ListItem:
                return QAccessible::ListItem;
            case Role::Chart:
                return QAccessible::Chart;
            case Role::EditableText:
                return QAccessible::EditableText;
            case Role::Menu:
                return QAccessible::PopupMenu;
            case Role::MenuItem:
                return QAccessible::MenuItem;
            default:
                return QAccessible::StaticText;
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const Role r = node().role;
        // A list item counts as focusable just while it is the frame's focused element; the other
        // roles listed here always do.
        const bool takesFocus = r == Role::PushButton || r == Role::Chart ||
                                r == Role::EditableText || r == Role::MenuItem ||
                                (r == Role::ListItem && model_.window().frame().focused() == id_);
        if (takesFocus) {
            s.focusable = true;
            // Compared by tree index and not by id: a chart's parts share the chart's index, so
            // focus on one of them marks the chart as focused.
            s.focused =
                model_.indexOf(model_.window().frame().readerFocus()) == model_.indexOf(id_);
        }
        s.editable = r == Role::EditableText;
        s.hasPopup = node().popup;
        s.checkable = node().checkable;
        s.checked = node().checked;
        s.disabled = !node().enabled;
        return s;
    }

    // Offers an interface by the node's role, and null for the rest. The casts are needed because
    // the bases sit at different addresses inside the object, and a void pointer carries nothing
    // to adjust it by afterwards.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface &&
            (node().role == Role::PushButton || node().role == Role::MenuItem))
            return static_cast<QAccessibleActionInterface*>(this);
        if (t == QAccessible::TextInterface && node().role == Role::EditableText)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::TableInterface && node().role == Role::List)
            return static_cast<QAccessibleTableInterface*>(this);
        return nullptr;
    }

    // Pressing does what a click does; a menu button's menu is shown by either action, as
    // Qt's own buttons with menus do.
    QStringList actionNames() const override {
        if (node().popup) return {pressAction(), showMenuAction()};
        return {pressAction()};
    }
    // Names other than the offered ones are ignored, and so is an element that has gone since the
    // reader last saw it.
    void doAction(const QString& name) override {
        if ((name == pressAction() || (name == showMenuAction() && node().popup)) && isValid())
            model_.window().pressElement(id_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The list as a table of one column: every row counts, those in view are cells.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return 1; }
    // Counts the rows of the whole list, not the children, which are just those in view.
    int rowCount() const override { return node().rowCount; }
    // Matches the row number stored in the node, not the child's position. With rows 40 to 59 in
    // the tree, row 45 is found and row 5 gives null.
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (column != 0) return nullptr;
        for (int c : node().children)
            if (model_.tree().nodes[c].row == row) return model_.interfaceAt(c);
        return nullptr;
    }
    // Lists report no selection to readers: the queries answer none and the requests to select are
    // refused.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to update, since rowCount and cellAt read the tree on each call.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // A text field's text, read only: typing goes through the keyboard.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // Reports the end of the text wherever the caret is.
    int cursorPosition() const override { return int(value().size()); }
    void setCursorPosition(int) override {}
    // end is exclusive: 2 to 4 of "abcdef" is "cd". An end at or before start gives an empty
    // string, where a negative length would make mid return everything from start on.
    QString text(int start, int end) const override {
        return value().mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return int(value().size()); }
    // The whole field stands in for the place of a single character.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }

  private:
    QString value() const { return qstr(node().value); }

    // Only called on a valid interface: Qt's bridge checks isValid() first.
    const AccessibleNode& node() const {
        // An empty node answers for an element that is gone, so a late call gets default values
        // instead of reading the tree at -1. The reference returned holds until the tree is next
        // replaced.
        static const AccessibleNode gone;
        int i = model_.indexOf(id_);
        return i >= 0 ? model_.tree().nodes[i] : gone;
    }

    WindowAccessibility& model_;
    Id id_;
};

// Defined down here because the cast needs the complete ElementInterface. A null child, or an
// interface of another kind, gives -1.
int Children::indexOf(const QAccessibleInterface* child) const {
    auto* element = dynamic_cast<const ElementInterface*>(child);
    if (!element) return -1;
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (model.tree().nodes[kids[i]].id == element->id()) return int(i);
    return -1;
}

// The window itself: a frame named by its title, holding the elements.
class WindowInterface : public QAccessibleObject {
  public:
    explicit WindowInterface(Window* w) : QAccessibleObject(w), w_(w) {}

    QWindow* window() const override { return w_; }
    QAccessibleInterface* parent() const override {
        // Goes through the factory, which answers with ApplicationInterface.
        return QAccessible::queryAccessibleInterface(qApp);
    }
    QAccessibleInterface* child(int index) const override {
        return Children{model(), model().tree().top}.at(index);
    }
    int childCount() const override { return int(model().tree().top.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return Children{model(), model().tree().top}.indexOf(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return Children{model(), model().tree().top}.atPoint(x, y);
    }
    QAccessibleInterface* focusChild() const override {
        // The index lookup turns focus on a chart's part into the chart. Null when the focus is on
        // nothing in the tree.
        int i = model().indexOf(w_->frame().readerFocus());
        return i >= 0 ? model().interfaceAt(i) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? w_->title() : QString();
    }
    QRect rect() const override { return w_->geometry(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.active = w_->isActive();
        s.invisible = !w_->isVisible();
        return s;
    }

  private:
    WindowAccessibility& model() const { return w_->accessibility(); }
    Window* w_;
};

// The application, under its display name: Qt's own would be the desktop identifier.
class ApplicationInterface : public QAccessibleApplication {
  public:
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? displayName() : QAccessibleApplication::text(t);
    }
    // Static, so the name can be set before Qt has asked for an application interface. A non-empty
    // name given later replaces it for an existing interface too.
    static QString& displayName() {
        static auto* name = new QString;  // lives as long as the process, like the bridge
        return *name;
    }
};

// Qt takes over the interface returned. Null for other objects lets Qt go on to its own factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance()) return new ApplicationInterface;
    if (auto* w = dynamic_cast<Window*>(object)) return new WindowInterface(w);
    return nullptr;
}

}  // namespace

namespace {

// Maps parts to the index of the node that owns them, so several ids can lead to one index.
std::unordered_map<Id, int> indexById(const AccessibleTree& t) {
    std::unordered_map<Id, int> index;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
        index[t.nodes[i].id] = int(i);
        for (Id part : t.nodes[i].parts) index[part] = int(i);  // a chart's day is the chart
    }
    return index;
}

// Two builds are compared by these ids; their indexes can differ even where the elements are the
// same.
std::vector<Id> idsOf(const AccessibleTree& t, const std::vector<int>& nodes) {
    std::vector<Id> ids;
    for (int i : nodes) ids.push_back(t.nodes[i].id);
    return ids;
}

}  // namespace

// Registered interfaces belong to Qt's cache and refer back to this object, so they are taken out
// of it before this object goes.
WindowAccessibility::~WindowAccessibility() {
    for (auto& [id, handle] : handedOut_) QAccessible::deleteAccessibleInterface(handle);
}

// A reader that came after the last sync reads the current build at once; while changes
// are being told, the tree they are told against stays.
const AccessibleTree& WindowAccessibility::tree() {
    if (!telling_ && generation_ != window_.frame().generation()) {
        // The tree, its index and the generation must change together, as indexOf and interfaceAt
        // use one to look into the other.
        tree_ = accessibleTree(window_.frame());
        index_ = indexById(tree_);
        generation_ = window_.frame().generation();
    }
    return tree_;
}

// Calling tree() first brings index_ up to date; without it the result could be an index into an
// earlier build.
int WindowAccessibility::indexOf(Id id) {
    tree();
    auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
}

// Makes one interface for an id at first use and returns the same one from then on, until retell
// finds the id gone. The index must be a valid one in the current tree.
QAccessibleInterface* WindowAccessibility::interfaceAt(int index) {
    Id id = tree().nodes[index].id;
    auto it = handedOut_.find(id);
    if (it == handedOut_.end())
        it = handedOut_
                 .emplace(id,
                          QAccessible::registerAccessibleInterface(new ElementInterface(*this, id)))
                 .first;
    return QAccessible::accessibleInterface(it->second);
}

QAccessibleInterface* WindowAccessibility::windowInterface() const {
    return QAccessible::queryAccessibleInterface(&window_);
}

// Qt handles the event during this call and may come back into the tree or hand out interfaces, so
// the caller's state has to be consistent by now. A handle that no longer has an interface arrives
// as null and is passed over.
void WindowAccessibility::send(QAccessibleInterface* iface, QAccessible::Event type) {
    if (!iface) return;
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}

// The tree is told before the focus, so a reader has heard of the changes around an element when
// focus lands on it. The new focus is remembered even when it has no element, and is then not
// sent.
void WindowAccessibility::sync() {
    if (generation_ != window_.frame().generation()) retell();
    Id focus = window_.frame().readerFocus();
    if (focus != focus_) {
        focus_ = focus;
        if (int i = indexOf(focus); i >= 0) send(interfaceAt(i), QAccessible::Focus);
    }
}

// Telling Qt's bridge of an event may make it ask for more elements (a parent, the
// children), which hands out interfaces: no event is sent while handedOut_ is walked.
void WindowAccessibility::retell() {
    // Built aside, leaving tree_ as the old build: the comparison needs both.
    AccessibleTree next = accessibleTree(window_.frame());
    std::unordered_map<Id, int> nextIndex = indexById(next);
    {
        // Elements that are gone, told while the old tree still gives them a parent.
        telling_ = true;
        std::vector<QAccessible::Id> gone;
        for (auto& [id, handle] : handedOut_)
            if (!nextIndex.count(id)) gone.push_back(handle);
        for (QAccessible::Id handle : gone)
            send(QAccessible::accessibleInterface(handle), QAccessible::ObjectDestroyed);
        // The map is walked afresh instead of going by gone, because the events just sent may have
        // handed out more old elements that the new build lacks. What remains afterwards is in
        // nextIndex, which the at() below relies on.
        for (auto it = handedOut_.begin(); it != handedOut_.end();) {
            if (nextIndex.count(it->first)) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it->second);
            it = handedOut_.erase(it);
        }
        // From here until tree_ is replaced, the old build must be read as tree_ and not through
        // tree(), which would now see the newer generation and overwrite it.
        telling_ = false;
    }
    // Collected now and sent after the new tree is in place, so a reader that answers an event by
    // asking for names or children gets the new ones.
    std::vector<std::pair<QAccessible::Id, QAccessible::Event>> events;
    for (auto& [id, handle] : handedOut_) {
        auto was = index_.find(id);
        if (was == index_.end()) continue;  // handed out from a tree read between syncs
        const AccessibleNode &a = tree_.nodes[was->second], &b = next.nodes[nextIndex.at(id)];
        if (a.name != b.name) events.emplace_back(handle, QAccessible::NameChanged);
        // Differs when children were added, removed or moved, so one event covers all three.
        if (idsOf(tree_, a.children) != idsOf(next, b.children))
            events.emplace_back(handle, QAccessible::ObjectReorder);
    }
    // Has to be worked out before next is moved into tree_.
    const bool topChanged = idsOf(tree_, tree_.top) != idsOf(next, next.top);
    tree_ = std::move(next);
    index_ = std::move(nextIndex);
    generation_ = window_.frame().generation();

    if (topChanged) send(windowInterface(), QAccessible::ObjectReorder);
    for (auto [handle, type] : events) send(QAccessible::accessibleInterface(handle), type);
}

// Can be called more than once: an empty name leaves the current one as it is.
void installAccessibility(const QString& displayName) {
    if (!displayName.isEmpty()) ApplicationInterface::displayName() = displayName;
    static bool installed = false;
    // exchange returns the old value, false on the first call and true after that, so the factory
    // is installed once.
    if (!std::exchange(installed, true)) QAccessible::installFactory(factory);
}

}  // namespace meshdeck::ui::qt
