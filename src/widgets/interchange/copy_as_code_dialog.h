#pragma once

#include "models/request_model.h"

#include <QDialog>

#include <functional>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

// "Copy as Code": the languages on the left, the chosen one's code for the request on the
// right, and "Copy". The request is taken as it would be sent (variables resolved) and
// whether secrets are written is settled before it opens; `placeholders` says that some
// were left out, which the dialog mentions. `remember` is called with the name of each
// language the user picks.
class CopyAsCodeDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyAsCodeDialog)

public:
    CopyAsCodeDialog(RequestModel request, bool includeSecrets, bool placeholders,
                     const QString& language, std::function<void(const QString&)> remember,
                     QWidget* parent = nullptr);

    [[nodiscard]] QString snippet() const;
    [[nodiscard]] QString language() const;

private:
    void _show(int row);
    void _copy();

    RequestModel _request;
    bool _includeSecrets = false;
    std::function<void(const QString&)> _remember;
    QListWidget* _languages = nullptr;
    QPlainTextEdit* _code = nullptr;
    QPushButton* _copyButton = nullptr;
};
