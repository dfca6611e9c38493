#pragma once

#include "models/request_body.h"

#include <QList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RequestProvider;

// The "Multipart Form" body: one row per part, each with a check box (a part switched off
// stays but is not sent), a name, a kind (Text or File), the text or the chosen file, and an
// optional content type (a file's is guessed from its name when left empty).
//
// As with the key/value editors, rows are rebuilt only when another tab becomes active or
// the parts were replaced elsewhere; the rows' own edits never rebuild them, so focus and
// caret survive. Every edit hands the whole list to the provider.
class MultipartEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MultipartEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit MultipartEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~MultipartEditor() override;

    // Builds the rows anew from the active request.
    void reload();

private:
    struct Row {
        QWidget* line;
        QCheckBox* enabled;
        QLineEdit* name;
        QComboBox* kind;
        QLineEdit* value;
        QToolButton* choose;
        QLineEdit* contentType;
    };

    void _appendRow(const MultipartPart& part);
    void _removeRow(QWidget* line);
    void _showKind(const Row& row);
    void _write();
    [[nodiscard]] MultipartParts _partsFromRows() const;

    RequestProvider& _provider;
    QList<Row> _rows;
    QVBoxLayout* _rowsLayout;
    QPushButton* _add;
    std::optional<QString> _lastTabId;
    bool _isUpdating = false;
};
