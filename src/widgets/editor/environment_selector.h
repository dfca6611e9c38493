#pragma once

#include <QWidget>

class EnvironmentProvider;
class FlatComboBox;

// The selector beside Save, a flat drop-down like the method selector: "No environment", each
// environment by name, and last "Manage Environments…", which opens the Environments dialog. One
// click switches the active environment. Follows the provider's list and active signals only.
class EnvironmentSelector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvironmentSelector)

public:
    static inline const QString kNone = QStringLiteral("No environment");
    static inline const QString kManage = QStringLiteral("Manage Environments…");

    // The provider is borrowed and must outlive the view.
    explicit EnvironmentSelector(EnvironmentProvider& environments, QWidget* parent = nullptr);

    // The drop-down itself (accessible name "Environment").
    [[nodiscard]] FlatComboBox* comboBox() const { return _combo; }

private:
    void _rebuild();
    void _showActive();

    EnvironmentProvider& _environments;
    FlatComboBox* _combo;
};
