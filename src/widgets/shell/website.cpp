#include "widgets/shell/website.h"

#include <QDesktopServices>

namespace website {

UrlOpener systemOpener() {
    // Failures are not reported: the program carries on as if the page had opened.
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QUrl address(const QString& path) {
    return QUrl(QStringLiteral(BRINDLEWICK_WEBSITE) + path, QUrl::StrictMode);
}

QString domain() {
    return QStringLiteral(BRINDLEWICK_DOMAIN);
}

}  // namespace website
