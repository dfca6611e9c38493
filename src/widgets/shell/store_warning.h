#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class RequestProvider;

// A band across the window while changes cannot be written: "Changes cannot be saved:
// <folder>: <reason>", with "Retry" and "Show Folder". It stays until a store succeeds
// (the provider says so); the changes themselves are kept in memory meanwhile. Hidden,
// and taking no room, while all is well.
class StoreWarning final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreWarning)

public:
    // Borrows `provider`, which must outlive this view.
    explicit StoreWarning(RequestProvider& provider, QWidget* parent = nullptr);

    // How "Show Folder" shows the folder; the desktop's file manager unless replaced
    // (tests record it).
    using FolderOpener = std::function<void(const QString& folder)>;
    void setFolderOpener(FolderOpener openFolder) { _openFolder = std::move(openFolder); }

private:
    void _update();

    RequestProvider& _provider;
    FolderOpener _openFolder;
    QLabel* _text;
};
