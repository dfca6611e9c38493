#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class RequestProvider;

// The "Binary File" body: one file sent as the whole body, streamed from disk when sent,
// and its content type (guessed from the name when the file is chosen, editable).
class BodyFileEditor final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BodyFileEditor)

public:
    // The provider is borrowed and must outlive the view.
    explicit BodyFileEditor(RequestProvider& provider, QWidget* parent = nullptr);
    ~BodyFileEditor() override;

    // Draws the active request's file and type again.
    void reload();

private:
    RequestProvider& _provider;
    QLabel* _path;
    QLabel* _size;
    QPushButton* _choose;
    QLineEdit* _contentType;
    bool _isUpdating = false;
};
