#include "widgets/common/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

constexpr char kPageTabProperty[] = "bwkPageTab";

class NamedComboBox final : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        switch (t) {
            case QAccessible::Name:
                return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
            case QAccessible::Value:
                return box->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    [[nodiscard]] QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }

    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction())
            static_cast<QComboBox*>(widget())->showPopup();
    }
};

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
    if (className == QLatin1StringView("QAbstractButton") &&
        object->property(kPageTabProperty).toBool())
        return new PageTab(static_cast<QAbstractButton*>(object));
    return nullptr;
}

}  // namespace

namespace accessibility {

void install() {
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
