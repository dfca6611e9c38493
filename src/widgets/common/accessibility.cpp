/*
 * Supplies Qt with replacement accessibility interfaces for drop-downs and for buttons marked as
 * page tabs. Qt asks the factory when it needs an interface for a widget; the factory picks by
 * class name and, for buttons, by a dynamic property, and returns null to leave the rest to Qt.
 * For a combo box the result is a tree of box, list and entries, built as children are asked for.
 * The list and the entries read the QComboBox live through a QPointer, so they hold no copy of its
 * texts and turn invalid once it is gone.
 */
#include "widgets/common/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace {

// Dynamic property that markAsPageTab sets and the factory reads.
constexpr char kPageTabProperty[] = "bwkPageTab";

// A drop-down as assistive technology walks it: the combo box (named by its accessible
// name, its text the chosen entry) holds one list whose items are its entries, the chosen
// one selected; an item's action chooses it, as a click in the popup would. The list and
// its items stand for the entries whether the popup is open or not: the popup's own view
// exists only while it is shown and is not the combo box's child.
//
// The list and item interfaces have no object of their own. They are registered with the
// accessibility cache, which owns them; the combo box's interface deletes its list, and the
// list its items, when they go.

class ComboEntry final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ComboEntry(QComboBox* box, int row) : _box(box), _row(row) {}

    // Bound to a row number, not to an entry's text: when the box shrinks to three entries, the
    // interface for row 3 turns invalid, and it is valid again if a fourth is added.
    [[nodiscard]] bool isValid() const override { return _box && _row < _box->count(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override {
        return _box ? QAccessible::queryAccessibleInterface(_box)->window() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override;
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return QString();
        return _box->itemText(_row);
    }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override {
        if (!_box) return {};
        const QAbstractItemView* view = _box->view();
        if (view && view->isVisible()) {
            // visualRect answers in viewport coordinates, so the viewport, not the view, maps them
            // to the screen.
            const QRect r = view->visualRect(_box->model()->index(_row, _box->modelColumn()));
            return {view->viewport()->mapToGlobal(r.topLeft()), r.size()};
        }
        // With the popup closed the entry has no line on screen, so it takes the box's own
        // rectangle.
        return {_box->mapToGlobal(QPoint(0, 0)), _box->size()};
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = _box->currentIndex() == _row;
        s.disabled = !_box->isEnabled();
        const QAbstractItemView* view = _box->view();
        // A closed popup makes the entry invisible, not invalid: it can still be read, and chosen
        // through doAction.
        s.invisible = !(view && view->isVisible());
        return s;
    }
    // The result is a void pointer, so the cast must name the action base explicitly: with two
    // base classes its address can differ from that of the object.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !isValid() || !_box->isEnabled()) return;
        // What a click in the popup does: the entry becomes current, then it is reported
        // as the user's choice, which is what the editors act on.
        _box->hidePopup();
        // setCurrentIndex signals a change of index but not a user's choice, so both activated
        // signals are emitted by hand. They go out even when the row was already current.
        _box->setCurrentIndex(_row);
        Q_EMIT _box->activated(_row);
        Q_EMIT _box->textActivated(_box->itemText(_row));
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QComboBox> _box;
    int _row;
};

// The level between the box and its entries. Child indexes skip separators, while _entries is
// keyed by model row: with rows GET, separator, POST, child 1 is row 2.
class ComboEntries final : public QAccessibleInterface {
public:
    explicit ComboEntries(QComboBox* box) : _box(box) {}
    // The entries have no QObject whose end would take them out of the cache, so the list must
    // remove them itself.
    ~ComboEntries() override {
        for (const QAccessible::Id id : std::as_const(_entries))
            QAccessible::deleteAccessibleInterface(id);
    }
    ComboEntries(const ComboEntries&) = delete;
    ComboEntries& operator=(const ComboEntries&) = delete;

    [[nodiscard]] bool isValid() const override { return !_box.isNull(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override {
        return _box ? QAccessible::queryAccessibleInterface(_box)->window() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* entry = child(i); entry->rect().contains(x, y)) return entry;
        return nullptr;
    }
    [[nodiscard]] QAccessibleInterface* parent() const override {
        return _box ? QAccessible::queryAccessibleInterface(_box) : nullptr;
    }
    // Const to callers, yet it makes and registers an entry on first request. Keeping the id means
    // one row yields the same interface each time, which the comparison in indexOfChild relies on.
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        const QList<int> shown = rows();
        if (index < 0 || index >= shown.size()) return nullptr;
        const int row = shown.at(index);
        if (!_entries.contains(row)) {
            auto* entry = new ComboEntry(_box, row);
            _entries.insert(row, QAccessible::registerAccessibleInterface(entry));
        }
        return QAccessible::accessibleInterface(_entries.value(row));
    }
    [[nodiscard]] int childCount() const override { return int(rows().size()); }
    // Finds only entries that child has already handed out. One whose row has since been removed
    // or become a separator gives -1, as rows() no longer lists it.
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* face) const override {
        for (auto it = _entries.cbegin(); it != _entries.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == face)
                return int(rows().indexOf(it.key()));
        return -1;
    }
    // The model rows that are entries: a separator line is none.
    [[nodiscard]] QList<int> rows() const {
        QList<int> out;
        if (!_box) return out;
        // QComboBox::insertSeparator marks its row with this accessible description, so the check
        // needs no record of its own.
        for (int row = 0; row < _box->count(); ++row)
            if (_box->itemData(row, Qt::AccessibleDescriptionRole).toString() !=
                QLatin1StringView("separator"))
                out.append(row);
        return out;
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (!_box || t != QAccessible::Name) return QString();
        return QAccessible::queryAccessibleInterface(_box)->text(QAccessible::Name);
    }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override {
        if (!_box) return {};
        const QAbstractItemView* view = _box->view();
        if (view && view->isVisible()) return {view->mapToGlobal(QPoint(0, 0)), view->size()};
        return {_box->mapToGlobal(QPoint(0, 0)), _box->size()};
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::List; }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s;
        if (!_box) {
            s.invalid = true;
            return s;
        }
        const QAbstractItemView* view = _box->view();
        s.invisible = !(view && view->isVisible());
        s.disabled = !_box->isEnabled();
        return s;
    }

