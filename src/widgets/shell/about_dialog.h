#pragma once

#include "widgets/shell/website.h"

#include <QDialog>

// "About Brindlewick API Editor": the logo and title, what the program does, its
// features, the publisher's website, and two buttons: "Visit <domain>" opens the website
// and leaves the dialog open, "Close" closes it.
class AboutDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    explicit AboutDialog(website::UrlOpener openUrl, QWidget* parent = nullptr);

private:
    website::UrlOpener _openUrl;
};
