#pragma once

#include <QDialog>

class CookieProvider;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Settings → "Cookies…": the jar by domain, one row per cookie (name, value, path,
// expiry, Secure, HttpOnly). A cookie is edited in place (double click or F2), added with
// "Add", removed with "Delete", and "Clear All" empties the jar. Every change goes to the
// jar at once.
class CookiesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CookiesDialog)

public:
    enum Column {
        nameColumn,
        valueColumn,
        pathColumn,
        expiresColumn,
        secureColumn,
        httpOnlyColumn
    };

    // Opens the dialog window-modal over `parent`; it deletes itself when closed. The jar
    // is borrowed and must outlive the dialog.
    static CookiesDialog* open(CookieProvider& jar, QWidget* parent);

    explicit CookiesDialog(CookieProvider& jar, QWidget* parent = nullptr);
    ~CookiesDialog() override;

    [[nodiscard]] QTreeWidget* tree() const { return _tree; }

private:
    void _fill();
    void _writeBack();
    void _add();

    CookieProvider& _jar;
    QTreeWidget* _tree;
    QPushButton* _delete;
    QPushButton* _clearAll;
    bool _filling = false;
};