private:
    QPointer<QComboBox> _box;
    // Model row to cache id, filled by child. An id stays until the list goes, even when its row
    // is removed from the box.
    mutable QHash<int, QAccessible::Id> _entries;
};

// Goes through the box's interface instead of keeping a pointer to the list.
// NamedComboBox::child(0) returns the one list it registered, so walking up from an entry and down
// from the box meet at the same interface.
QAccessibleInterface* ComboEntry::parent() const {
    if (!_box) return nullptr;
    return QAccessible::queryAccessibleInterface(_box)->child(0);
}

// Read-only text: the chosen entry, for tools that read a combo box's value as its text.
class NamedComboBox final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    ~NamedComboBox() override {
        if (_entries) QAccessible::deleteAccessibleInterface(*_entries);
    }
    NamedComboBox(const NamedComboBox&) = delete;
    NamedComboBox& operator=(const NamedComboBox&) = delete;

    // A box named "Method" that shows GET gives "Method" as Name and "GET" as Value; without an
    // accessible name both are "GET". This overload is chosen by the kind of text, the one further
    // down by character offsets.
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return box()->accessibleName().isEmpty() ? _shown() : box()->accessibleName();
            case QAccessible::Value:
                return _shown();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    // The base class would count the box's child widgets. Here the entry list is the one child,
    // and child and indexOfChild must agree with that.
    [[nodiscard]] int childCount() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        if (index != 0) return nullptr;
        if (!_entries) _entries = QAccessible::registerAccessibleInterface(new ComboEntries(box()));
        return QAccessible::accessibleInterface(*_entries);
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* face) const override {
        return face && face == child(0) ? 0 : -1;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        // The base class already answers for the action interface, so only the text interface is
        // added above.
        return QAccessibleWidget::interface_cast(t);
    }

    [[nodiscard]] QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }
    // Both actions just open the popup; choosing an entry is left to ComboEntry::doAction.
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction())
            box()->showPopup();
    }

    // The text interface: the chosen entry, read only, with no caret or selection.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    [[nodiscard]] int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    [[nodiscard]] int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        const QString shown = _shown();
        // A negative or too large end means the end of the text, which also keeps the bounds of
        // the clamp below in order. With "POST", (1, 3) gives "OS", (2, -1) gives "ST", and (9, 2)
        // gives an empty string because the start is pulled back to 2.
        if (endOffset < 0 || endOffset > shown.size()) endOffset = int(shown.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return shown.mid(startOffset, endOffset - startOffset);
    }
    [[nodiscard]] int characterCount() const override { return int(_shown().size()); }
    [[nodiscard]] QRect characterRect(int) const override { return rect(); }
    [[nodiscard]] int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    [[nodiscard]] QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    // The cast holds because the constructor takes nothing but a QComboBox.
    [[nodiscard]] QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    // What the box shows: the chosen entry, or its placeholder (a stored value that is
    // none of the entries).
    [[nodiscard]] QString _shown() const {
        return box()->currentIndex() >= 0 ? box()->currentText() : box()->placeholderText();
    }

    // Empty until child(0) is first called, so the destructor can skip a list that was never made.
    mutable std::optional<QAccessible::Id> _entries;
};

// Presents a checkable button as a tab: checked is reported as selected, and the press action is a
// real click.
class PageTab final : public QAccessibleWidget {
public:
    explicit PageTab(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const auto* button = static_cast<const QAbstractButton*>(widget());
            return button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const auto* button = static_cast<const QAbstractButton*>(widget());
        s.selectable = true;
        s.selected = button->isChecked();
        return s;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return {QAccessibleActionInterface::pressAction()};
    }

    // click() goes through the button's normal press and release with their signals, and does
    // nothing while the button is disabled.
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::pressAction())
            static_cast<QAbstractButton*>(widget())->click();
    }
};

// Asked for each class from the most derived up, so "QComboBox" and "QAbstractButton"
// also cover their subclasses.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1StringView("QComboBox"))
        return new NamedComboBox(static_cast<QComboBox*>(object));
    // On an unmarked button the property is missing, toBool gives false, and Qt's own interface is
    // used.
    if (className == QLatin1StringView("QAbstractButton") &&
        object->property(kPageTabProperty).toBool())
        return new PageTab(static_cast<QAbstractButton*>(object));
    return nullptr;
}

}  // namespace

namespace accessibility {

void install() {
    // The static's initialiser runs once, so repeated calls do not add the factory to Qt's list
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void markAsPageTab(QAbstractButton* button) {
    install();
    button->setProperty(kPageTabProperty, true);
}

}  // namespace accessibility
